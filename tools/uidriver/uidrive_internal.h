#pragma once
// What the driver's own files share; not for the driver's users.
#include "uidrive.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "unique_any.h"

namespace qdx::uidrive::internal {

bool sameText(std::wstring_view a, std::wstring_view b);
// Window classes compare without regard to case.
bool sameClass(std::wstring_view a, std::wstring_view b);
// SendMessageTimeout that treats "no answer in time" as failure.
std::optional<LRESULT> sendWithTimeout(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
std::vector<HWND> childWindows(HWND parent);
std::vector<HWND> allTopLevel();

// Colour and mask planes of an icon; nullopt when this process cannot read it.
std::optional<std::pair<Pixels, Pixels>> iconPlanes(HICON icon);
// What a control shows, read back from the screen.
std::optional<Pixels> screenPixels(HWND control);
// `icon` drawn as a static draws it, on the background `like` shows in its corner.
std::optional<Pixels> renderedIcon(HICON icon, const Pixels& like);

} // namespace qdx::uidrive::internal
