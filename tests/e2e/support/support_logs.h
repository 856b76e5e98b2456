#pragma once
// The program's support logs, as a user finds them: one file per start in the
// application's folder of the user's local application data.
#include <windows.h>

#include <string>
#include <vector>

namespace qdx::e2e {

// This process's LOCALAPPDATA: under Wine, the known folder itself.
std::wstring localAppData();
std::wstring supportLogFolder();
// The files of the folder (the program's log folder unless named), sorted by name.
std::vector<std::wstring> supportLogNames(const std::wstring& folder);
std::vector<std::wstring> supportLogNames();
// Deletes the files of a log folder, then the folder.
void removeLogFolder(const std::wstring& folder);
// The whole newest log of a program with this process id, CR LF and all; empty when
// there is none.
std::string supportLogOf(DWORD pid);

// The line that ends every run in the log, before how it ended.
inline constexpr char kRunEndedLine[] = "run ended: ";
// How many runs the newest log of this process id says have ended.
int runsEndedIn(DWORD pid);

} // namespace qdx::e2e
