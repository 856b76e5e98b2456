#pragma once
// The hardware version the adaptor reports, as the window shows it.
#include "port.h"
#include "texts.h"

#include <cstdint>
#include <optional>
#include <string>

namespace qdx {

// "V" + ((byte7 & 0x7F) * 256 + byte6) + "R" when bit 7 of byte7 is set.
std::string versionText(std::uint8_t byte6, std::uint8_t byte7);

// One version exchange: the query packet, then one 8-byte read. The version text,
// or nothing when the exchange did not move all its bytes.
std::optional<std::string> queryVersion(AdaptorPort& port);

// The same exchange; UnknownVersionText when it was not whole.
std::string queryVersionText(AdaptorPort& port);

} // namespace qdx
