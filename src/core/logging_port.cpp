/*
 * Forwards each transfer to the inner port and works out the log from the traffic itself. A write
 * that decodes as a known command updates the session, pass and page state before it is sent; the
 * results then feed the byte and page counts. A session starts as a test, turns into the erase
 * pass at an erase command, and into the programming pass at the first write command after that.
 * The caller gets the inner port's results unchanged.
 */
#include "logging_port.h"

#include "geometry.h"
#include "protocol.h"
#include "texts.h"
#include "upgrade_sequence.h"

#include <optional>
#include <utility>

namespace qdx {
namespace {

// Gives -1 for an address below the base, off a page boundary or past the last programmed page:
// 0xE200 is page 1, while 0xFA00 would be page 13 and gives -1.
int pageAt(std::uint32_t address) {
    if (address < FirmwareBase || (address - FirmwareBase) % PageSize != 0) {
        return -1;
    }
    const std::size_t page = (address - FirmwareBase) / PageSize;
    return page < FirmwarePageCount ? static_cast<int>(page) : -1;
}

} // namespace

LoggingPort::LoggingPort(AdaptorPort& inner, LogSink& log, std::function<unsigned()> lastError)
    : inner_(inner), log_(log), lastError_(std::move(lastError)) {}

IoResult LoggingPort::write(const std::uint8_t* data, std::size_t size) {
    const std::optional<CommandPacket> packet =
        size == PacketSize ? decodePacket(data, size) : std::nullopt;
    // Other writes leave command_ and page_ alone, so a failure in them is still tied to the last
    // command.
    if (packet && isKnownCommand(packet->Code)) {
        sawCommand(packet->Code, packet->Address);
    }
    const IoResult io = inner_.write(data, size);
    // Counted before the completeness check, so a partial transfer's bytes reach the totals.
    passBytes_ += io.moved;
    sessionBytes_ += io.moved;
    if (!io.complete(size)) {
        logFailure(true, size, io);
        return io;
    }
    // Waits for the full write, so the totals include the closing command.
    if (packet && packet->Code == cmdEndSession) {
        endPass("ends");
    }
    return io;
}

IoResult LoggingPort::read(std::uint8_t* data, std::size_t size) {
    const IoResult io = inner_.read(data, size);
    passBytes_ += io.moved;
    sessionBytes_ += io.moved;
    if (!io.complete(size)) {
        logFailure(false, size, io);
    } else if (command_ == cmdErasePage || command_ == cmdWritePage) {
        ++pages_; // a page counts once the adaptor has acknowledged it
    }
    return io;
}

void LoggingPort::sawCommand(std::uint16_t code, std::uint32_t address) {
    command_ = code;
    page_ = (code == cmdWritePage || code == cmdErasePage) ? pageAt(address) : -1;
    if (code == cmdBeginSession) {
        ++session_;
        sessionBytes_ = 0;
        pass_ = Pass::test;
        pages_ = 0;
        passBytes_ = 0;
        log_.writeLine("session " + std::to_string(session_) + " begins");
    } else if (code == cmdErasePage && pass_ == Pass::test) {
        // The session that erases is the upgrade's own, not a test.
        pass_ = Pass::erase;
        log_.writeLine("erase pass begins in session " + std::to_string(session_));
    } else if (code == cmdWritePage && pass_ == Pass::erase) {
        // Logged before the counters are cleared; this write command's own bytes are added later
        // and count towards programming.
        endPass("ends");
        pass_ = Pass::program;
        pages_ = 0;
        passBytes_ = 0;
        log_.writeLine("programming pass begins in session " + std::to_string(session_));
    }
}

void LoggingPort::endPass(const char* how) {
    std::string line;
    switch (pass_) {
    case Pass::none:
        return;
    case Pass::test:
        line = "test session " + std::to_string(session_) + " " + how + ": " +
               std::to_string(pages_) + " pages written";
        break;
    case Pass::erase:
        line = std::string("erase pass ") + how + ": " + std::to_string(pages_) + " pages erased";
        break;
    case Pass::program:
        line = std::string("programming pass ") + how + ": " + std::to_string(pages_) +
               " pages written";
        break;
    }
    log_.writeLine(line + ", " + std::to_string(passBytes_) + " bytes moved");
    // The erase pass prints no session total, because programming goes on in the same session.
    if (pass_ == Pass::program || pass_ == Pass::test) {
        log_.writeLine("session " + std::to_string(session_) + " " + how + ", " +
                       std::to_string(sessionBytes_) + " bytes moved");
    }
    passBytes_ = 0;
}

std::string LoggingPort::what(bool writing, std::size_t size) const {
    std::string text;
    if (writing && size == PageSize) {
        text = "the page data";
    } else {
        text = writing ? "the " : "the reply to ";
        text += commandName(command_);
        text += writing ? " command" : "";
    }
    if (page_ >= 0) {
        text += ", " + pageText(page_);
    }
    return text;
}

void LoggingPort::logFailure(bool writing, std::size_t size, const IoResult& io) {
    // Read first, before building the text can disturb the system's last error.
    const unsigned error = lastError_ ? lastError_() : 0;
    std::string line = writing ? "write failed: " : "read failed: ";
    line += what(writing, size);
    line += ": " + std::to_string(io.moved) + " of " + std::to_string(size) + " bytes";
    if (io.timedOut) {
        line += ", " + transferLimitText();
    }
    if (!io.ok) {
        line += ", error " + std::to_string(error);
    }
    if (io.lost) {
        line += ", the driver kept the transfer";
    }
    log_.writeLine(line);
    endPass("stopped");
}

} // namespace qdx
