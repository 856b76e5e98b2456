#pragma once
// The hardware version the adaptor reports, as the window shows it.
#include "port.h"

#include <cstdint>
#include <string>

namespace qdx {

// Shown when the adaptor did not deliver a whole version reply: no number is made
// up from bytes it never sent.
inline constexpr const char* UnknownVersionText = "V?";

// "V" + ((byte7 & 0x7F) * 256 + byte6) + "R" when bit 7 of byte7 is set.
std::string versionText(std::uint8_t byte6, std::uint8_t byte7);

// One version exchange: the query packet, then one 8-byte read.
std::string queryVersionText(AdaptorPort& port);

} // namespace qdx
