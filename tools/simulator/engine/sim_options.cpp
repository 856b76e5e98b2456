/*
 * Turns the argument list into a SimOptions, or into an OptionError whose message names the first
 * argument that is wrong. The loop handles plain switches first, then asks takesValue whether the
 * name needs a value, and takes the next argument as that value. Options not given keep the
 * defaults from the struct.
 */
#include "sim_options.h"

#include <charconv>

namespace qdx::sim {

namespace {

// Unlike the count of a fault, 0 is accepted here. The whole text must be digits that fit T:
// "250ms", "-1" and an empty text give nullopt.
template <typename T> std::optional<T> parseDecimal(const std::string& text) {
    T value{};
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

// This list and the chain of branches in parseSimOptions must name the same options: a name
// missing here is reported as unknown before its branch is reached.
bool takesValue(const std::string& name) {
    for (const char* known : {"--log", "--flash-out", "--flash-in", "--version", "--second-version",
                              "--reply-delay", "--fault", "--parent-pid"}) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

} // namespace

std::variant<SimOptions, OptionError> parseSimOptions(const std::vector<std::string>& args) {
    SimOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& name = args[i];
        if (name == "--busy") {
            options.busy = true;
            continue;
        }
        if (name == "--unplugged") {
            options.unplugged = true;
            continue;
        }
        if (name == "--cleanup") {
            options.cleanup = true;
            continue;
        }
        if (!takesValue(name)) {
            return OptionError{"unknown argument " + name};
        }
        if (i + 1 >= args.size()) {
            return OptionError{name + " needs a value"};
        }
        // The value is taken as it stands, even if it looks like an option: "--log --busy" sets
        // the log path to "--busy".
        const std::string& value = args[++i];
        if (name == "--log") {
            options.logPath = value;
        } else if (name == "--flash-out") {
            options.flashOutPath = value;
        } else if (name == "--flash-in") {
            options.flashInPath = value;
        } else if (name == "--version" || name == "--second-version") {
            // Both version options share this parse; emplace creates the second version and
            // returns a reference to it, so one assignment serves either target.
            const auto version = parseHex16(value);
            if (!version) {
                return OptionError{name + " takes 4 hex digits, not " + value};
            }
            (name == "--version" ? options.version : options.secondVersion.emplace()) = *version;
        } else if (name == "--reply-delay") {
            const auto ms = parseDecimal<unsigned>(value);
            if (!ms) {
                return OptionError{"--reply-delay takes milliseconds, not " + value};
            }
            options.replyDelayMs = *ms;
        } else if (name == "--fault") {
            const auto plan = parseFaultPlan(value);
            if (!plan) {
                return OptionError{"--fault takes MODE@N or MODE@CODE:N, not " + value};
            }
            // Repeated --fault options add up in order, while for the other options with a value
            // the last one wins.
            options.faults.push_back(*plan);
        } else if (name == "--parent-pid") {
            const auto pid = parseDecimal<std::uint32_t>(value);
            if (!pid) {
                return OptionError{"--parent-pid takes a process id, not " + value};
            }
            options.parentPid = *pid;
        }
    }
    return options;
}

} // namespace qdx::sim
