#pragma once
#include "qdx_version.h"
#include "texts.h"
// The control ids of the main window (GetDlgItem on the form), shared with the
// tools that drive it.
namespace qdx::form1 {

inline constexpr int Label1Id = 1001;
inline constexpr int Label2Id = 1002;
inline constexpr int Label3Id = 1003;
inline constexpr int Label4Id = 1004;
inline constexpr int Label5Id = 1005;
inline constexpr int Label13Id = 1013;
inline constexpr int Label14Id = 1014;
inline constexpr int Image1Id = 2001;
inline constexpr int BitBtn3Id = 3003;
inline constexpr int ProgressBar1Id = 4001;

inline constexpr const char* WindowClass = "TForm1";
inline constexpr auto CaptionChars = qdx::joinTexts(qdx::ApplicationTitle, " V", QDX_VERSION_TEXT);
inline constexpr const char* Caption = CaptionChars.data();

} // namespace qdx::form1
