#pragma once
// A control: a child window of a standard class on a form, known to the form by
// its window so that notifications reach it.
#include <windows.h>

#include <string>

#include "unique_any.h"
#include "vcl_types.h"

namespace qdx::vcl {

class TForm;

struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

class TControl : public TObject {
  public:
    ~TControl() override;

    HWND Handle() const { return handle_.get(); }
    int Id() const { return id_; }
    TForm& Parent() const { return parent_; }

    // The control's own visibility, whether or not the form is shown yet.
    bool Visible() const;
    void SetVisible(bool visible);
    bool Enabled() const;
    void SetEnabled(bool enabled);

    // Position and size within the form's client area, in pixels at the form's dpi.
    TBounds Bounds() const;
    // The same at the 96-dpi design.
    const TBounds& DesignBounds() const { return design_; }

  protected:
    TControl(TForm& parent, int id, const char* windowClass, DWORD style, const TBounds& bounds,
             const std::string& text);

    void SetFontHandle(HFONT font);
    // Places the control at its design bounds scaled to the form's dpi.
    void PlaceScaled();

  private:
    friend class TForm;
    // Notifications the form routes here. A null brush leaves WM_CTLCOLORSTATIC
    // to the default procedure.
    virtual HBRUSH CtlColor(HDC) { return nullptr; }
    virtual void Command(WORD) {}
    virtual void DrawItem(const DRAWITEMSTRUCT&) {}
    // The form's dpi changed: fonts and bounds follow.
    virtual void ChangeScale() { PlaceScaled(); }

    TForm& parent_;
    int id_;
    TBounds design_;
    qdx::win::unique_hwnd handle_;
};

} // namespace qdx::vcl
