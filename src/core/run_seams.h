#pragma once
// What an upgrade run needs from the world around it, one small seam per kind of
// wait or effect. The program puts the window, the device handle, Windows' boxes,
// the message queue and the file system behind them; the host tests put a scripted
// world that can let any Windows event in at any wait.
#include "geometry.h"
#include "port.h"
#include "run_model.h"
#include "support_log.h"
#include "upgrade_sequence.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qdx {

using ProgrammedPages = std::array<std::uint8_t, ProgrammedSize>;

enum class BoxKind {
    confirmation, // OK and Cancel, OK the default
    refusal,      // the run cannot start
    failure,      // the writing failed
    success,      // the writing succeeded
};

enum class BoxAnswer {
    none, // the box could not be shown, or a quit ended it
    ok,
    cancel,
};

// The boxes of a run. Each waits for the user; Windows lets messages in meanwhile.
class RunBoxes {
  public:
    virtual BoxAnswer show(BoxKind kind, const std::string& text) = 0;

  protected:
    ~RunBoxes() = default;
};

// The window's message queue, as the run's waits see it.
class RunPump {
  public:
    // Dispatches what was sent and posted, and repaints; never input, so that nothing
    // the user does can start a modal loop inside the run. True when a WM_QUIT was
    // among it: taken, not passed on, so that no box of the run is closed by it.
    virtual bool answerWaiting() = 0;
    // Sleeps until something arrives to answer, or `ms` have passed.
    virtual void sleep(unsigned ms) = 0;
    // Drops the mouse and keyboard input that waits: it was made before what it
    // would now reach.
    virtual void dropInput() = 0;

  protected:
    ~RunPump() = default;
};

class RunClock {
  public:
    virtual std::uint64_t nowMs() = 0;

  protected:
    ~RunClock() = default;
};

struct SiblingsClosed {
    std::vector<std::string> closed;    // titles whose windows all went
    std::vector<std::string> stillOpen; // titles with a window still there
};

// The adaptor's other applications.
class SiblingCloser {
  public:
    // Asks each to close and waits for it, through `wait(ms)`, within a limit.
    virtual SiblingsClosed closeAll(const std::function<void(unsigned ms)>& wait) = 0;

  protected:
    ~SiblingCloser() = default;
};

struct ImageWritten {
    bool written = false; // the file is this run's: wholly or partly written by it
    unsigned error = 0;   // the system's error where it was not
};

enum class DeleteTry {
    gone,  // deleted, or not there
    held,  // another program holds it: worth another try
    failed // it cannot be deleted now
};

// The temporary copy of the image.
class ImageFile {
  public:
    // Writes the image the program carries; when that fails, its own box says so.
    // `removePart` is called, before that box, when a part was written.
    virtual ImageWritten write(const std::function<void()>& removePart) = 0;
    // Opens the file for reading, refusing writers until close, and returns the
    // programmed pages only when they are whole and equal the image carried.
    virtual std::optional<ProgrammedPages> readVerified() = 0;
    virtual void close() = 0;
    virtual DeleteTry tryDelete() = 0;
    // Has Windows delete it at the next restart.
    virtual bool markForRestart() = 0;
    virtual bool exists() = 0;

  protected:
    ~ImageFile() = default;
};

// The adaptor as the window holds it.
class RunAdaptor {
  public:
    virtual bool isOpen() = 0;
    // The open handle as a port; valid until the next call that changes the handle.
    virtual AdaptorPort& port() = 0;
    // The system's error of the port's last call that failed.
    virtual unsigned lastError() = 0;
    // The handle is dead (a transfer given up, the device removed under the run).
    virtual void dropDead() = 0;
    // Windows takes the adaptor: the handle is closed and it is shown absent.
    virtual void letGo() = 0;
    // Looks for the adaptor anew and shows what is there.
    virtual void showConnectionState() = 0;
    // Reads the version on the same handle and shows it; false when that failed.
    virtual bool showVersion() = 0;
    virtual void showAbsent() = 0;

  protected:
    ~RunAdaptor() = default;
};

// The main window and the process around the run.
class RunWindow {
  public:
    virtual void enableUpgrade(bool enabled) = 0;
    virtual bool upgradeEnabled() = 0;
    virtual void focusUpgrade() = 0;
    // The window closes once the handler that runs has returned.
    virtual void close() = 0;
    // The window is asked to close once the run's handlers have returned.
    virtual void postClose() = 0;
    virtual void stageEntered(RunStage stage) = 0;
    // The phase text and the bar.
    virtual ProgressDisplay& display() = 0;
    // The session may not end, the machine may not sleep, the adaptor may not be
    // removed, while held.
    virtual void holdSessionEnd() = 0;
    virtual void releaseSessionEnd() = 0;
    // Ends the process at once, running no clean-up.
    [[noreturn]] virtual void endProcess(unsigned exitCode) = 0;

  protected:
    ~RunWindow() = default;
};

struct RunSeams {
    RunWindow& window;
    RunAdaptor& adaptor;
    RunBoxes& boxes;
    RunPump& pump;
    RunClock& clock;
    SiblingCloser& siblings;
    ImageFile& image;
    LogSink& log;
};

} // namespace qdx
