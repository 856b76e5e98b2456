#pragma once
// The small vocabulary the toolkit shares with the window unit: the common base
// object, events (a method together with the object it runs on) and the message
// record handed to message handlers.
#include <windows.h>

namespace qdx::vcl {

class TObject {
  public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

// A method plus its object. Empty when either part is missing; clearing an event
// clears both.
template <typename... Args> struct TClosure {
    TObject* Object = nullptr;
    void (TObject::*Method)(Args...) = nullptr;

    explicit operator bool() const { return Object != nullptr && Method != nullptr; }
    void operator()(Args... args) const { (Object->*Method)(args...); }
};

// Binds a method of a class derived from TObject; the method only ever runs on
// the object it was bound with.
template <class T, typename... Args> TClosure<Args...> Bind(T* object, void (T::*method)(Args...)) {
    return {object, static_cast<void (TObject::*)(Args...)>(method)};
}

using TNotifyEvent = TClosure<TObject*>;
using TIdleEvent = TClosure<TObject*, bool&>;

struct TMessage {
    UINT Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TMessageEvent = TClosure<TMessage&>;

// A colour: an RGB value, or a system colour index with the high bit set.
using TColor = DWORD;
inline constexpr TColor clSystemColor = 0x80000000u;
inline constexpr TColor clNone = 0x1FFFFFFFu; // no colour at all
inline constexpr TColor clBtnFace = clSystemColor | COLOR_BTNFACE;
inline constexpr TColor clBtnText = clSystemColor | COLOR_BTNTEXT;
inline constexpr TColor clWindowText = clSystemColor | COLOR_WINDOWTEXT;
inline constexpr TColor clRed = RGB(255, 0, 0);

inline COLORREF ColorToRGB(TColor color) {
    return (color & clSystemColor) != 0 ? ::GetSysColor(static_cast<int>(color & 0xFFu))
                                        : static_cast<COLORREF>(color);
}

} // namespace qdx::vcl
