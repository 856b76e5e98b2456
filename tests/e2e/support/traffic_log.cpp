/*
 * Keeps only the wire entries of a parsed traffic log, in order, moving their bytes into the
 * result.
 */
#include "e2e_support.h"

namespace qdx::e2e {

std::vector<TrafficLine> parseTrafficLog(std::string_view text) {
    std::vector<TrafficLine> lines;
    for (auto& entry : qdx::test::parseTrafficLog(text)) {
        if (entry.isWire()) {
            lines.push_back(TrafficLine{entry.kind, std::move(entry.bytes)});
        }
    }
    return lines;
}

} // namespace qdx::e2e
