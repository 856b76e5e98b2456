#pragma once
// The form base class: one top-level window with its own window class, owned by
// the application window; one window procedure that hands each message number to
// the derived form's handler, and otherwise does what the controls need.
#include <windows.h>

#include <map>
#include <string>
#include <vector>

#include "font.h"
#include "unique_any.h"
#include "vcl_types.h"

namespace qdx::vcl {

class TApplication;
class TControl;

enum class TBorderStyle { bsSingle, bsSizeable };

enum TBorderIcon : unsigned {
    biSystemMenu = 1u << 0,
    biMinimize = 1u << 1,
    biMaximize = 1u << 2,
};

enum class TPosition { poDesigned, poDesktopCenter };

struct TFormDesign {
    std::string ClassName; // the window class, named after the form
    std::string Caption;
    int Left = 0; // used with poDesigned
    int Top = 0;
    int ClientWidth = 0;
    int ClientHeight = 0;
    TBorderStyle BorderStyle = TBorderStyle::bsSizeable;
    unsigned BorderIcons = biSystemMenu | biMinimize | biMaximize;
    TPosition Position = TPosition::poDesigned;
    TColor Color = clBtnFace;
    TFont Font;
};

class TForm : public TObject {
  public:
    TForm(TApplication& application, const TFormDesign& design);
    ~TForm() override;

    HWND Handle() const { return handle_.get(); }
    TApplication& Application() const { return application_; }

    std::string Caption() const;
    void SetCaption(const std::string& caption);
    int ClientWidth() const;
    int ClientHeight() const;

    // The dpi the form is drawn at, and a length of the 96-dpi design at that dpi.
    int Dpi() const { return dpi_; }
    int Scale(int designed) const;

    TColor Color() const { return color_; }
    HBRUSH Brush() const { return brush_; }
    const TFont& Font() const { return font_; }
    HFONT FontHandle() const { return fontHandle_.get(); }

    void Show();
    // Gives `control` the focus, now if the form is the active window, else when it
    // is next activated; a control that cannot take it is passed over.
    void FocusControl(const TControl& control);
    // The main form ends the application; any other form only hides.
    void Close();

    // Runs once, after the derived form's components exist and before it is shown.
    TNotifyEvent OnCreate;
    void DoCreate();

  protected:
    // The derived form's handler for one message number. Its TMessage::Result is
    // the message's result; the message does not reach the default procedure.
    template <class T> void SetMessageHandler(UINT msg, void (T::*handler)(TMessage&)) {
        handlers_[msg] = Bind(static_cast<T*>(this), handler);
    }

  private:
    friend class TControl;
    void AddControl(TControl* control);
    void RemoveControl(TControl* control);
    TControl* FindControl(HWND hwnd) const;

    // Focus as a dialog keeps it: the control that had it when the form was left,
    // else the first enabled tab stop, else the form itself.
    bool CanTakeFocus(HWND control) const;
    void RestoreFocus();
    // The control WM_NEXTDLGCTL asks for; nullptr when none can take the focus.
    HWND NextTabStop(WPARAM wParam, LPARAM lParam) const;
    LRESULT DefaultButtonId() const;
    // Fonts, controls and client area again at `dpi`; the window keeps its origin.
    void ChangeScale(int dpi);
    void FitClientArea();

    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

    TApplication& application_;
    int designClientWidth_;
    int designClientHeight_;
    int dpi_;
    TColor color_;
    TFont font_;
    qdx::win::unique_hfont fontHandle_;
    qdx::win::unique_hbrush ownBrush_; // only for colours that are not system colours
    HBRUSH brush_ = nullptr;
    std::map<UINT, TMessageEvent> handlers_;
    std::vector<TControl*> controls_;
    HWND lastFocus_ = nullptr;
    qdx::win::unique_hwnd handle_;
};

} // namespace qdx::vcl
