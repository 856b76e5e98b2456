#pragma once
// An ink that can be seen on a face in the colour scheme of the moment.
#include <windows.h>

#include "vcl_types.h"

namespace qdx::vcl {

// `ink` as the scheme has it now where it stands out from `face` by the program's
// legibility rule; otherwise black or white, whichever stands out more.
COLORREF legibleColor(TColor ink, TColor face);

} // namespace qdx::vcl
