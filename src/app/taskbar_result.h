#pragma once
// The run's result box as the task-bar button shows it.
#include <windows.h>

#include "taskbar_button.h"

namespace qdx::app {

// Shows the result box: the button red while a failure box waits, flashing while
// the user is in another program, and showing nothing once the box is closed.
void showResultOnTaskbar(qdx::vcl::TaskbarButton& button, const char* text, UINT flags);

} // namespace qdx::app
