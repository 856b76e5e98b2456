/*
 * Builds the refusal text for sibling windows that stayed open, with singular or plural wording to
 * suit their number.
 */
#include "upgrade_messages.h"

namespace qdx::app {

std::string siblingsStillOpenText(const std::vector<std::string>& titles) {
    std::string names;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        if (i > 0) {
            // The joiner precedes its title, so three titles read "A", "B" and "C".
            names += i + 1 == titles.size() ? " and " : ", ";
        }
        names += "\"" + titles[i] + "\"";
    }
    const bool one = titles.size() == 1;
    return std::string(one ? "The window " : "The windows ") + names + " did not close. Close " +
           (one ? "it" : "them") +
           " and try again.\r\n\r\n"
           "Nothing was sent to the adaptor: its firmware was not changed.";
}

} // namespace qdx::app
