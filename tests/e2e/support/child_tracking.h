#pragma once
// Tracking of the processes the tests start; see child_tracking.cpp.
#include <windows.h>

#include <string>
#include <vector>

namespace qdx::e2e {

// Puts a started process in the tests' job and on the list ended after each test.
void trackChild(HANDLE process, DWORD pid, const std::wstring& exe);

// Ends every tracked process that still runs, by the handle kept since its start;
// returns their names and ids.
std::vector<std::string> endTrackedChildren();

} // namespace qdx::e2e
