#include "app/program.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/browse_form.h"
#include "app/main_form.h"
#include "app/modules.h"
#include "engine/storage/os_services.h"
#include "framework/window/dialogs.h"
#include "framework/window/forms.h"
#include "framework/window/render.h"

using namespace velmora;

namespace {

const char kUsage[] =
    "Usage: velmora [FOLDER]\n"
    "       velmora --screenshot FILE.png [FOLDER]\n"
    "       velmora --browse TABLE [--index FILE]... [--tag NAME] [--password-file F] [--codepage N]\n"
    "               [--lock default|db4|clip|fox] [--read-only] [--screenshot FILE.png]\n"
    "       velmora --help | --version\n"
    "\n"
    "Shows the screensaver list of FOLDER's file0feed.dbf (the program's own folder when none is given) and\n"
    "installs the selected screensaver. With --browse, shows any table in a grid to read and edit it.\n"
    "\n"
    "  --browse TABLE         browse and edit TABLE (its structural .CDX or .MDX index is opened with it)\n"
    "  --index FILE           also open and keep in step the index file FILE (repeatable)\n"
    "  --tag NAME             order the records by the tag NAME of the open indexes (default: physical order)\n"
    "  --password-file F      the password of an encrypted table is the first line of F\n"
    "  --codepage N           the code page of the table's text (default: the page the table names)\n"
    "  --lock CONVENTION      the lock convention shared with other programs: default, db4, clip or fox\n"
    "  --read-only            open the table for reading only\n"
    "  --screenshot FILE.png  write a picture of the window as it first shows, then exit\n"
    "  --help                 show this text\n"
    "  --version              show the program's version\n";

const char kNoDisplay[] =
    "velmora: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot be shown.\n"
    "To get a picture of the window instead, run: velmora --screenshot FILE.png [FOLDER]\n";
const char kDisplayUnreachable[] =
    "velmora: the display could not be opened (is DISPLAY or WAYLAND_DISPLAY right, and may this user use it?).\n"
    "To get a picture of the window instead, run: velmora --screenshot FILE.png [FOLDER]\n";

struct TOptions {
    bool help = false;
    bool version = false;
    std::string screenshot;  // the picture's file; empty: run the window
    std::string folder;      // the table's folder; empty: the program's own
    bool browse = false;     // the browse window instead of the launcher
    TBrowseSettings table;   // what to browse
};

// The password of --password-file: its first line, without a line end.
bool ReadPasswordFile(const std::string& file, std::string* password) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    *password = line;
    return true;
}

bool LockConvention(const std::string& name, TdvLokProtocol* lock) {
    static const std::pair<const char*, TdvLokProtocol> kNames[] = {{"default", TdvLokProtocol::Default},
                                                                     {"db4", TdvLokProtocol::DB4Lock},
                                                                     {"clip", TdvLokProtocol::ClipLock},
                                                                     {"fox", TdvLokProtocol::FoxLock}};
    for (const auto& [text, value] : kNames)
        if (name == text) {
            *lock = value;
            return true;
        }
    return false;
}

// The value of a browse option, or an error naming what it needs.
const char* OptionValue(int argc, char** argv, int* i, const std::string& what, std::string* error) {
    if (*i + 1 >= argc || std::string(argv[*i + 1]).empty()) {
        *error = std::string(argv[*i]) + " needs " + what;
        return nullptr;
    }
    return argv[++*i];
}

// Reads a browse option at argv[*i]; false when the argument is none (error untouched) or bad (error set).
bool ParseBrowseOption(int argc, char** argv, int* i, TOptions* options, std::string* error) {
    const std::string arg = argv[*i];
    TBrowseSettings& t = options->table;
    const char* value = nullptr;
    if (arg == "--read-only") {
        t.readOnly = true;
    } else if (arg == "--browse") {
        options->browse = true;
        // The table is optional: without one a file dialog asks for it.
        if (*i + 1 < argc && argv[*i + 1][0] != '-') t.table = argv[++*i];
    } else if (arg == "--index") {
        if ((value = OptionValue(argc, argv, i, "the name of an index file", error))) t.indexFiles.push_back(value);
    } else if (arg == "--tag") {
        if ((value = OptionValue(argc, argv, i, "the name of a tag", error))) t.tag = value;
    } else if (arg == "--password-file") {
        if ((value = OptionValue(argc, argv, i, "the name of a file", error)) && !ReadPasswordFile(value, &t.password))
            *error = std::string("cannot read the password file ") + value;
    } else if (arg == "--codepage") {
        if ((value = OptionValue(argc, argv, i, "a code page number", error))) {
            char* end = nullptr;
            const long page = std::strtol(value, &end, 10);
            if (*end != '\0' || page <= 0 || page > 65535 || !os::CodePageHeld(static_cast<int>(page)))
                *error = std::string(value) + " is no code page held here";
            else t.codePage = static_cast<int>(page);
        }
    } else if (arg == "--lock") {
        if ((value = OptionValue(argc, argv, i, "default, db4, clip or fox", error)) && !LockConvention(value, &t.lock))
            *error = std::string("--lock must be default, db4, clip or fox, not ") + value;
    } else {
        return false;
    }
    return true;
}

// Parses the arguments; a bad command line gives a message in *error.
TOptions ParseOptions(int argc, char** argv, std::string* error) {
    TOptions options;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (optionsEnd || arg.empty() || arg[0] != '-') {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--screenshot") {
            if (i + 1 >= argc || std::string(argv[i + 1]).empty()) {
                *error = "--screenshot needs the name of the PNG file to write";
                return options;
            }
            options.screenshot = argv[++i];
        } else if (ParseBrowseOption(argc, argv, &i, &options, error)) {
            if (!error->empty()) return options;
        } else {
            *error = "unknown option " + arg;
            return options;
        }
    }
    const TBrowseSettings& t = options.table;
    if (!options.browse && (t.readOnly || !t.indexFiles.empty() || !t.tag.empty() || !t.password.empty() ||
                            t.codePage != 0 || t.lock != TdvLokProtocol::Default)) {
        *error = "the table options need --browse TABLE";
        return options;
    }
    if (options.browse) {
        if (options.table.table.empty() && positional.size() == 1) options.table.table = positional[0];
        else if (!positional.empty()) *error = "--browse takes one TABLE and no FOLDER";
        return options;
    }
    if (positional.size() > 1) {
        *error = "only one FOLDER can be given";
        return options;
    }
    if (!positional.empty()) options.folder = positional[0];
    return options;
}

// The first button of a box is its default, as the real box focuses it.
TModalResult DefaultAnswer(const TMsgDlgButtons& buttons) {
    static const std::pair<TMsgDlgBtn, TModalResult> kOrder[] = {
        {mbYes, mrYes}, {mbNo, mrNo}, {mbOK, mrOk}, {mbCancel, mrCancel}, {mbAbort, mrAbort}, {mbRetry, mrRetry},
        {mbIgnore, mrIgnore}, {mbAll, mrAll}, {mbNoToAll, mrNoToAll}, {mbYesToAll, mrYesToAll}};
    for (const auto& [button, result] : kOrder)
        if (buttons.Contains(button)) return result;
    return mrOk;
}

// For its lifetime, answers every message box with its default button and writes its text to standard error.
class TUnattendedBoxes {
public:
    TUnattendedBoxes() {
        previous_ = SetMessageBoxHook([](const TMessageBoxRequest& box) {
            std::fprintf(stderr, "velmora: %s: %s\n", box.Caption.c_str(), box.Text.c_str());
            return DefaultAnswer(box.Buttons);
        });
    }
    ~TUnattendedBoxes() { SetMessageBoxHook(previous_); }
    TUnattendedBoxes(const TUnattendedBoxes&) = delete;
    TUnattendedBoxes& operator=(const TUnattendedBoxes&) = delete;

private:
    TMessageBoxHook previous_;
};

// For the start-up benchmarks: with VELMORA_REPORT_FIRST_PAINT set, says when the grid has first painted on the
// screen, then leaves.
void ReportFirstPaintOf(TApplication& application, TControl* grid) {
    if (!std::getenv("VELMORA_REPORT_FIRST_PAINT") || !grid) return;
    grid->OnPainted = [&application, reported = false](TComponent&) mutable {
        if (reported) return;
        reported = true;
        std::fputs("first paint\n", stdout);
        std::fflush(stdout);
        application.Terminate();
    };
}

// Shows the form, lets it paint and writes its picture; false (and why, on standard error) when it cannot.
bool WritePicture(TApplication& application, TForm& form, const std::string& file) {
    form.ShowForm();
    application.ProcessMessages();
    try {
        RenderToPng(form, file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "velmora: cannot write %s: %s\n", file.c_str(), e.what());
        return false;
    }
    return true;
}

// The browse window: the table of the command line, or of a file dialog when none was given.
int RunBrowseWindow(TApplication& application, TOptions options) {
    if (options.table.table.empty()) {
        if (!options.screenshot.empty()) {
            std::fputs("velmora: --browse with --screenshot needs a TABLE\n", stderr);
            return 2;
        }
        // Where nobody can choose (no display), the dialog ends unanswered: nothing was browsed.
        if (!OpenFileDialog("Browse a table", "Tables (*.dbf *.DBF *.Dbf);;All files (*)", &options.table.table))
            return DialogsAnswerable() ? 0 : 1;
    }
    auto* form = new TBrowseForm(&application, options.table);
    application.SetMainForm(form);
    form->AfterConstruction();
    const bool unattended = !options.screenshot.empty();
    // What goes wrong shows in the status line; with nobody to see it, on standard error too.
    if (unattended) form->OnError = [](const std::string& text) { std::fprintf(stderr, "velmora: %s\n", text.c_str()); };
    if (!form->OpenError().empty()) std::fprintf(stderr, "velmora: %s\n", form->OpenError().c_str());
    if (!unattended) {
        ReportFirstPaintOf(application, form->Grid());
        application.Run();
        return 0;
    }
    if (!WritePicture(application, *form, options.screenshot)) return 1;
    return form->OpenError().empty() ? 0 : 1;
}

int RunWindow(int argc, char** argv, const TOptions& options) {
    TModuleScope modules;
    TApplication application(argc, argv);
    application.Initialize();
    std::unique_ptr<TUnattendedBoxes> unattended;
    if (!options.screenshot.empty()) unattended = std::make_unique<TUnattendedBoxes>();
    if (options.browse) return RunBrowseWindow(application, options);
    TForm1* form = application.CreateForm<TForm1>();
    if (!form) return 1;  // the description could not be read; the exception display has shown why
    if (options.screenshot.empty()) {
        ReportFirstPaintOf(application, form->pkDBGrid1);
        application.Run();
        return 0;
    }
    return WritePicture(application, *form, options.screenshot) ? 0 : 1;
}

}  // namespace

int RunVelmora(int argc, char** argv) {
    std::string error;
    TOptions options = ParseOptions(argc, argv, &error);
    if (!error.empty()) {
        std::fprintf(stderr, "velmora: %s\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("velmora %s\n", VELMORA_VERSION);
        return 0;
    }
    if (!options.browse && !options.folder.empty()) {
        // The alias "Default Directory" resolves through the program folder setting; the launcher still finds
        // programs beside the real program file.
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::absolute(options.folder, ec);
        setenv("VELMORA_PROGRAM_DIR", (ec ? options.folder : folder.string()).c_str(), 1);
    }
    auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    const bool display = isSet("DISPLAY") || isSet("WAYLAND_DISPLAY") || isSet("QT_QPA_PLATFORM");
    if (!options.screenshot.empty() && !display) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (options.screenshot.empty() && !display) {
        std::fputs(kNoDisplay, stderr);
        return 1;
    }
    TApplication::SetStartFailureText(kDisplayUnreachable);
    return RunWindow(argc, argv, options);
}
