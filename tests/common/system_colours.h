#pragma once
// Test support: system colours set for one test and put back when it ends, also
// when it fails. SetSysColors changes the whole desktop (under Wine, every process
// of the prefix that starts afterwards reads them), so no other test may see them.
#include <windows.h>

#include <utility>
#include <vector>

namespace qdx::test {

class SystemColours {
  public:
    // Each pair is an element (COLOR_BTNFACE, ...) and its colour.
    explicit SystemColours(const std::vector<std::pair<int, COLORREF>>& colours) {
        for (const auto& [element, colour] : colours) {
            elements_.push_back(element);
            previous_.push_back(::GetSysColor(element));
            wanted_.push_back(colour);
        }
        set_ = ::SetSysColors(static_cast<int>(elements_.size()), elements_.data(),
                              wanted_.data()) != FALSE;
    }
    ~SystemColours() {
        ::SetSysColors(static_cast<int>(elements_.size()), elements_.data(), previous_.data());
    }
    SystemColours(const SystemColours&) = delete;
    SystemColours& operator=(const SystemColours&) = delete;

    bool set() const { return set_; }

  private:
    std::vector<int> elements_;
    std::vector<COLORREF> previous_;
    std::vector<COLORREF> wanted_;
    bool set_ = false;
};

// The colours of Windows' "High Contrast Black" that the window uses: white text
// on black faces.
inline std::vector<std::pair<int, COLORREF>> HighContrastBlack() {
    return {{COLOR_BTNFACE, RGB(0, 0, 0)},
            {COLOR_BTNTEXT, RGB(255, 255, 255)},
            {COLOR_WINDOW, RGB(0, 0, 0)},
            {COLOR_WINDOWTEXT, RGB(255, 255, 255)}};
}

} // namespace qdx::test
