/*
 * Puts a simulated adaptor on a named pipe and serves the hosts that open it. plug() starts
 * listener threads, then publishes the link and the interface. Each listener waits for a host,
 * starts its own replacement, and then alternates readBlock() and exchange() until the connection
 * ends. exchange() feeds the shared engine under engineLock_, so blocks from different connections
 * are handled one at a time. unplug() sets stop_, which wakes the pipe waits, and joins the
 * threads. plugged_ has no lock, so calls to plug() and unplug() must not overlap.
 */
#include "simulated_adaptor.h"

#include "device_registry.h"
#include "nt_symlink.h"

#include <string_view>

namespace qdx::sim {

namespace {

// Free instances kept listening, so a host that closes and at once reopens never
// finds every instance taken.
constexpr int FreeInstances = 2;
constexpr DWORD PipeBufferSize = 4096;
constexpr DWORD ReadChunk = 1024;

// The process id keeps simulators that run side by side apart, the index the adaptors of one
// process: process 1234, index 0 gives qdxsim-1234-0.
std::string pipeName(int index) {
    return "qdxsim-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(index);
}

// Widens char by char without decoding, so it is meant for ASCII names only.
std::wstring widen(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// Must be called right after the failing call, before another one changes the thread's last error.
std::string lastError(const char* what) {
    return std::string(what) + " failed with " + std::to_string(GetLastError());
}

// Message mode keeps the bounds of each host write, which readBlock() relies on. Overlapped mode
// lets waitFor() give up a pending operation when stop_ is set. The handle is empty on failure.
win::unique_hfile createInstance(const std::string& name, DWORD maxInstances) {
    const std::string path = "\\\\.\\pipe\\" + name;
    return win::unique_hfile(
        CreateNamedPipeA(path.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                         PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, maxInstances,
                         PipeBufferSize, PipeBufferSize, 0, nullptr));
}

} // namespace

// Hosts see nothing until plug(). A failure to create stop_ is also reported there, since the
// constructor returns no error.
SimulatedAdaptor::SimulatedAdaptor(const AdaptorSettings& settings, EventSink& sink,
                                   std::function<void(int)> requestUnplug)
    : index_(settings.index), busy_(settings.busy), replyDelayMs_(settings.replyDelayMs),
      pipeName_(pipeName(settings.index)), sink_(sink), requestUnplug_(std::move(requestUnplug)),
      engine_(settings.engine, settings.initialFlash),
      stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {}

// The threads use this object's members, so they have to be joined before those are destroyed.
SimulatedAdaptor::~SimulatedAdaptor() {
    unplug();
}

// The lock makes this a state between two host writes, not one in the middle of a write.
FlashBytes SimulatedAdaptor::flash() {
    const std::lock_guard<std::mutex> guard(engineLock_);
    return engine_.flash().bytes();
}

std::string SimulatedAdaptor::plug() {
    if (plugged_) {
        return {};
    }
    if (!stop_) {
        return "CreateEvent for the adaptor failed";
    }
    // The last unplug() left this manual-reset event set; new listeners would stop at once if it
    // stayed so.
    ResetEvent(stop_.get());
    {
        const std::lock_guard<std::mutex> guard(threadsLock_);
        stopping_ = false;
    }
    // Set before the steps that can fail: the cleanup below goes through unplug(), which does
    // nothing while this is false.
    plugged_ = true;
    // Pipe first, then the link onto it, then the interface that leads to the link.
    std::string error;
    if (busy_) {
        error = holdTheOnlyInstance();
    } else {
        for (int i = 0; i < FreeInstances && error.empty(); ++i) {
            error = startListener();
        }
    }
    if (error.empty()) {
        auto link = createDosDeviceLink(widen(interfaceLinkName(index_)),
                                        L"\\Device\\NamedPipe\\" + widen(pipeName_));
        error = link.error;
        link_ = std::move(link.link);
    }
    if (error.empty()) {
        error = registerInterface(index_);
    }
    // Undoes whatever steps were done. unplug() therefore also runs when the interface was not
    // registered or no listener was started.
    if (!error.empty()) {
        unplug();
    }
    return error;
}

void SimulatedAdaptor::unplug() {
    if (!plugged_) {
        return;
    }
    // The way in is removed first, so that hosts stop finding the adaptor before the open
    // connections are ended.
    unregisterInterface(index_);
    link_.reset();
    {
        // startListener() tests stopping_ under the same lock: a new thread is either in threads_
        // already or is not started.
        const std::lock_guard<std::mutex> guard(threadsLock_);
        stopping_ = true;
    }
    SetEvent(stop_.get());
    // Connection threads start no threads once stopping_ is set, so this ends.
    for (;;) {
        // The threads are swapped out and joined without the lock. A listener may be waiting for
        // threadsLock_ in startListener(), and joining it with the lock held would deadlock.
        std::vector<std::thread> threads;
        {
            const std::lock_guard<std::mutex> guard(threadsLock_);
            threads.swap(threads_);
        }
        if (threads.empty()) {
            break;
        }
        for (auto& thread : threads) {
            thread.join();
        }
    }
    busyClient_.reset();
    busyServer_.reset();
    {
        const std::lock_guard<std::mutex> guard(engineLock_);
        engine_.powerOff();
    }
    plugged_ = false;
}

// Creates the pipe with a limit of one instance and takes that instance with a client of its own,
// so a host that opens the path finds the pipe busy. No thread serves it.
std::string SimulatedAdaptor::holdTheOnlyInstance() {
    busyServer_ = createInstance(pipeName_, 1);
    if (!busyServer_) {
        return lastError("CreateNamedPipe");
    }
    const std::string path = "\\\\.\\pipe\\" + pipeName_;
    busyClient_.reset(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, 0, nullptr));
    if (!busyClient_) {
        return lastError("opening the busy pipe");
    }
    return {};
}

// The instance is created here and not in the thread, so it exists on return and plug() learns of
// a failure. While stopping, the new instance is just closed again and that counts as success. A
// finished thread stays in threads_ until unplug() joins it.
std::string SimulatedAdaptor::startListener() {
    auto pipe = createInstance(pipeName_, PIPE_UNLIMITED_INSTANCES);
    if (!pipe) {
        return lastError("CreateNamedPipe");
    }
    const std::lock_guard<std::mutex> guard(threadsLock_);
    if (stopping_) {
        return {};
    }
    threads_.emplace_back([this, p = std::move(pipe)]() mutable { listen(std::move(p)); });
    return {};
}

// True once the operation has completed, false when unplugged. If both events are set the lower
// index wins, so a completed operation still counts. CancelIo() reaches only the calling thread's
// own operations, so this must run on the thread that started the I/O.
bool SimulatedAdaptor::waitFor(HANDLE pipe, OVERLAPPED& io) {
    const HANDLE events[] = {io.hEvent, stop_.get()};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0) {
        return true;
    }
    // Unplugged: the operation must end before its buffer and event go.
    CancelIo(pipe);
    DWORD ignored = 0;
    GetOverlappedResult(pipe, &io, &ignored, TRUE);
    return false;
}

// Runs as the body of a listener thread and owns its instance. ERROR_PIPE_CONNECTED means a host
// connected between the creation of the instance and ConnectNamedPipe(), which is a normal
// connection.
void SimulatedAdaptor::listen(win::unique_hfile pipe) {
    win::unique_handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        return;
    }
    OVERLAPPED io{};
    io.hEvent = done.get();
    if (!ConnectNamedPipe(pipe.get(), &io)) {
        const DWORD error = GetLastError();
        if (error == ERROR_IO_PENDING) {
            DWORD ignored = 0;
            if (!waitFor(pipe.get(), io) ||
                !GetOverlappedResult(pipe.get(), &io, &ignored, FALSE)) {
                return;
            }
        } else if (error != ERROR_PIPE_CONNECTED && error != ERROR_NO_DATA) {
            // ERROR_NO_DATA: a host opened and closed this instance before we
            // listened. It still counts as a connection, and the instance is
            // still taken until it is disconnected.
            return;
        }
    }
    // This instance is taken: another one takes its place before anything else.
    startListener();
    serve(pipe.get());
    DisconnectNamedPipe(pipe.get());
}

// The number from connectionOpened() ties the closing event to its opening one.
void SimulatedAdaptor::serve(HANDLE pipe) {
    const unsigned number = sink_.connectionOpened();
    std::vector<std::uint8_t> block;
    while (readBlock(pipe, block) && exchange(pipe, block)) {
    }
    sink_.connectionClosed(number);
}

// Reads one whole message in chunks. With 1500 bytes the first read fills 1024 and reports
// ERROR_MORE_DATA, the second gets 476, and the block is cut to 1500. After false the content of
// `block` is not meaningful.
bool SimulatedAdaptor::readBlock(HANDLE pipe, std::vector<std::uint8_t>& block) {
    win::unique_handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        return false;
    }
    block.clear();
    for (;;) {
        const std::size_t have = block.size();
        // This may move the buffer, which is allowed only because the previous read has completed
        // by now.
        block.resize(have + ReadChunk);
        OVERLAPPED io{};
        io.hEvent = done.get();
        ResetEvent(done.get());
        DWORD got = 0;
        BOOL ok = ReadFile(pipe, block.data() + have, ReadChunk, &got, &io);
        DWORD error = ok ? ERROR_SUCCESS : GetLastError();
        if (!ok && error == ERROR_IO_PENDING) {
            if (!waitFor(pipe, io)) {
                return false;
            }
            ok = GetOverlappedResult(pipe, &io, &got, FALSE);
            error = ok ? ERROR_SUCCESS : GetLastError();
        }
        if (ok) {
            block.resize(have + got);
            return true;
        }
        if (error != ERROR_MORE_DATA) {
            return false; // the host closed its handle
        }
        // The chunk is full and the message goes on: one host write is one block,
        // however long.
    }
}

bool SimulatedAdaptor::exchange(HANDLE pipe, const std::vector<std::uint8_t>& block) {
    Response response;
    {
        // Both locks are held across the engine call and its log lines, so the log has the order
        // in which the engine handled the blocks. Code that needs both must take engineLock_
        // first.
        const std::lock_guard<std::mutex> engineGuard(engineLock_);
        const auto logGuard = sink_.hold();
        sink_.logHostWrite(block);
        response = engine_.onHostWrite(block);
        if (response.rejection) {
            sink_.logReject(response.rejection->text);
        }
        if (response.fault) {
            sink_.eventLocked("fault " + std::string(faultModeName(response.fault->mode)) +
                              " at packet " + std::to_string(response.fault->packet));
        }
        if (!response.reply.empty()) {
            // Logged before it is written: the host's next write cannot come first.
            sink_.logReply(response.reply);
        }
    }
    // The delay and the write happen after the locks are released, so a slow host does not hold up
    // other connections.
    if (!response.reply.empty()) {
        // Waiting on stop_ serves as a sleep that an unplug can cut short; a timeout is the normal
        // case.
        if (replyDelayMs_ > 0 && WaitForSingleObject(stop_.get(), replyDelayMs_) == WAIT_OBJECT_0) {
            return false;
        }
        if (!writeReply(pipe, response.reply)) {
            return false;
        }
    }
    // Runs after the reply has been written, or straight away when there is none.
    switch (response.after) {
    case AfterReply::CloseConnection:
        return false;
    case AfterReply::Unplug:
        requestUnplug_(index_);
        return true; // the unplug closes this connection
    case AfterReply::Continue:
        break;
    }
    return true;
}

// A write may stay pending until the host reads. `reply` and `io` must outlive it, which holds
// because waitFor() returns only once the operation has ended.
bool SimulatedAdaptor::writeReply(HANDLE pipe, const std::vector<std::uint8_t>& reply) {
    win::unique_handle done(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!done) {
        return false;
    }
    OVERLAPPED io{};
    io.hEvent = done.get();
    DWORD written = 0;
    if (WriteFile(pipe, reply.data(), static_cast<DWORD>(reply.size()), &written, &io)) {
        return true;
    }
    if (GetLastError() != ERROR_IO_PENDING || !waitFor(pipe, io)) {
        return false;
    }
    return GetOverlappedResult(pipe, &io, &written, FALSE) != 0;
}

} // namespace qdx::sim
