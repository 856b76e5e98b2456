/*
 * Runs qdxsim.exe as a piped child process and turns the lines it prints into an ordered list of
 * events that a test can wait for. Commands leave as lines on the child's input, and its output is
 * taken in only while a wait or stop() is running. matched_ marks how far the list has been
 * consumed, so successive waits move forward through it. The traffic log and the flash content
 * come back through files whose paths are given on the command line.
 */
#include "e2e_support.h"
#include "uidrive.h"

#include <algorithm>

namespace qdx::e2e {
namespace {

std::wstring wide(std::string_view text) {
    return uidrive::fromUtf8(text);
}

std::wstring simulatorExe() {
    return binPath(L"qdxsim.exe");
}

} // namespace

std::vector<std::wstring> Simulator::arguments(const SimulatorOptions& options,
                                               const std::wstring& log,
                                               const std::wstring& flashOut) {
    // These three options are passed on each start. The others are added only when set, so
    // whatever a test leaves empty, false or zero is for the simulator to decide.
    std::vector<std::wstring> args{L"--log",        log,
                                   L"--flash-out",  flashOut,
                                   L"--parent-pid", std::to_wstring(::GetCurrentProcessId())};
    if (!options.version.empty()) {
        args.insert(args.end(), {L"--version", wide(options.version)});
    }
    if (!options.secondVersion.empty()) {
        args.insert(args.end(), {L"--second-version", wide(options.secondVersion)});
    }
    if (options.busy) {
        args.push_back(L"--busy");
    }
    if (options.unplugged) {
        args.push_back(L"--unplugged");
    }
    if (options.replyDelayMs > 0) {
        args.insert(args.end(), {L"--reply-delay", std::to_wstring(options.replyDelayMs)});
    }
    for (const auto& fault : options.faults) {
        args.insert(args.end(), {L"--fault", wide(fault)});
    }
    if (!options.flashIn.empty()) {
        args.insert(args.end(), {L"--flash-in", options.flashIn});
    }
    return args;
}

// The child's command line names both output files, so their paths must exist before process_ is
// built. Members are initialised in the order of their declaration, which has to keep the two
// paths ahead of process_.
Simulator::Simulator(SimulatorOptions options, milliseconds readyTimeout)
    : logPath_(outPath(options.name + L".log")), flashOutPath_(outPath(options.name + L".flash")),
      process_(simulatorExe(), arguments(options, logPath_, flashOutPath_), ChildOptions::piped()) {
    if (!waitForEvent("ready", readyTimeout)) {
        std::string seen;
        for (const auto& e : events_) {
            seen += " [" + e + "]";
        }
        // The destructor does not run for an object whose constructor throws, so stop() would not
        // be reached and the child is ended here.
        process_.kill();
        stopped_ = true;
        throw std::runtime_error("qdxsim.exe did not report ready; events:" + seen);
    }
}

Simulator::~Simulator() {
    // stop() and kill() both set stopped_, so a test that ended the simulator itself does not have
    // "quit" sent a second time.
    if (!stopped_) {
        stop();
    }
}

bool Simulator::send(std::string_view command) {
    return process_.writeLine(command);
}
void Simulator::unplug() {
    send("unplug");
}
void Simulator::plug() {
    send("plug");
}
void Simulator::broadcast() {
    send("broadcast");
}

bool Simulator::broadcastAndWait(milliseconds timeout) {
    // If the command cannot be written, the result is false at once and the timeout is not spent.
    return send("broadcast") && waitForEvent("broadcast done", timeout);
}

bool Simulator::hasSeen(std::string_view event) const {
    // Searches the whole list, matched events included, but reads nothing new: a line still
    // waiting in the pipe is not seen until a wait has fetched it.
    return std::find(events_.begin(), events_.end(), event) != events_.end();
}

std::optional<std::chrono::steady_clock::time_point>
Simulator::arrivalOf(std::string_view event) const {
    const auto found = std::find(events_.begin(), events_.end(), event);
    if (found == events_.end()) {
        return std::nullopt;
    }
    return eventArrivals_[static_cast<size_t>(found - events_.begin())];
}

// An event already waiting is read even when the time has run out: a poll with a
// short timeout still sees it.
bool Simulator::readEvent(milliseconds timeout) {
    // Callers pass the time left until a deadline, which is negative once that has passed, so it
    // is raised to zero.
    auto line = process_.readTimedLine(std::max(timeout, milliseconds(0)));
    if (!line) {
        return false;
    }
    events_.push_back(std::move(line->text));
    eventArrivals_.push_back(line->arrived);
    return true;
}

// Events passed over on the way are consumed too. With x, y and z already read, waiting for y
// returns true and leaves matched_ at z, so a later wait for x succeeds only if x comes again. A
// wait that times out also consumes all it has read.
bool Simulator::waitForEvent(std::string_view event, milliseconds timeout) {
    for (; matched_ < events_.size(); ++matched_) {
        if (events_[matched_] == event) {
            ++matched_;
            return true;
        }
    }
    // The deadline is fixed once, so unrelated events do not restart the timeout.
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (readEvent(
        std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now()))) {
        matched_ = events_.size();
        if (events_.back() == event) {
            return true;
        }
    }
    return false;
}

bool Simulator::waitForEvents(std::initializer_list<std::string_view> events,
                              milliseconds timeout) {
    // One arrival strikes out one entry, so a name listed twice needs two arrivals.
    std::vector<std::string_view> missing(events);
    const auto arrived = [&](const std::string& line) {
        const auto found = std::find(missing.begin(), missing.end(), line);
        if (found != missing.end()) {
            missing.erase(found);
        }
    };
    std::for_each(events_.begin() + static_cast<std::ptrdiff_t>(matched_), events_.end(), arrived);
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!missing.empty()) {
        if (!readEvent(
                std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now()))) {
            // matched_ is left as it was: events read during a failed wait can still be matched by
            // the next one.
            return false;
        }
        arrived(events_.back());
    }
    matched_ = events_.size();
    return true;
}

std::optional<DWORD> Simulator::stop(milliseconds timeout) {
    stopped_ = true;
    // The command must go out before the input is closed, as nothing can be written after that.
    send("quit");
    process_.closeStdin();
    auto code = process_.wait(timeout);
    // Keeps the last events (bye) for the test to see.
    while (auto line = process_.readLine(milliseconds(200))) {
        events_.push_back(std::move(*line));
    }
    // No code means that the child outlived the timeout. It is killed, and the empty result lets a
    // test tell this from a normal exit.
    if (!code) {
        process_.kill();
    }
    return code;
}

void Simulator::kill() {
    stopped_ = true;
    process_.kill();
}

std::vector<TrafficLine> Simulator::trafficLines() const {
    const auto bytes = readFileBytes(logPath_);
    if (!bytes) {
        throw std::runtime_error("cannot read the simulator's traffic log");
    }
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    // The simulator writes while the tests read: a line without its line break is still
    // being written (a page's line leaves in more than one buffer), and is read next time.
    const std::size_t complete = text.rfind('\n');
    // The cut keeps the last line break: "> 9C\n< 0" becomes "> 9C\n". Without any line break the
    // text is empty and so is the result.
    text = complete == std::string_view::npos ? std::string_view{} : text.substr(0, complete + 1);
    return parseTrafficLog(text);
}

std::optional<std::vector<std::uint8_t>> Simulator::flashOut() const {
    return readFileBytes(flashOutPath_);
}

void cleanupSimulatorRegistry() {
    ChildProcess cleanup(simulatorExe(), {L"--cleanup"});
    const auto code = cleanup.wait(std::chrono::seconds(20));
    // An empty code, from a clean-up that took longer than 20 s, also differs from 0 and throws.
    if (code != 0u) {
        throw std::runtime_error("qdxsim.exe --cleanup failed");
    }
}

} // namespace qdx::e2e
