#pragma once
// A small form with one control of each kind, and a record of the messages its
// handler saw, for the toolkit's tests.
#include <windows.h>

#include <string>
#include <vector>

#include "application.h"
#include "bit_btn.h"
#include "form.h"
#include "image.h"
#include "label.h"
#include "progress_bar.h"

namespace qdx::vcl::test {

inline constexpr UINT WM_RECORD = WM_APP + 1; // the handler records its WPARAM

inline TFormDesign TestDesign(TBorderStyle border = TBorderStyle::bsSingle,
                              unsigned icons = biSystemMenu | biMinimize) {
    return {.ClassName = "TToolkitTestForm",
            .Caption = "toolkit test",
            .ClientWidth = 362,
            .ClientHeight = 204,
            .BorderStyle = border,
            .BorderIcons = icons,
            .Position = TPosition::poDesktopCenter,
            .Color = clBtnFace,
            .Font = {}};
}

class TTestForm : public TForm {
  public:
    explicit TTestForm(TApplication& application, const TFormDesign& design = TestDesign())
        : TForm(application, design), Label(*this, {.Id = 11,
                                                    .Left = 20,
                                                    .Top = 30,
                                                    .Caption = "ab",
                                                    .Font = TFont{.Name = "Trebuchet MS",
                                                                  .Height = 16,
                                                                  .Bold = true,
                                                                  .Color = clWindowText,
                                                                  .Charset = ANSI_CHARSET}}),
          SmallLabel(*this, {.Id = 12, .Left = 20, .Top = 60, .Caption = "ab", .Font = {}}),
          Image(*this,
                {.Id = 13, .Bounds = {100, 100, 6, 5}, .Bitmap = nullptr, .Transparent = true}),
          Button(*this, {.Id = 14, .Bounds = {144, 136, 73, 25}, .Caption = "Go"}),
          Bar(*this, {.Id = 15,
                      .Bounds = {92, 173, 171, 16},
                      .Min = 0,
                      .Max = 100,
                      .Position = 0,
                      .Step = 1}) {
        SetMessageHandler(WM_RECORD, &TTestForm::Record);
    }

    void Record(TMessage& message) {
        if (Log != nullptr) {
            Log->push_back("msg" + std::to_string(message.WParam));
        }
        message.Result = 7;
    }

    TLabel Label;
    TLabel SmallLabel;
    TImage Image;
    TBitBtn Button;
    TProgressBar Bar;
    // Owned by the test: it outlives the form, which Run destroys when it ends.
    std::vector<std::string>* Log = nullptr;
};

} // namespace qdx::vcl::test
