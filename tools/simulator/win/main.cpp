// qdxsim: a simulated adaptor for the upgrade tool's tests. See docs/simulator.md.
#include "command_queue.h"
#include "device_broadcast.h"
#include "device_registry.h"
#include "event_sink.h"
#include "sim_options.h"
#include "simulated_adaptor.h"
#include "unique_any.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace qdx::sim;

// Shared by the callback that builds the command and by run(), which parses it; the trailing space
// separates the index.
constexpr const char* FaultUnplugPrefix = "fault-unplug ";

bool readFlashFile(const std::string& path, FlashBytes& flash) {
    std::ifstream in(path, std::ios::binary);
    // Reading through the buffer never sets the stream's eofbit: judge by the size alone.
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size must match exactly, and flash is written only after this check, so a failure leaves
    // the caller's bytes as they were.
    if (!in.is_open() || bytes.size() != flash.size()) {
        return false;
    }
    std::copy(bytes.begin(), bytes.end(), flash.begin());
    return true;
}

bool writeFlashFile(const std::string& path, const FlashBytes& flash) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(flash.data()),
              static_cast<std::streamsize>(flash.size()));
    // Flushing before the test brings out write errors still waiting in the buffer; a file that
    // failed to open also ends as false.
    return static_cast<bool>(out.flush());
}

// Ends the simulator when the process that started it ends.
bool watchParent(std::uint32_t pid, CommandQueue& queue) {
    qdx::win::unique_handle parent(OpenProcess(SYNCHRONIZE, FALSE, pid));
    if (!parent) {
        return false;
    }
    // The thread owns the process handle, which must stay open during the wait. The queue is held
    // by reference and must outlive the thread.
    std::thread([&queue, p = std::move(parent)] {
        WaitForSingleObject(p.get(), INFINITE);
        queue.push("quit");
    }).detach();
    return true;
}

// Owns the adaptors and the queue that drives them. Call start() first, since it creates the
// adaptors, then run() on the main thread, then stop(). Options and sink are held by reference and
// must outlive this object.
class Simulator {
  public:
    Simulator(const SimOptions& options, EventSink& sink) : options_(options), sink_(sink) {}

    bool start(const FlashBytes& initialFlash) {
        std::vector<std::uint16_t> versions{options_.version};
        if (options_.secondVersion) {
            versions.push_back(*options_.secondVersion);
        }
        // One adaptor per version, the index being its place in the list. Version 0x2C81 is split
        // into byte 6 = 0x2C and byte 7 = 0x81.
        for (std::size_t i = 0; i < versions.size(); ++i) {
            AdaptorSettings settings;
            settings.index = static_cast<int>(i);
            settings.engine.versionByte6 = versionByte6(versions[i]);
            settings.engine.versionByte7 = versionByte7(versions[i]);
            // Faults are planned for the adaptor a host opens: the first.
            if (i == 0) {
                settings.engine.faults = options_.faults;
            }
            settings.initialFlash = initialFlash;
            settings.busy = options_.busy;
            settings.replyDelayMs = options_.replyDelayMs;
            adaptors_.push_back(
                std::make_unique<SimulatedAdaptor>(settings, sink_, [this](int index) {
                    // The callback only queues a command, so the unplugging itself happens in
                    // run(), in turn with the other commands.
                    queue_.push(FaultUnplugPrefix + std::to_string(index));
                }));
        }
        // Starting unplugged counts as success; the adaptors exist and wait for a "plug" command.
        return options_.unplugged || plugAll();
    }

    CommandQueue& queue() { return queue_; }

    // Handles control commands until "quit".
    void run() {
        for (;;) {
            // Blocks until a command arrives. Standard input, the parent watch and the adaptors'
            // faults all come through here, so no two commands overlap.
            const std::string command = queue_.pop();
            if (command == "quit") {
                return;
            }
            if (command == "plug" || command == "plug quiet") {
                // A failed plug is reported on standard error and announces nothing.
                // "plug quiet" leaves the device-change message to the test.
                if (plugAll()) {
                    if (command == "plug") {
                        broadcast();
                    }
                    sink_.event("plugged");
                }
            } else if (command == "unplug") {
                for (auto& adaptor : adaptors_) {
                    adaptor->unplug();
                }
                broadcast();
                // Reported after the broadcast has returned, so whoever reads "unplugged" knows
                // the windows were already told.
                sink_.event("unplugged");
            } else if (command == "broadcast") {
                // Tests wait for this before they go on.
                broadcast();
                sink_.event("broadcast done");
            } else if (command.rfind(FaultUnplugPrefix, 0) == 0) {
                // "fault-unplug 1" leaves "1" after the prefix, and only that adaptor is
                // unplugged, unlike the plain "unplug" command.
                const int index = std::stoi(command.substr(std::strlen(FaultUnplugPrefix)));
                adaptors_.at(static_cast<std::size_t>(index))->unplug();
                broadcast();
                sink_.event("unplugged");
            } else {
                std::fprintf(stderr, "qdxsim: unknown command \"%s\"\n", command.c_str());
            }
        }
    }

    // Quitting takes the interfaces away without a broadcast: nobody is to react.
    void stop() {
        for (auto& adaptor : adaptors_) {
            adaptor->unplug();
        }
    }

    // Needs start() to have run, as the list of adaptors is empty before it.
    FlashBytes firstFlash() { return adaptors_.front()->flash(); }

  private:
    // Stops at the first failure and leaves the adaptors before it plugged in; after a failed
    // start, main calls stop() to take them away.
    bool plugAll() {
        for (auto& adaptor : adaptors_) {
            const std::string error = adaptor->plug();
            if (!error.empty()) {
                std::fprintf(stderr, "qdxsim: adaptor %d: %s\n", adaptor->index(), error.c_str());
                return false;
            }
        }
        return true;
    }

    void broadcast() {
        if (!broadcastDeviceChange()) {
            std::fprintf(stderr, "qdxsim: the WM_DEVICECHANGE broadcast failed (%lu)\n",
                         GetLastError());
        }
    }

    const SimOptions& options_;
    EventSink& sink_;
    CommandQueue queue_;
    std::vector<std::unique_ptr<SimulatedAdaptor>> adaptors_;
};

// Hands the code back so that a caller can print and return in one statement; main uses 2 for bad
// arguments or an unusable flash input file and 1 for other failures.
int fail(const std::string& message, int code) {
    std::fprintf(stderr, "qdxsim: %s\n", message.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = parseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<OptionError>(&parsed)) {
        return fail(error->message, 2);
    }
    const SimOptions& options = std::get<SimOptions>(parsed);

    // Whatever a killed simulator left would show a second, dead adaptor.
    if (const std::string error = removeAllInterfaces(); !error.empty()) {
        return fail("removing old entries: " + error, 1);
    }
    // Cleaning up is complete at this point, so the simulator ends before it creates a log or an
    // adaptor.
    if (options.cleanup) {
        return 0;
    }

    // The pattern stays in use unless --flash-in replaces all of it.
    FlashBytes initialFlash = oldFirmwarePattern();
    if (!options.flashInPath.empty() && !readFlashFile(options.flashInPath, initialFlash)) {
        return fail("--flash-in needs a file of exactly " + std::to_string(FlashSize) + " bytes",
                    2);
    }
    EventSink sink;
    if (!options.logPath.empty() && !sink.openLog(options.logPath)) {
        return fail("cannot create the log " + options.logPath, 1);
    }

    Simulator simulator(options, sink);
    // Watching begins before the adaptors are plugged in, so if the parent ends during the start,
    // "quit" is already queued and run() returns at once.
    if (options.parentPid && !watchParent(*options.parentPid, simulator.queue())) {
        return fail("no process " + std::to_string(*options.parentPid) + " to watch", 1);
    }
    if (!simulator.start(initialFlash)) {
        simulator.stop();
        // The parent watch may already be running with a reference to the queue, so this path also
        // leaves without destroying the simulator.
        std::exit(1);
    }
    readCommandsFromStdin(simulator.queue());
    // Announced only after the start succeeded and the reader runs; commands sent earlier wait in
    // the input or the queue.
    sink.event("ready");
    simulator.run();
    simulator.stop();

    int exitCode = 0;
    // The flash is read after stop(), once the adaptors are unplugged. A failed write changes the
    // exit code to 1, but "bye" is still reported.
    if (!options.flashOutPath.empty() &&
        !writeFlashFile(options.flashOutPath, simulator.firstFlash())) {
        exitCode = fail("cannot write the flash to " + options.flashOutPath, 1);
    }
    sink.event("bye");
    // The stdin reader and the parent watch may still hold the queue: leave
    // without unwinding main's locals.
    std::exit(exitCode);
}
