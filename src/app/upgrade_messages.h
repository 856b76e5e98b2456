#pragma once
// The texts of the upgrade's message boxes.
#include <string>
#include <vector>

namespace qdx::app {

inline constexpr const char* ConfirmUpgradeText =
    "Don't remove the hardware from USB port during process!";
inline constexpr const char* UpgradeSuccessText = "Upgrade Success! Please remove Quillodex!";
inline constexpr const char* NoAdaptorText =
    "No Quillodex is connected. Nothing was sent; connect the adaptor and try again.";
inline constexpr const char* ImageNotPreparedText =
    "The firmware image could not be prepared in C:\\upgrade.tmp.\r\n\r\n"
    "Nothing was sent to the adaptor: its firmware was not changed.";

// Names the sibling applications' windows that did not close.
std::string siblingsStillOpenText(const std::vector<std::string>& titles);

} // namespace qdx::app
