/*
 * Fuzz targets over a table, its memo file, each index format, the table expression evaluator and
 * the expression parser. All files live in one temporary Workspace per process, which also starts
 * the expression engine. Sound template tables are built once by MakeTemplate and copied in before
 * an input is written over the part being fuzzed. Each target opens the files with DVO_dBHandler
 * and reads, walks or evaluates everything it can. Guarded treats engine errors and other standard
 * exceptions as valid answers. WriteSeeds turns the templates and a few expressions into a
 * starting corpus.
 */
#include "fuzz_inputs.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/db_handler.h"
#include "engine/cursor/index_formats.h"
#include "engine/cursor/table_expression.h"
#include "engine/expr/exp_handler.h"
#include "engine/expr/table_bindings.h"
#include "engine/index/index_file.h"
#include "engine/index/index_tag.h"
#include "engine/storage/dbf_create.h"
#include "engine/storage/byte_view.h"
#include "engine/storage/errors.h"
#include "engine/storage/record_request.h"

using namespace velmora;

namespace fuzzing {
namespace {

// With 20 records, kWalkLimit is 4 * 20 + 16 = 96 steps per direction.
constexpr int kRecords = 20;
// Bounds a walk over a damaged index: a few more steps than a sound one could take.
constexpr int kWalkLimit = 4 * kRecords + 16;

// A folder of this process's own for the files of one input, removed at exit.
class Workspace {
public:
    // mkdtemp fills in the XXXXXX in place, and the process aborts if no folder can be made.
    // Starting the engine here means every target that touches Space has it running.
    Workspace() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        dir_ = pattern;
        StartExpressionEngine();
    }
    // Uses the error_code overload, so cleanup at exit never throws.
    ~Workspace() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
};

// A function-local static: the folder is made on first use and removed when statics are destroyed
// at exit.
Workspace& Space() {
    static Workspace space;
    return space;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const void* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The bytes of a small sound table (and its memo file), made once per layout.
struct Template {
    // Only the fields for the layout that was built are filled: memo for a memo layout, the index
    // images otherwise.
    std::string table, memo, ndx, mdx, cdx, ntx, ntxFor;  // ntxFor: a descending NTX tag with a FOR condition
    std::string cdxGeneral;                                 // the CDX with its NAME tag in sort form ("GENERAL")
};

// Removes any earlier files first, so the table and every index start fresh. FoxPro versions 0x30
// and 0xF5 take an FPT memo file, and the others take a DBT. In the records, NAME is "N" followed
// by (i*7)%20; since 7 and 20 share no factor, the names N0 to N19 each appear once. For example,
// i = 3 gives NAME N1, QTY -11, DAY 20260415 and OK T.
Template MakeTemplate(uint8_t version, bool withMemo) {
    const std::string path = Space().File("TEMPLATE.DBF");
    const std::string memoPath = Space().File(version == 0x30 || version == 0xF5 ? "TEMPLATE.FPT" : "TEMPLATE.DBT");
    const std::string ndxPath = Space().File("TEMPLATE.NDX");
    const std::string mdxPath = Space().File("TEMPLATE.MDX");
    const std::string cdxPath = Space().File("TEMPLATE.CDX");
    Remove(mdxPath);
    Remove(cdxPath);
    Remove(path);
    Remove(memoPath);
    Remove(ndxPath);
    std::vector<TdvNewField> fields = {{"NAME", 'C', 10}, {"QTY", 'N', 6, 2}, {"DAY", 'D'}, {"OK", 'L'}};
    if (withMemo) fields.push_back({"NOTE", 'M'});
    CreateTable(path, version, fields);
    Template t;
    {
        DVO_dBHandler h(path, "", true, false);
        for (int i = 0; i < kRecords; ++i) {
            h.BlankRecord();
            h.StringPutN("NAME", "N" + std::to_string((i * 7) % kRecords));
            h.StringPutN("QTY", std::to_string(i * 3 - 20));
            // The month is i%12+1, zero-padded only below 10. For example, i = 9 gives 20261015.
            h.StringPutN("DAY", "2026" + std::string(i % 12 < 9 ? "0" : "") + std::to_string(i % 12 + 1) + "15");
            h.StringPutN("OK", i % 2 ? "T" : "F");
            if (withMemo) {
                // Stored through the memo file: the field then holds the memo's block number.
                const std::string note(static_cast<size_t>(i * 40), static_cast<char>('a' + i));
                h.MemoWrite(h.FieldNumber("NOTE"), note.data(), static_cast<int32_t>(note.size()));
            }
            h.AppendRecord();
        }
        // Index images are made only for the memo-less layout that PlainTemplate uses.
        if (!withMemo) {
            std::unique_ptr<DVobjIndexFile> file = TdvIndexFormats::FindCreator(".NDX")(h.IndexOwner(), false, ndxPath);
            file->CreateTag("NAME", "NAME", false, true, "");
            std::unique_ptr<DVobjIndexFile> mdx = TdvIndexFormats::FindCreator(".MDX")(h.IndexOwner(), false, mdxPath);
            mdx->CreateTag("NAME", "NAME", false, true, "");
            mdx->CreateTag("QTY", "QTY", false, false, "");
            mdx->CreateTag("DAY", "DAY", true, true, "OK");
            // The fourth CreateTag argument is true only for the file without a FOR condition.
            for (const auto& [name, forExpression] : {std::pair{"TEMPLATE.NTX", ""}, {"TEMPLATEF.NTX", "QTY > 0"}}) {
                Remove(Space().File(name));
                TdvIndexFormats::FindCreator(".NTX")(h.IndexOwner(), false, Space().File(name))
                    ->CreateTag("NAME", "UPPER(NAME) + DTOS(DAY)", false, *forExpression == '\0', forExpression);
            }
            // A compound file: character, descending numeric with a FOR condition, and date tags.
            std::unique_ptr<DVobjIndexFile> cdx = TdvIndexFormats::FindCreator(".CDX")(h.IndexOwner(), false, cdxPath);
            cdx->CreateTag("NAME", "NAME", false, true, "");
            cdx->CreateTag("QTY", "QTY", false, false, "OK");
            cdx->CreateTag("DAY", "DAY", true, true, "");
            cdx.reset();
            // The same file with its first tag (NAME, header at 1536) marked the way other writers mark a tag of
            // sort forms: two bytes a character, signature 2 and the collation's name; then rebuilt.
            std::string general = ReadFile(cdxPath);
            general[1536 + 12] = 20;
            general[1536 + 15] = 2;
            general.replace(1536 + 494, 7, "GENERAL");
            const std::string generalPath = Space().File("TEMPLATEG.CDX");
            WriteFile(generalPath, general.data(), general.size());
            // Opened with Find as an existing file, not FindCreator. Reindex rebuilds the tags
            // from the 20 records under the changed header.
            TdvIndexFormats::Find(".CDX")(h.IndexOwner(), false, false, generalPath)->Reindex();
            t.cdxGeneral = ReadFile(generalPath);
        }
    }
    // Read only after the handler's scope has closed, so the handler is destroyed before the bytes
    // are taken.
    t.table = ReadFile(path);
    if (withMemo) t.memo = ReadFile(memoPath);
    if (!withMemo) {
        t.ndx = ReadFile(ndxPath);
        t.mdx = ReadFile(mdxPath);
        t.cdx = ReadFile(cdxPath);
        t.ntx = ReadFile(Space().File("TEMPLATE.NTX"));
        t.ntxFor = ReadFile(Space().File("TEMPLATEF.NTX"));
    }
    return t;
}

// Built on the first call and shared by every later input.
const Template& PlainTemplate() {
    static const Template t = MakeTemplate(0x03, false);
    return t;
}

// Runs step; an engine error is the sound answer to bad input.
template <class Step>
void Guarded(Step step) {
    // Nested Guarded calls let one failing record or field end only its own step, so the rest are
    // still read.
    try {
        step();
    } catch (const EOrdaneError&) {
    } catch (const std::exception&) {
        // Other clear errors (a refused allocation size, a bad argument) are answers too.
    }
}

void ReadEveryField(DVO_dBHandler& t) {
    // Records are numbered from 1 to RecordCount.
    for (int32_t r = 1; r <= t.RecordCount(); ++r) {
        Guarded([&] {
            t.GetRecord(r);
            for (const TdvFieldDesc& f : t.Fields()) {
                Guarded([&] {
                    (void)t.FieldBytes(f);
                    if (t.IsMemoField(f)) {
                        int32_t size = t.MemoSize(f.number);
                        // Sizes that are not positive, or that reach 1 << 24 (16,777,216) bytes,
                        // are skipped, so a damaged size field cannot ask for a huge buffer.
                        if (size > 0 && size < (1 << 24)) {
                            std::string bytes(static_cast<size_t>(size), '\0');
                            t.MemoRead(f.number, bytes.data(), size);
                        }
                        // Memo fields skip the type switch below.
                        return;
                    }
                    switch (f.type) {
                        case 'N': case 'F': (void)t.NumberGet(f.number); break;
                        case 'D': (void)t.DateGet(f.number); break;
                        case 'L': (void)t.LogicGet(f.number); break;
                        default: break;
                    }
                });
            }
        });
    }
}

}  // namespace

// The input is the whole table file, with no memo or index beside it.
int FuzzTable(const uint8_t* data, size_t size) {
    const std::string path = Space().File("T.DBF");
    WriteFile(path, data, size);
    Guarded([&] {
        DVO_dBHandler t(path, "", false, true);
        ReadEveryField(t);
    });
    return 0;
}

// dBase III, dBase IV and FoxPro tables with memo files.
const Template* MemoTemplates() {
    // The indices 0, 1 and 2 match data[0] % 3 in FuzzMemo.
    static const Template layouts[3] = {MakeTemplate(0x83, true), MakeTemplate(0x8B, true), MakeTemplate(0xF5, true)};
    return layouts;
}

int FuzzMemo(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // For example, data[0] = 5 gives 5 % 3 = 2: the FoxPro template with the M.FPT name.
    const int which = data[0] % 3;
    const Template& t = MemoTemplates()[which];
    const std::string path = Space().File("M.DBF");
    const std::string memo = Space().File(which == 2 ? "M.FPT" : "M.DBT");
    // Both memo names are removed, so only the one for the chosen layout exists.
    Remove(Space().File("M.FPT"));
    Remove(Space().File("M.DBT"));
    WriteFile(path, t.table.data(), t.table.size());
    WriteFile(memo, data + 1, size - 1);
    Guarded([&] {
        DVO_dBHandler h(path, "", false, true);
        ReadEveryField(h);
    });
    return 0;
}

namespace {

// A small valid table and the input as its index file of the given extension: open, walk every tag both ways,
// seek every record's key, then append a record (so the index is maintained on the damaged pages).
void FuzzIndexFile(const uint8_t* data, size_t size, const std::string& extension) {
    const Template& t = PlainTemplate();
    const std::string path = Space().File("X.DBF");
    const std::string index = Space().File("X" + extension);
    // The table is rewritten for each input, because the append at the end of the run changes it.
    WriteFile(path, t.table.data(), t.table.size());
    WriteFile(index, data, size);
    Guarded([&] {
        DVO_dBHandler h(path, "", true, false);
        h.OpenIndexFile(index);
        // Tags are taken from number 1 until TagByNumber returns null.
        for (int32_t n = 1; DVobjIndexTag* tag = h.TagByNumber(n); ++n) {
            Guarded([&] {
                tag->ResetCursor(TdvCursorReset::kRootOnly);
                int steps = 0;
                // A walk ends at record 0, at Eof or Bof, or after kWalkLimit steps, so a cycle in
                // damaged pages cannot hang.
                for (int32_t r = tag->Navigate(recreq::kFirst); r != 0 && !tag->Eof() && steps < kWalkLimit;
                     r = tag->Navigate(recreq::kNext))
                    ++steps;
                steps = 0;
                for (int32_t r = tag->Navigate(recreq::kLast); r != 0 && !tag->Bof() && steps < kWalkLimit;
                     r = tag->Navigate(recreq::kPrior))
                    ++steps;
            });
            for (int32_t r = 1; r <= h.RecordCount(); ++r) {
                Guarded([&] {
                    h.DVO_dBaseFld::GetRecord(r);
                    // The key buffer has room for 256 bytes.
                    DVobjIndexKeyData key(256);
                    bool ok = true;
                    // Records whose key cannot be evaluated are skipped.
                    if (!tag->EvaluateKey(key, ok) || !ok) return;
                    tag->ConvertKey(key, true);
                    // Targets this record's own entry among equal keys.
                    key.Target = r;
                    (void)tag->SeekNoMove(key);
                });
            }
        }
        // The index kept in step on its damaged pages.
        Guarded([&] {
            h.BlankRecord();
            h.StringPutN("NAME", "ZZ");
            h.StringPutN("QTY", "5");
            h.AppendRecord();
        });
    });
}

}  // namespace

int FuzzNdx(const uint8_t* data, size_t size) {
    FuzzIndexFile(data, size, ".NDX");
    return 0;
}

int FuzzNtx(const uint8_t* data, size_t size) {
    FuzzIndexFile(data, size, ".NTX");
    return 0;
}

int FuzzMdx(const uint8_t* data, size_t size) {
    FuzzIndexFile(data, size, ".MDX");
    return 0;
}

int FuzzCdx(const uint8_t* data, size_t size) {
    FuzzIndexFile(data, size, ".CDX");
    return 0;
}

int FuzzExpression(const uint8_t* data, size_t size) {
    const Template& t = PlainTemplate();
    const std::string path = Space().File("E.DBF");
    // The table is written only for the first input; later inputs open the same file.
    static bool written = false;
    if (!written) {
        WriteFile(path, t.table.data(), t.table.size());
        written = true;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    Guarded([&] {
        DVO_dBHandler h(path, "", false, true);
        TdvTableExpression e(&h);
        // The options come from the input's size. For example, size 6 gives (true, true) and size
        // 4 gives (true, false).
        e.SetOptions(size % 2 == 0, size % 3 == 0);
        e.SetExpression(text);
        (void)e.AsText();
        for (int32_t r = 1; r <= h.RecordCount(); ++r) {
            Guarded([&] {
                h.GetRecord(r);
                bool truth = false;
                e.Evaluate(truth);
                TdvVariant key;
                e.EvaluateToKey(key);
            });
        }
    });
    return 0;
}

// No table is bound (nullptr). The expression is printed and the printed text is parsed again; an
// empty print ends the check.
int FuzzParser(const uint8_t* data, size_t size) {
    StartExpressionEngine();
    const std::string text(reinterpret_cast<const char*>(data), size);
    Guarded([&] {
        TdvExpHandler e(nullptr, size % 2 == 0);
        e.SetExpression(text);
        const std::string printed = e.AsText();
        if (printed.empty()) return;
        TdvExpHandler again(nullptr, size % 2 == 0);
        again.SetExpression(printed);
    });
    return 0;
}

int WriteSeeds(const char* dir) {
    const Template& t = PlainTemplate();
    std::filesystem::create_directories(std::string(dir) + "/ndx");
    std::filesystem::create_directories(std::string(dir) + "/mdx");
    std::filesystem::create_directories(std::string(dir) + "/cdx");
    std::filesystem::create_directories(std::string(dir) + "/table");
    std::filesystem::create_directories(std::string(dir) + "/expr");
    std::filesystem::create_directories(std::string(dir) + "/memo");
    // Each layout's sound file and damaged forms of it (cut short, header and block fields run wild), so the
    // corpus starts from every kind of page a memo reader meets.
    for (int i = 0; i < 3; ++i) {
        // Each memo seed is prefixed with byte i, so FuzzMemo's data[0] % 3 selects layout i for
        // it.
        const std::string sound = std::string(1, static_cast<char>(i)) + MemoTemplates()[i].memo;
        const std::string stem = std::string(dir) + "/memo/layout" + std::to_string(i);
        WriteFile(stem, sound.data(), sound.size());
        int n = 0;
        // Cuts that are not shorter than the file are skipped, and n counts only the files
        // written.
        for (size_t cut : {size_t{1}, size_t{9}, size_t{513}, sound.size() / 2, sound.size() - 1}) {
            if (cut >= sound.size()) continue;
            WriteFile(stem + "-cut" + std::to_string(n++), sound.data(), cut);
        }
        n = 0;
        // Three four-byte patterns are written over each offset, up to 24 files per layout.
        // Offsets within 4 bytes of the end are skipped.
        for (size_t at : {size_t{1}, size_t{5}, size_t{7}, size_t{17}, size_t{21}, size_t{513}, size_t{517}, size_t{521}}) {
            for (const char* bytes : {"\xff\xff\xff\xff", "\0\0\0\0", "\0\0\x01\0"}) {
                if (at + 4 > sound.size()) continue;
                std::string damaged = sound;
                damaged.replace(at, 4, bytes, 4);
                WriteFile(stem + "-bad" + std::to_string(n++), damaged.data(), damaged.size());
            }
        }
    }
    std::filesystem::create_directories(std::string(dir) + "/ntx");
    WriteFile(std::string(dir) + "/ndx/template.ndx", t.ndx.data(), t.ndx.size());
    WriteFile(std::string(dir) + "/mdx/template.mdx", t.mdx.data(), t.mdx.size());
    WriteFile(std::string(dir) + "/ntx/template.ntx", t.ntx.data(), t.ntx.size());
    WriteFile(std::string(dir) + "/ntx/template_for.ntx", t.ntxFor.data(), t.ntxFor.size());
    WriteFile(std::string(dir) + "/cdx/template.cdx", t.cdx.data(), t.cdx.size());
    WriteFile(std::string(dir) + "/cdx/template_general.cdx", t.cdxGeneral.data(), t.cdxGeneral.size());
    WriteFile(std::string(dir) + "/table/template.dbf", t.table.data(), t.table.size());
    // Each expression names fields of the template table.
    const char* exprs[] = {"NAME", "UPPER(NAME) + DTOS(DAY)", "QTY > 3 .AND. OK", "IIF(OK, STR(QTY, 8, 2), \"x\")",
                           "SUBSTR(NAME, 2, 3) $ \"N1N2\"", "DTOC(DAY + 30)"};
    int i = 0;
    for (const char* e : exprs) {
        std::string name = std::string(dir) + "/expr/seed" + std::to_string(i++) + ".txt";
        // Writes the text without its terminating zero.
        WriteFile(name, e, std::char_traits<char>::length(e));
    }
    return 0;
}

}  // namespace fuzzing
