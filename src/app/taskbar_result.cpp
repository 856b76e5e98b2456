/*
 * Shows a result box between setting and clearing the task-bar button's marks.
 */
#include "taskbar_result.h"

#include "message_boxes.h"

namespace qdx::app {

void showResultOnTaskbar(qdx::vcl::TaskbarButton& button, const char* text, UINT flags) {
    // Compared under the mask because MB_ICONWARNING (0x30) also contains the bit of MB_ICONERROR
    // (0x10).
    if ((flags & MB_ICONMASK) == MB_ICONERROR) {
        button.showError();
    }
    button.flashUnlessForeground();
    qdx::vcl::plainBox(text, flags);
    button.clear();
}

} // namespace qdx::app
