/*
 * Shared fixtures for the toolkit tests, in two independent halves. WithTestForm creates the
 * application first and then has it create the TTestForm, whose controls sit at fixed places and
 * whose message handler writes to a log the test supplies. The other half checks drawing by pixel:
 * MakePicture builds a tiny bitmap with known colours, and PaintedPixels paints an image control
 * off screen and reads the result back.
 */
#pragma once
// A small form with one control of each kind, and a record of the messages its
// handler saw, for the toolkit's tests.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "application.h"
#include "bit_btn.h"
#include "form.h"
#include "image.h"
#include "label.h"
#include "progress_bar.h"

namespace qdx::vcl::test {

// The WM_APP range is left to applications, so this number collides neither with system messages
// nor with the WM_USER messages of the common controls.
inline constexpr UINT WM_RECORD = WM_APP + 1; // the handler records its WPARAM

// Border style and icons are the only parts a test can vary here; the rest is fixed. The 362 x 204
// client area holds all of TTestForm's controls: the lowest, Bar, ends at 173 + 16 = 189.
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

    // With no log set the message is still answered, just not recorded. A WPARAM of 5 is logged as
    // "msg5".
    void Record(TMessage& message) {
        if (Log != nullptr) {
            Log->push_back("msg" + std::to_string(message.WParam));
        }
        // Default processing answers 0 to a message it does not know, so 7 shows that this handler
        // ran.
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

// A test with an application and its main form, made before each case.
template <class Base = ::testing::Test> class WithTestForm : public Base {
  protected:
    // A failed assertion here is fatal, so the test body is skipped. Base's own SetUp is not
    // called.
    void SetUp() override {
        app = std::make_unique<TApplication>(::GetModuleHandleA(nullptr));
        app->Initialize();
        app->CreateForm(form);
        ASSERT_NE(form->Handle(), nullptr);
    }

    std::unique_ptr<TApplication> app;
    // Filled in by CreateForm and not owned here; it must not be used once Run has destroyed the
    // form.
    TTestForm* form = nullptr;
};

// A 4 x 3 picture: silver background (its lower-left pixel), black top row.
inline qdx::win::unique_hbitmap MakePicture(COLORREF background, COLORREF ink) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = 4;
    // With rows stored from the top, pixels 0 to 3 are the top row and pixel 8 is the lower-left
    // one. A positive height would turn the picture upside down.
    info.bmiHeader.biHeight = -3; // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    qdx::win::unique_hbitmap bitmap(
        ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!bitmap) {
        return bitmap;
    }
    auto* pixels = static_cast<DWORD*>(bits);
    // COLORREF keeps red in the low byte, a 32-bit DIB keeps blue there, so the two are swapped:
    // RGB(255, 0, 0) is 0x0000FF and becomes 0xFF0000.
    const auto quad = [](COLORREF c) -> DWORD {
        return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
    };
    for (int i = 0; i < 12; ++i) {
        pixels[i] = quad(i < 4 ? ink : background);
    }
    return bitmap;
}

// The image painted into a canvas of a colour it never uses (green), as rows of
// pixels; empty when no canvas could be made.
inline std::vector<std::vector<COLORREF>> PaintedPixels(const TImage& image, int width,
                                                        int height) {
    std::vector<std::vector<COLORREF>> rows;
    const qdx::win::unique_window_dc screen = qdx::win::getDc(nullptr);
    const qdx::win::unique_hdc memory(::CreateCompatibleDC(screen.get().dc));
    // Made from the screen's DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would lose the colours.
    const qdx::win::unique_hbitmap target(::CreateCompatibleBitmap(screen.get().dc, width, height));
    if (!memory || !target) {
        return rows;
    }
    const HDC canvas = memory.get();
    // Declared after the DC and the bitmap so that it is undone first: a bitmap should not be
    // deleted while it is still selected.
    const qdx::win::unique_select selected = qdx::win::selectObject(canvas, target.get());
    RECT all{0, 0, width, height};
    const qdx::win::unique_hbrush green(::CreateSolidBrush(RGB(0, 255, 0)));
    ::FillRect(canvas, &all, green.get());
    image.PaintTo(canvas, all);
    for (int y = 0; y < height; ++y) {
        rows.emplace_back();
        for (int x = 0; x < width; ++x) {
            // Indexed as rows[y][x]; a pixel the image left alone reads back as green.
            rows.back().push_back(::GetPixel(canvas, x, y));
        }
    }
    return rows;
}

} // namespace qdx::vcl::test
