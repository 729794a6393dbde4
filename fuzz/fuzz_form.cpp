#include "fuzz_form.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "framework/data/strings.h"
#include "framework/window/bitmap.h"
#include "framework/window/buttons.h"
#include "framework/window/ext_ctrls.h"
#include "framework/window/form_reader.h"
#include "framework/window/forms.h"
#include "framework/window/render.h"

using namespace velmora;

namespace fuzzing {
namespace {

// The root: a form with the handlers a description may bind (one of a shape no event has).
class TFuzzForm : public TForm {
public:
    explicit TFuzzForm(TComponent* owner) : TForm(owner) {
        DefineMethod<void(TComponent&)>("FormCreate", [](TComponent&) {});
        DefineMethod<void(TComponent&)>("ButtonClick", [](TComponent&) {});
        DefineMethod<void(TComponent&, int)>("WrongShape", [](TComponent&, int) {});
    }
};

// A component with the property kinds the layers above register and the window layer's own classes lack.
class TFuzzHolder : public TComponent {
public:
    using TComponent::TComponent;
    TStringList lines;
    TSpeedButton* target = nullptr;
    TAlignment alignment = taLeftJustify;

protected:
    void Notification(TComponent* component, TOperation operation) override {
        TComponent::Notification(component, operation);
        if (operation == opRemove && component == target) target = nullptr;
    }
};

// The window system (headless unless a platform was chosen) and the classes above, once per process. The
// application object stays for the process's life.
void Start() {
    static const bool started = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        if (!Application) new TApplication();
        TFormClasses& r = TFormClasses::Instance();
        r.RegisterClass<TFuzzForm>("TFuzzForm", "TForm");
        r.RegisterCreatable<TFuzzHolder>("TFuzzHolder", "TComponent");
        r.RegisterStrings<TFuzzHolder>("TFuzzHolder", "Lines.Strings",
                                       [](TFuzzHolder& h) -> TStrings& { return h.lines; });
        r.RegisterReference<TFuzzHolder, TSpeedButton>("TFuzzHolder", "Target",
                                                       [](TFuzzHolder& h, TSpeedButton* b) { h.target = b; });
        r.RegisterEnum<TFuzzHolder, TAlignment>(
            "TFuzzHolder", "Alignment", {{"taLeftJustify", taLeftJustify}, {"taCenter", taCenter}},
            [](TFuzzHolder& h, TAlignment a) { h.alignment = a; });
        return true;
    }();
    (void)started;
}

// Painting is what the program does next with a form it read; bounded to a screen's size so that an input
// cannot ask for a picture of gigabytes.
constexpr int kLargestPainted = 1024;

}  // namespace

int FuzzForm(const uint8_t* data, size_t size) {
    Start();
    const std::string text(reinterpret_cast<const char*>(data), size);
    TFuzzForm form(nullptr);
    try {
        TFormReader::ReadComponent(form, text);
    } catch (const EFormDescriptionError&) {
        return 0;
    }
    form.AfterConstruction();
    if (form.Width() > 0 && form.Height() > 0 && form.Width() <= kLargestPainted && form.Height() <= kLargestPainted) {
        TBitmap picture;
        RenderToBitmap(form, picture);
    }
    return 0;
}

int WriteFormSeeds(const char* dir) {
    const std::filesystem::path folder = std::filesystem::path(dir) / "form";
    std::filesystem::create_directories(folder);
    const char* seeds[] = {
        // Every value kind, nested blocks, a reference to a later component, events and a string list.
        R"(object Form1: TFuzzForm
  Left = 321
  Top = 156
  Width = 408
  Height = 450
  Caption = 'Velmora'
  Color = clBtnFace
  Font.Charset = DEFAULT_CHARSET
  Font.Color = clWindowText
  Font.Height = -11
  Font.Name = 'MS Sans Serif'
  Font.Style = [fsBold, fsItalic]
  Font.Pitch = fpFixed
  OldCreateOrder = False
  OnCreate = FormCreate
  PixelsPerInch = 96
  Position = poScreenCenter
  TextHeight = 13
  object Holder: TFuzzHolder
    Lines.Strings = (
      'TITLE'#9'55'#9'TITLE'
      'It''s')
    Target = Button1
    Alignment = taCenter
  end
  object Panel1: TPanel
    Left = 16
    Top = 392
    Width = 50
    Height = 25
    BevelOuter = bvNone
    BevelInner = bvLowered
    BorderWidth = 2
    Alignment = taRightJustify
    object Button1: TSpeedButton
      Left = 25
      Width = 25
      Height = 25
      Hint = 'Install'
      ShowHint = True
      Caption = '&Install' + ' Screensaver'
      Flat = True
      GroupIndex = 1
      AllowAllUp = True
      Down = True
      Layout = blGlyphTop
      NumGlyphs = 2
      Margin = 3
      Spacing = -1
      OnClick = ButtonClick
    end
  end
  object Timer1: TTimer
    Interval = 100
    Enabled = False
  end
  object Images: TImageList
    Width = 16
    Height = 16
  end
end
)",
        // Aligned panels, colours as numbers, a hex and a negative value, comments and inherited blocks.
        R"(inherited Main: TForm
  ClientWidth = 300
  ClientHeight = 200
  Color = $00FF8000
  WindowState = wsNormal
  // a comment
  object Top: TPanel
    Align = alTop
    Height = 40
    Caption = #77'enu'#32'bar'
    Color = clRed
    ParentFont = False
    Font.Size = 12
  end
  inline Side: TPanel
    Align = alLeft
    Width = -5
    TabOrder = 1
    TabStop = True
    object Run: TSpeedButton
      Align = alClient
      Visible = True
      Enabled = False
    end
  end
  object Body: TPanel
    Align = alClient
    Tag = 7
    ParentColor = True
    ParentBackground = False
  end
end
)",
        "object F: TForm\nend\n",
    };
    int n = 0;
    for (const char* seed : seeds) {
        std::ofstream out(folder / ("seed" + std::to_string(n++) + ".txt"), std::ios::binary | std::ios::trunc);
        out << seed;
    }
    return 0;
}

}  // namespace fuzzing
