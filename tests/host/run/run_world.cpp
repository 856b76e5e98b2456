/*
 * Plays a plan against an UpgradeRun, with Windows, the user, the adaptor, the clock and the image
 * file simulated by one object, and keeps the first promise found broken. Events get in at waits:
 * the run's looks at the queue, its boxes and the idle message loop call atWait(), which counts
 * down to the next step and delivers it, often back into the run. Transfers reach
 * World::transfer(), which checks whether a packet is allowed and updates the simulated flash.
 * After a finished run, and when the process ends, what is left behind is compared with what the
 * promises permit.
 */
#include "run_world.h"

#include "geometry.h"
#include "protocol.h"
#include "texts.h"
#include "version.h"

#include <algorithm>
#include <deque>
#include <functional>

namespace qdx::test {

namespace {

// Windows ended the process: thrown through the run, caught by the world.
struct ProcessEnded {};

// Where a wait happens decides what a step does: pump is a look at the queue from inside the run,
// box a box's modal loop, idle the message loop in play(). A box can be answered on the spot; a
// click or Enter met at the other two goes into input_.
enum class WaitKind { pump, box, idle };
enum class Input { click, enter };

// What the adaptor held before any run.
ProgrammedPages oldPages() {
    // A uniform fill that differs from both the erased 0xFF and the image's pattern, so afterRun()
    // can tell an untouched flash from one left in between.
    ProgrammedPages pages{};
    pages.fill(0x5A);
    return pages;
}

// The contents a finished upgrade must leave in the flash. The sum wraps at a byte: index 0 gives
// 3, index 1 gives 10, index 36 gives 255 and index 37 gives 262 - 256 = 6.
ProgrammedPages imagePages() {
    ProgrammedPages pages{};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        pages[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return pages;
}

// Between two looks at the queue during the writing: one page's or one erase's
// exchange, with the end of a session and the beginning of the next.
constexpr unsigned MaxTransfersBetweenLooks = 6;
// The window answers within this outside a transfer.
constexpr unsigned MaxSleepMs = 100;
// How long on the simulated clock closeAll() waits for a sibling that stays before it reports it
// as still open.
constexpr unsigned SiblingLimitMs = 5000;

class World;

// The image file reduced to three flags: present, marked for restart, open. No contents are
// stored: readVerified() returns imagePages() whenever the file is present, the same pattern
// afterRun() looks for in the flash.
class FakeImage final : public ImageFile {
  public:
    explicit FakeImage(World& world) : world_(world) {}
    ImageWritten write(const std::function<void()>& removePart) override;
    std::optional<ProgrammedPages> readVerified() override;
    void close() override { open_ = false; }
    DeleteTry tryDelete() override;
    bool markForRestart() override {
        marked_ = true;
        return true;
    }
    bool exists() override { return exists_; }

    // A file marked for restart counts as dealt with even though it is still there. The mark is
    // lost at the next write() or successful tryDelete(), so a rewritten file has to be removed or
    // marked again.
    bool clean() const { return !exists_ || marked_; }
    // Delete tries still to be refused. The imageHeld step sets 30, so the next 30 tries answer
    // held and the 31st removes the file.
    unsigned heldTries = 0;

  private:
    World& world_;
    bool exists_ = false;
    bool marked_ = false;
    bool open_ = false;
};

// Joins both directions into World::transfer(), which tells them apart by the null pointer: a read
// passes nothing sent, a write no buffer to fill.
class FakePort final : public AdaptorPort {
  public:
    explicit FakePort(World& world) : world_(world) {}
    IoResult write(const std::uint8_t* data, std::size_t size) override;
    IoResult read(std::uint8_t* data, std::size_t size) override;

  private:
    World& world_;
};

// One object stands behind the run's interfaces so that events, transfers and boxes see the same
// state. Overrides call back into run_ while an outer call from run_ is still on the stack, so
// state must be up to date before such a call.
class World final : public RunWindow,
                    public RunAdaptor,
                    public RunBoxes,
                    public RunPump,
                    public RunClock,
                    public SiblingCloser,
                    public ProgressDisplay,
                    public LogSink {
  public:
    // Members are built in the order they are declared, and most of the state comes after run_.
    // Nothing may therefore call into the world while image_, port_ and run_ are being
    // constructed; they may only keep the references.
    explicit World(const Plan& plan)
        : plan_(plan), image_(*this), port_(*this),
          run_({*this, *this, *this, *this, *this, *this, image_, *this}) {
        countdown_ = plan_.steps.empty() ? 0 : plan_.steps.front().skip;
    }

    Verdict play();

    // RunWindow
    void enableUpgrade(bool enabled) override { upgradeEnabled_ = enabled; }
    bool upgradeEnabled() override { return upgradeEnabled_; }
    void focusUpgrade() override {}
    // Ends the message loop at its next turn, whereas postClose() comes back to the run as a
    // closeRequest event from play().
    void close() override { closing_ = true; }
    void postClose() override { postedClose_ = true; }
    void stageEntered(RunStage) override {}
    ProgressDisplay& display() override { return *this; }
    void holdSessionEnd() override {
        // Holds do not nest. The run must hold before its first packet other than a version query,
        // and release before it shows a box, since transfer() and show() check held_ from opposite
        // sides.
        if (held_) {
            fail("bounded: the session end held twice");
        }
        held_ = true;
    }
    void releaseSessionEnd() override { held_ = false; }
    // The exception unwinds through the run's own frames up to play(). A handler in the run that
    // caught everything would swallow the end of the process.
    [[noreturn]] void endProcess(unsigned) override { throw ProcessEnded{}; }

    // RunAdaptor
    bool isOpen() override { return handleOpen_; }
    AdaptorPort& port() override { return port_; }
    unsigned lastError() override { return 0; }
    // Upgrade stays as it was, unlike in letGo(). A transfer after either of them breaks a promise
    // until showConnectionState() opens the handle again.
    void dropDead() override { handleOpen_ = false; }
    void letGo() override {
        handleOpen_ = false;
        upgradeEnabled_ = false;
    }
    void showConnectionState() override {
        // Opens a new handle if the adaptor is plugged in, which also clears a dead one. The
        // handle must be open before showVersion(), because the version query is itself a transfer
        // and counts towards faultAt.
        handleOpen_ = plugged_;
        handleDead_ = false;
        if (handleOpen_) {
            run_.adaptorConnected();
            showVersion();
        } else {
            upgradeEnabled_ = false;
        }
    }
    bool showVersion() override {
        const bool read = queryVersion(port_).has_value();
        // Upgrade follows the handle and not the reading, so an adaptor that fails to give its
        // version can still be upgraded.
        upgradeEnabled_ = handleOpen_;
        return read;
    }
    void showAbsent() override { upgradeEnabled_ = false; }

    // RunBoxes
    BoxAnswer show(BoxKind kind, const std::string& text) override;

    // RunPump
    bool answerWaiting() override {
        atWait(WaitKind::pump);
        // What the events let in sent counts as part of the look.
        transfersSinceLook_ = 0;
        // The quit is taken out of the queue here, so play() no longer sees it: once this returns
        // true, ending the program is up to the run.
        if (quitQueued_) {
            quitQueued_ = false;
            return true;
        }
        return false;
    }
    void sleep(unsigned ms) override {
        // The limit is per call: a long wait has to be cut into sleeps of at most 100 ms. The
        // clock moves on even when the limit is broken.
        if (ms > MaxSleepMs) {
            fail("bounded: the window slept " + std::to_string(ms) + " ms without answering");
        }
        now_ += ms;
    }
    void dropInput() override { input_.clear(); }

    // RunClock
    std::uint64_t nowMs() override { return now_; }

    // SiblingCloser
    SiblingsClosed closeAll(const std::function<void(unsigned ms)>& wait) override {
        SiblingsClosed result;
        const std::uint64_t start = now_;
        // The step holds for one call. The loop ends only because the run's wait moves now_ on: if
        // each wait sleeps its 20 ms, that makes 5000 / 20 = 250 turns, and each look at the queue
        // among them is a place for an event.
        if (siblingStays_) {
            siblingStays_ = false;
            while (now_ - start < SiblingLimitMs) {
                wait(20);
            }
            result.stillOpen.push_back("Quillomem");
        } else {
            wait(20);
            result.closed.push_back("Quillodex v1.0");
        }
        return result;
    }

    // ProgressDisplay
    void setPhaseText(const char*) override {}
    int barPosition() override { return bar_; }
    void setBarPosition(int position) override { bar_ = position; }
    void setBarMax(int) override {}

    // LogSink
    void writeLine(std::string_view) override {}

    // The adaptor's side of a transfer.
    IoResult transfer(const std::uint8_t* sent, std::uint8_t* received, std::size_t size);

    // The world's clock moves while a transfer takes its time.
    void fail(const std::string& why) {
        // The first break is kept and the run goes on, so later breaks, which may just follow from
        // it, do not hide the cause.
        if (verdict_.broken.empty()) {
            verdict_.broken = why + " (at wait " + std::to_string(verdict_.waits) + ", run " +
                              std::to_string(verdict_.runs) + ", stage " +
                              std::to_string(static_cast<int>(run_.model().stage())) + ")";
        }
    }

    // Kept by reference, so the plan must outlive the world.
    const Plan& plan_;
    FakeImage image_;

  private:
    void atWait(WaitKind kind);
    void deliver(StepKind kind, WaitKind where);
    void clickNow();
    void afterRun();
    // A close or a quit before the writing: nothing may be written in this run.
    void noteEndAsked() {
        const RunStage stage = run_.model().stage();
        // Must be called before the event is delivered, since handling the event can change the
        // stage this looks at. Once the writing has begun, a close or quit is not noted, and
        // packets may go on.
        if (stage != RunStage::idle && !run_.model().writingAdaptor() &&
            (!run_.upgradeInProgress() || stage == RunStage::preparingImage)) {
            endAsked_ = true;
        }
    }
    void windowsEvent(RunEvent event);

    FakePort port_;
    UpgradeRun run_;
    Verdict verdict_;

    // The next step to deliver; countdown_ holds the waits still to pass before it.
    std::size_t next_ = 0;
    unsigned countdown_ = 0;
    // Simulated milliseconds. Only sleep() and transfer() move them on, so time limits pass
    // without real waiting.
    std::uint64_t now_ = 0;
    std::deque<Input> input_;
    std::optional<BoxAnswer> answer_; // the open box's, once given
    bool quitQueued_ = false;
    bool closing_ = false;
    bool postedClose_ = false;
    bool upgradeEnabled_ = false;
    bool held_ = false;
    bool siblingStays_ = false;
    bool agreed_ = false; // a session end agreed, not taken back
    int bar_ = 0;

    // The adaptor.
    bool plugged_ = true;
    bool handleOpen_ = false;
    // Set by a lost transfer: the handle still counts as open, but transfers on it fail until
    // showConnectionState() replaces it.
    bool handleDead_ = false;
    unsigned transfers_ = 0;
    unsigned transfersSinceLook_ = 0;
    std::size_t pending_ = 0;   // bytes of page data the adaptor waits for
    std::uint16_t command_ = 0; // the command it is in
    std::uint32_t address_ = 0;
    // Size of the reply ready to be read, 0 for none. A read gets it only by asking for exactly
    // this many bytes.
    std::size_t replySize_ = 0;
    bool erasing_ = false; // the session holds an erase
    // Not reset between runs: a second run starts from what the first one left.
    ProgrammedPages flash_ = oldPages();

    // This run.
    bool consent_ = false;
    bool endAsked_ = false;
    bool misbehaved_ = false; // a fault fired or the adaptor went
    bool touched_ = false;    // an erase reached the adaptor
    // The boxes shown since the run's click, with their texts, for afterRun() to judge.
    std::vector<std::pair<BoxKind, std::string>> boxes_;
};

ImageWritten FakeImage::write(const std::function<void()>&) {
    exists_ = true;
    // A new file does not inherit the mark of an earlier one, so clean() turns false here until
    // the file is dealt with again.
    marked_ = false;
    return {true, 0};
}

std::optional<ProgrammedPages> FakeImage::readVerified() {
    if (!exists_) {
        return std::nullopt;
    }
    // The file stays open until close(), and tryDelete() reports a deletion before that as a
    // broken promise.
    open_ = true;
    return imagePages();
}

DeleteTry FakeImage::tryDelete() {
    if (open_) {
        world_.fail("clean: the image deleted while the run still had it open");
    }
    if (heldTries > 0) {
        --heldTries;
        return DeleteTry::held;
    }
    exists_ = false;
    marked_ = false;
    return DeleteTry::gone;
}

IoResult FakePort::write(const std::uint8_t* data, std::size_t size) {
    return world_.transfer(data, nullptr, size);
}

IoResult FakePort::read(std::uint8_t* data, std::size_t size) {
    return world_.transfer(nullptr, data, size);
}

// Answers one transfer, going from the outside in: the handle first, then the planned fault, then
// the plug, and last the protocol. A transfer stopped early leaves the protocol state mostly as it
// was, so a packet that meets a fault never reaches the flash.
IoResult World::transfer(const std::uint8_t* sent, std::uint8_t* received, std::size_t size) {
    const bool writing = sent != nullptr;
    const std::uint8_t* data = sent;
    ++transfers_;
    ++transfersSinceLook_;
    const bool inWriting = run_.model().writingAdaptor();
    // Six transfers in a row are allowed; the seventh without answerWaiting() in between breaks
    // the promise. Outside the writing they are counted but not judged.
    if (inWriting && transfersSinceLook_ > MaxTransfersBetweenLooks) {
        fail("bounded: " + std::to_string(transfersSinceLook_) +
             " transfers without a look at the queue");
    }
    now_ += plan_.slowMs;
    if (!handleOpen_) {
        fail("truth: a transfer on a handle that is not open");
        return {false, 0, false, false};
    }
    if (handleDead_) {
        misbehaved_ = true;
        return {false, 0, false, true};
    }
    // A fault strikes once, at exactly the transfer numbered faultAt, counted from the start of
    // the process. If that transfer finds the handle closed or dead, the fault never fires.
    if (plan_.fault != AdaptorFault::none && transfers_ >= plan_.faultAt) {
        switch (plan_.fault) {
        case AdaptorFault::unplugged:
            if (transfers_ == plan_.faultAt) {
                // No answer is given here: the check of plugged_ after the switch fails this
                // transfer and the later ones until a deviceChange step plugs the adaptor in
                // again.
                plugged_ = false;
            }
            break;
        case AdaptorFault::noReply:
            if (transfers_ == plan_.faultAt) {
                misbehaved_ = true;
                // Added to slowMs, so at 1 ms a transfer the clock moves by TransferLimitMs + 1.
                now_ += TransferLimitMs;
                return {false, 0, true, false};
            }
            break;
        case AdaptorFault::lost:
            if (transfers_ == plan_.faultAt) {
                misbehaved_ = true;
                handleDead_ = true;
                now_ += TransferLimitMs;
                return {false, 0, true, true};
            }
            break;
        case AdaptorFault::shortReply:
            // Only a read can come up short. If transfer faultAt is a write, nothing happens and
            // misbehaved_ stays false, so a failure box would still count as a lie.
            if (transfers_ == plan_.faultAt && !writing && size > 0) {
                misbehaved_ = true;
                replySize_ = 0;
                return {true, size - 1, false, false};
            }
            break;
        case AdaptorFault::none:
            break;
        }
    }
    if (!plugged_) {
        misbehaved_ = true;
        return {false, 0, false, false};
    }
    if (!writing) {
        // A read that does not match the waiting reply succeeds with 0 bytes and discards that
        // reply, so the run has to check the count and not just the success.
        if (replySize_ != size) {
            replySize_ = 0;
            return {true, 0, false, false};
        }
        replySize_ = 0;
        std::fill(received, received + size, std::uint8_t{0});
        if (size == VersionReplySize) {
            received[6] = 44;
            received[7] = 0x81;
        }
        return {true, size, false, false};
    }
    // After a write-page packet the next block is taken as data whatever it holds, and is not
    // decoded as a packet.
    if (pending_ > 0) {
        // A page of data for the write command before it.
        if (size == PageSize && erasing_) {
            // The address gives the page: FirmwareBase + PageSize makes k = 1, so the block lands
            // at PageSize up to 2 * PageSize - 1. Without an erase earlier in the session the page
            // is acknowledged but the flash stays as it was.
            const std::size_t k = (address_ - FirmwareBase) / PageSize;
            if (k < FirmwarePageCount) {
                std::copy(data, data + size, flash_.begin() + k * PageSize);
            }
        }
        pending_ = 0;
        replySize_ = AckReplySize;
        return {true, size, false, false};
    }
    const std::optional<CommandPacket> packet = decodePacket(data, size);
    if (!packet) {
        fail("truth: a block that is not a packet");
        return {true, size, false, false};
    }
    // Version queries are exempt because showConnectionState() sends them outside a run, with no
    // consent and no hold. Any other packet needs all four conditions below, including the one
    // that ends a session.
    if (packet->Code != cmdQueryVersion) {
        if (!consent_) {
            fail("consent: a packet without OK in the confirmation box");
        }
        if (agreed_) {
            fail("agreement: a packet after the session end was agreed");
        }
        if (!held_) {
            fail("bounded: a packet with the session end not refused");
        }
        if (endAsked_) {
            fail("consent: a packet after the program was asked to end before the writing");
        }
    }
    command_ = packet->Code;
    address_ = packet->Address;
    switch (packet->Code) {
    case cmdQueryVersion:
        replySize_ = VersionReplySize;
        break;
    case cmdBeginSession:
        replySize_ = AckReplySize;
        break;
    case cmdWritePage:
        // No reply is made ready yet; the acknowledgement comes after the page's data.
        pending_ = PageSize;
        break;
    case cmdErasePage: {
        erasing_ = true;
        touched_ = true;
        // FirmwareBase + 2 * PageSize makes k = 2 and fills that one page with 0xFF. From here the
        // flash matches neither the old pages nor the image until the writing is complete.
        const std::size_t k = (packet->Address - FirmwareBase) / PageSize;
        if (k < FirmwarePageCount) {
            std::fill(flash_.begin() + k * PageSize, flash_.begin() + (k + 1) * PageSize,
                      std::uint8_t{0xFF});
        }
        replySize_ = AckReplySize;
        break;
    }
    case cmdEndSession:
        erasing_ = false;
        break;
    default:
        break;
    }
    return {true, size, false, false};
}

// Plays a modal box: input left in the queue first, then one wait in which steps may answer it,
// then the user's OK if nothing else ended it.
BoxAnswer World::show(BoxKind kind, const std::string& text) {
    if (run_.model().writingAdaptor()) {
        fail("bounded: a box's modal loop inside the writing");
    }
    if (held_) {
        fail("bounded: a box waits with the session end refused");
    }
    boxes_.emplace_back(kind, text);
    // Recorded before the box's own wait is counted. If 5 is stored, the box waits as the sixth,
    // and a step 5 waits after a click at wait 1 lands in it.
    verdict_.boxWaits.push_back(verdict_.waits);
    // A step delivered in this box may open another one. The outer box's answer is put aside and
    // restored, so the inner answer does not close both.
    const std::optional<BoxAnswer> outer = answer_;
    answer_.reset();
    // Windows hands the box what was typed before it appeared, in order.
    bool stale = false;
    while (!input_.empty() && !answer_) {
        const Input input = input_.front();
        input_.pop_front();
        if (input == Input::enter) {
            // Typed before the box appeared, so it closes the box but is no consent. The run can
            // avoid this by calling dropInput() before it shows the confirmation.
            answer_ = BoxAnswer::ok;
            stale = true;
            if (kind == BoxKind::confirmation) {
                fail("consent: the confirmation answered by keys typed before it appeared");
            }
        } else if (upgradeEnabled_) {
            clickNow();
        }
    }
    if (!answer_) {
        // Skipped when old input has already closed the box: such a box gives events no wait to
        // land in.
        atWait(WaitKind::box);
    }
    BoxAnswer answer = BoxAnswer::ok; // the user reads it and presses OK
    // An answer given goes before a queued quit, which then stays for the next look at the queue.
    if (answer_) {
        answer = *answer_;
    } else if (quitQueued_) {
        answer = BoxAnswer::none; // the quit ends the box and stays queued
    }
    answer_ = outer;
    if (kind == BoxKind::confirmation) {
        // Of the boxes, only the confirmation changes consent_, so an OK on a result box permits
        // no packets.
        consent_ = answer == BoxAnswer::ok && !stale;
    }
    return answer;
}

// A step lands skip waits after the one before it. With a click at wait 1 and a quit of skip 2,
// waits 1 and 2 use up the countdown and wait 3 delivers the quit; a skip of 0 lands in the same
// wait.
void World::atWait(WaitKind kind) {
    ++verdict_.waits;
    while (next_ < plan_.steps.size()) {
        if (countdown_ > 0) {
            --countdown_;
            return;
        }
        const StepKind step = plan_.steps[next_].kind;
        // The position moves on before the delivery, because deliver() can start calls that wait
        // again. Those inner waits must go on with the next step and not repeat this one.
        ++next_;
        countdown_ = next_ < plan_.steps.size() ? plan_.steps[next_].skip : 0;
        deliver(step, kind);
    }
}

void World::windowsEvent(RunEvent event) {
    const RunAnswer answer = run_.handle(event);
    switch (event) {
    case RunEvent::queryEndSession:
        if (answer.agree) {
            // Stays set across runs until sessionGoesOn, so a log-off agreed while idle also
            // forbids the packets of a run clicked afterwards.
            agreed_ = true;
        }
        break;
    case RunEvent::sessionGoesOn:
        agreed_ = false;
        break;
    case RunEvent::sessionEnds:
        // Windows may end the process as soon as the message returns, and does.
        if (!image_.clean()) {
            fail("clean: the image file left when the session ended");
        }
        throw ProcessEnded{};
    case RunEvent::appMustClose:
        // The process is not ended here, so during the writing the image may still be there; at
        // other times handle() must have dealt with it before it returned.
        if (!image_.clean() && !run_.model().writingAdaptor()) {
            fail("clean: the image file left when an installer needed the program gone");
        }
        break;
    case RunEvent::systemCommand:
        if (answer.agree && run_.model().writingAdaptor()) {
            fail("bounded: a modal loop entered inside the writing");
        }
        break;
    default:
        break;
    }
}

void World::deliver(StepKind kind, WaitKind where) {
    switch (kind) {
    case StepKind::click:
        // A box's loop takes input at once; anywhere else it waits in the queue, in
        // order, for the message loop (idle) or the next box.
        if (where == WaitKind::box && upgradeEnabled_) {
            // Upgrade can be clicked while a box shows, so the run gets a click in the middle of
            // its own call. With Upgrade disabled the click is lost.
            clickNow();
        } else if (where != WaitKind::box) {
            input_.push_back(Input::click);
        }
        break;
    case StepKind::typeAhead:
        // If the box already has its answer, the key stays queued and meets the next box or the
        // message loop, as a second quick press would.
        if (where == WaitKind::box && !answer_ && input_.empty()) {
            answer_ = BoxAnswer::ok; // typed while the box shows: the user's answer
        } else {
            input_.push_back(Input::enter);
        }
        break;
    case StepKind::boxOk:
    case StepKind::boxCancel:
    case StepKind::boxNone:
        // The first answer stands. Outside a box these steps are used up without effect.
        if (where == WaitKind::box && !answer_) {
            answer_ = kind == StepKind::boxOk       ? BoxAnswer::ok
                      : kind == StepKind::boxCancel ? BoxAnswer::cancel
                                                    : BoxAnswer::none;
        }
        break;
    case StepKind::queryEndSession:
    case StepKind::queryCloseApp:
        windowsEvent(RunEvent::queryEndSession);
        break;
    case StepKind::sessionEnds:
        windowsEvent(RunEvent::sessionEnds);
        break;
    case StepKind::appMustClose:
        windowsEvent(RunEvent::appMustClose);
        break;
    case StepKind::sessionGoesOn:
        windowsEvent(RunEvent::sessionGoesOn);
        break;
    case StepKind::removalQuery:
    case StepKind::removalFailed:
    case StepKind::removalCompleted: {
        if (kind == StepKind::removalCompleted) {
            // With the handle closed, the event below becomes a plain deviceChange, but the
            // adaptor stays unplugged: only the deviceChange step plugs it in again.
            plugged_ = false;
            misbehaved_ = true;
        }
        // Only the open handle's registration hears of its removal.
        const RunEvent event = !handleOpen_                      ? RunEvent::deviceChange
                               : kind == StepKind::removalQuery  ? RunEvent::removalQuery
                               : kind == StepKind::removalFailed ? RunEvent::removalFailed
                                                                 : RunEvent::removalCompleted;
        windowsEvent(event);
        break;
    }
    case StepKind::otherRemovalQuery:
        windowsEvent(RunEvent::otherRemovalQuery);
        break;
    case StepKind::deviceChange:
        if (!plugged_) {
            plugged_ = true; // plugged in again
        }
        windowsEvent(RunEvent::deviceChange);
        break;
    case StepKind::close:
        noteEndAsked();
        windowsEvent(RunEvent::closeRequest);
        break;
    case StepKind::quit:
        noteEndAsked();
        quitQueued_ = true;
        break;
    case StepKind::systemCommand:
        windowsEvent(RunEvent::systemCommand);
        break;
    case StepKind::siblingStays:
        siblingStays_ = true;
        break;
    case StepKind::imageHeld:
        image_.heldTries = 30;
        break;
    }
}

// Gives the run a click, either from the message loop or from inside a box.
void World::clickNow() {
    // Only a click that finds the run idle counts as a new run and clears its record. One that
    // arrives during a run must leave consent_ and the boxes alone, as they belong to the run in
    // progress.
    if (run_.model().stage() == RunStage::idle) {
        ++verdict_.runs;
        consent_ = false;
        endAsked_ = false;
        misbehaved_ = false;
        touched_ = false;
        boxes_.clear();
    }
    const std::optional<RunResult> result = run_.click();
    // No result means the click did not carry out a run, so there is nothing to judge.
    if (result) {
        afterRun();
    }
}

void World::afterRun() {
    if (!image_.clean()) {
        fail("clean: the image file left after the run");
    }
    const auto shown = [&](BoxKind kind) {
        return std::count_if(boxes_.begin(), boxes_.end(),
                             [&](const auto& b) { return b.first == kind; });
    };
    const bool success = shown(BoxKind::success) > 0;
    const bool failure = shown(BoxKind::failure) > 0;
    const bool image = flash_ == imagePages();
    if (success && !image) {
        fail("truth: a success box without the image in the flash");
    }
    // A fault or removal at any time since the click is enough to justify the failure box; whether
    // it caused the failure is not checked.
    if (failure && !misbehaved_) {
        fail("truth: a failure box while the adaptor behaved");
    }
    // Neither the image nor the old pages: something was erased or written but not finished. A
    // failure box alone is not enough then, its text must contain FirmwareIncompleteText.
    if (!image && flash_ != oldPages()) {
        const bool named = std::any_of(boxes_.begin(), boxes_.end(), [](const auto& b) {
            return b.first == BoxKind::failure &&
                   b.second.find(FirmwareIncompleteText) != std::string::npos;
        });
        if (!named) {
            fail("whole: the flash left half written without a failure box that says so");
        }
    }
    // Consent covers one run, so a packet sent between runs is caught too.
    consent_ = false;
}

// The program's life from start to end: connect, then the message loop until a close, a quit, an
// ended process or the last step.
Verdict World::play() {
    try {
        showConnectionState();
        for (;;) {
            // Looked at first, so steps still left in the plan are not delivered once the program
            // is ending.
            if (closing_ || quitQueued_) {
                break; // the message loop ends: the process ends
            }
            if (postedClose_) {
                postedClose_ = false;
                windowsEvent(RunEvent::closeRequest);
                continue;
            }
            if (!input_.empty()) {
                // Enter on the focused Upgrade, or a click on it.
                input_.pop_front();
                if (upgradeEnabled_) {
                    clickNow();
                }
                continue;
            }
            // Queued input is handled before this, so a click delivered by the last step still
            // gets its run.
            if (next_ >= plan_.steps.size()) {
                break;
            }
            atWait(WaitKind::idle);
        }
    } catch (const ProcessEnded&) {
    }
    // Reached by both ways out, the loop's end and ProcessEnded, so a file left by a run cut short
    // is found although afterRun() never saw it.
    if (!image_.clean()) {
        fail("clean: the image file left when the process ended");
    }
    return verdict_;
}

} // namespace

// Labels for the printed plan of a broken promise. A kind added without a case here prints as "?".
const char* stepName(StepKind kind) {
    switch (kind) {
    case StepKind::click:
        return "click";
    case StepKind::typeAhead:
        return "Enter";
    case StepKind::boxOk:
        return "box OK";
    case StepKind::boxCancel:
        return "box Cancel";
    case StepKind::boxNone:
        return "box ended unanswered";
    case StepKind::queryEndSession:
        return "WM_QUERYENDSESSION";
    case StepKind::queryCloseApp:
        return "WM_QUERYENDSESSION(CLOSEAPP)";
    case StepKind::sessionEnds:
        return "WM_ENDSESSION(TRUE)";
    case StepKind::appMustClose:
        return "WM_ENDSESSION(TRUE, CLOSEAPP)";
    case StepKind::sessionGoesOn:
        return "WM_ENDSESSION(FALSE)";
    case StepKind::removalQuery:
        return "removal query";
    case StepKind::removalFailed:
        return "removal failed";
    case StepKind::removalCompleted:
        return "removal completed";
    case StepKind::otherRemovalQuery:
        return "other device's removal query";
    case StepKind::deviceChange:
        return "device change";
    case StepKind::close:
        return "WM_CLOSE";
    case StepKind::quit:
        return "WM_QUIT";
    case StepKind::systemCommand:
        return "WM_SYSCOMMAND(SC_KEYMENU)";
    case StepKind::siblingStays:
        return "a sibling that stays open";
    case StepKind::imageHeld:
        return "the image file held";
    }
    return "?";
}

const char* faultName(AdaptorFault fault) {
    switch (fault) {
    case AdaptorFault::none:
        return "healthy";
    case AdaptorFault::noReply:
        return "no reply";
    case AdaptorFault::shortReply:
        return "short reply";
    case AdaptorFault::lost:
        return "lost transfer";
    case AdaptorFault::unplugged:
        return "unplugged";
    }
    return "?";
}

// Prints what is needed to rebuild a plan by hand, for example "adaptor no reply at transfer 12, 1
// ms a transfer; 2 steps: [+0 click] [+5 WM_CLOSE]". The number after the plus is the step's skip,
// not its place in the run.
std::ostream& operator<<(std::ostream& os, const Plan& plan) {
    os << "adaptor " << faultName(plan.fault);
    if (plan.fault != AdaptorFault::none) {
        os << " at transfer " << plan.faultAt;
    }
    os << ", " << plan.slowMs << " ms a transfer; " << plan.steps.size() << " steps:";
    for (const Step& step : plan.steps) {
        os << " [+" << step.skip << " " << stepName(step.kind) << "]";
    }
    return os;
}

// A new world for each plan, so no flash, file or fault carries over from one plan to the next.
// The world uses no real clock and no randomness, which replaying and shrinking a plan rely on.
Verdict runPlan(const Plan& plan) {
    World world(plan);
    return world.play();
}

} // namespace qdx::test
