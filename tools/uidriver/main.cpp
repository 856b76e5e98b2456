// uidriver: the UI driver's operations from a shell. Prints key=value lines (UTF-8)
// and exits 0 on success, 1 on failure, 2 on a usage error. See README.md.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "form1_ids.h"
#include "uidrive.h"
#include "unique_any.h"

namespace ud = qdx::uidrive;
namespace win = qdx::win;

namespace {

using Options = std::map<std::wstring, std::wstring>;
using Clock = std::chrono::steady_clock;

// Options that take no value.
const std::vector<std::wstring> kFlags{L"program"};

// The upgrade program's controls by what they are, for --id.
const std::map<std::wstring, int> kProgramControls{
    {L"version", qdx::form1::Label14Id}, // the adaptor's hardware version
    {L"phase", qdx::form1::Label5Id},    // the run's phase, beside the progress bar
    {L"upgrade", qdx::form1::BitBtn3Id},
    {L"progress", qdx::form1::ProgressBar1Id},
};

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Values keep to one line: backslash, CR and LF are escaped.
std::string escaped(const std::wstring& value) {
    // Working on UTF-8 bytes is enough: the bytes of a multibyte character are all 0x80 or above
    // and cannot match these ASCII cases.
    std::string out;
    for (char c : ud::toUtf8(value)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Writes the value as it is. Only the wide overload escapes, so text with line breaks has to go
// through that one.
void put(const std::string& key, const std::string& value) {
    std::string line = key + "=" + value + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
}
void put(const std::string& key, const std::wstring& value) {
    put(key, escaped(value));
}
// A bare string literal would pick this overload, because pointer to bool beats the conversion to
// std::string; callers wrap such values in std::string. A plain int is ambiguous between this and
// long long, hence the casts at the calls.
void put(const std::string& key, bool value) {
    put(key, std::string(value ? "1" : "0"));
}
void put(const std::string& key, long long value) {
    put(key, std::to_string(value));
}

// The 0x form can be passed back as --window, --box or --except, as number() accepts that prefix.
// A null handle prints 0x0.
std::string hexHandle(HWND hwnd) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(hwnd)));
    return buffer;
}

// The reason goes to stdout as an error= line like other results. Returning kFailed lets a command
// end with `return fail(...)`.
int fail(const std::string& why) {
    put("error", why);
    return kFailed;
}

// Base 0 takes the base from the prefix: 0x1F is 31, 010 is 8. The whole text must be a number, so
// 12a and an empty text give nullopt. A value out of range is clamped to the limits of long long.
std::optional<long long> number(const std::wstring& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    wchar_t* end = nullptr;
    const long long value = std::wcstoll(text.c_str(), &end, 0);
    if (*end != L'\0') {
        return std::nullopt;
    }
    return value;
}

// A missing option and one that is not a number look the same to the caller, so --timeout abc acts
// like no --timeout.
std::optional<long long> numberOption(const Options& options, const wchar_t* name) {
    const auto it = options.find(name);
    return it == options.end() ? std::nullopt : number(it->second);
}

ud::milliseconds timeoutOf(const Options& options) {
    return ud::milliseconds(numberOption(options, L"timeout").value_or(0));
}

// What is left of --timeout counted from `start`.
ud::milliseconds leftOf(const Options& options, Clock::time_point start) {
    // With --timeout 5000 and 1200 ms gone this is 3800 ms; once the time is used up it is 0, not
    // negative.
    const auto left =
        std::chrono::duration_cast<ud::milliseconds>(start + timeoutOf(options) - Clock::now());
    return left.count() > 0 ? left : ud::milliseconds(0);
}

// Whether the window is gone within --wait MS; true when there is no --wait.
bool goneWithin(HWND hwnd, const Options& options) {
    // IsWindow() is polled because the callers' requests are only posted: the window closes later,
    // on its own thread.
    const auto wait = numberOption(options, L"wait");
    return !wait || ud::waitUntil([&] { return !::IsWindow(hwnd); }, ud::milliseconds(*wait));
}

// Without --pid this is 0, which findMessageBox() takes as any process.
DWORD pidOf(const Options& options) {
    return static_cast<DWORD>(numberOption(options, L"pid").value_or(0));
}

// --window 0xHANDLE, or --title TEXT [--class NAME], or --program (the upgrade
// program's main window), each with [--pid P] [--timeout MS].
HWND targetWindow(const Options& options) {
    // --window wins over --program, and that over --title. A handle is checked once and not waited
    // for; a stale one gives nullptr.
    if (const auto handle = numberOption(options, L"window")) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(*handle));
        return ::IsWindow(hwnd) ? hwnd : nullptr;
    }
    if (options.contains(L"program")) {
        return ud::waitForTopLevel(ud::fromUtf8(qdx::form1::Caption), timeoutOf(options),
                                   pidOf(options), ud::fromUtf8(qdx::form1::WindowClass));
    }
    const auto title = options.find(L"title");
    // With no way to choose a window the result is also nullptr, so the commands report it as not
    // found.
    if (title == options.end()) {
        return nullptr;
    }
    const auto cls = options.find(L"class");
    const std::wstring className = cls == options.end() ? L"" : cls->second;
    return ud::waitForTopLevel(title->second, timeoutOf(options), pidOf(options), className);
}

// The prefix keeps several windows apart in one output: list prints window0.hwnd, window1.hwnd and
// so on, while wait-window passes an empty one.
void putWindow(const std::string& prefix, const ud::WindowInfo& info) {
    put(prefix + "hwnd", hexHandle(info.hwnd));
    put(prefix + "pid", static_cast<long long>(info.pid));
    put(prefix + "class", info.className);
    put(prefix + "caption", info.caption);
    put(prefix + "visible", info.visible);
    put(prefix + "enabled", info.enabled);
}

void putOwner(HWND hwnd) {
    const auto owner = ud::ownerOf(hwnd);
    put("owner", hexHandle(owner.owner));
    put("owner_caption", owner.caption);
    put("owner_class", owner.className);
}

// --id N, or the name of one of the upgrade program's controls.
std::optional<int> controlId(const Options& options) {
    // Names are tried before numbers, so phase gives Label5Id and 12 gives 12. A name that is
    // neither in the table nor a number gives nullopt.
    const auto name = options.find(L"id");
    if (name != options.end()) {
        if (const auto known = kProgramControls.find(name->second);
            known != kProgramControls.end()) {
            return known->second;
        }
    }
    const auto id = numberOption(options, L"id");
    return id ? std::optional<int>(static_cast<int>(*id)) : std::nullopt;
}

// The window and control of a command that acts on one control; nullopt once the
// reason it has none is printed.
std::optional<std::pair<HWND, int>> targetControl(const Options& options) {
    // The window is looked up first, so a missing --id is reported only after the wait for the
    // window. When both are missing the window is named. Callers just return kFailed, as the error
    // line is already out.
    HWND parent = targetWindow(options);
    const auto id = controlId(options);
    if (!parent || !id) {
        fail(parent ? "no --id" : "window not found");
        return std::nullopt;
    }
    return std::pair{parent, *id};
}

// Where the window is on the screen, frame included: for cropping screenshots.
void putRect(HWND hwnd) {
    // Right and bottom lie just outside the window: 100,50,500,350 is 400 wide and 300 high. If
    // the call fails the line is left out and the command still succeeds.
    RECT rc{};
    if (::GetWindowRect(hwnd, &rc)) {
        put("rect", std::to_string(rc.left) + "," + std::to_string(rc.top) + "," +
                        std::to_string(rc.right) + "," + std::to_string(rc.bottom));
    }
}

// Serves both wait-window and window-info; any waiting comes from --timeout inside targetWindow().
int waitWindow(const Options& options) {
    HWND hwnd = targetWindow(options);
    if (!hwnd) {
        return fail("window not found");
    }
    putWindow("", ud::describeWindow(hwnd));
    putOwner(hwnd);
    putRect(hwnd);
    return kOk;
}

void putControl(const ud::ControlState& state) {
    put("hwnd", hexHandle(state.hwnd));
    put("class", state.className);
    put("text", state.text);
    put("visible", state.visible);
    put("enabled", state.enabled);
}

int control(const Options& options) {
    const auto target = targetControl(options);
    if (!target) {
        return kFailed;
    }
    const auto [parent, id] = *target;
    const auto state = ud::readControl(parent, id);
    if (!state) {
        return fail("control not found or not answering");
    }
    putControl(*state);
    return kOk;
}

// Waits until the control shows exactly --text TEXT, or with neither --text nor
// --enabled any text at all; with --enabled 0|1, until it is also so. The window
// and the control share the one --timeout.
int waitControl(const Options& options) {
    // Taken before the window is looked up, so the time spent on that is deducted from the wait
    // for the control.
    const auto start = Clock::now();
    const auto target = targetControl(options);
    if (!target) {
        return kFailed;
    }
    const auto [parent, id] = *target;
    const auto text = options.find(L"text");
    const auto enabled = numberOption(options, L"enabled");
    // Lives outside the lambda so that the last reading can be printed after the wait, whether or
    // not it matched.
    std::optional<ud::ControlState> state;
    const bool reached = ud::waitUntil(
        [&] {
            state = ud::readControl(parent, id);
            // A control that cannot be read counts as not there yet, and polling goes on. With
            // --enabled alone the text does not matter, even when empty.
            if (!state || (enabled && state->enabled != (*enabled != 0))) {
                return false;
            }
            return text != options.end() ? state->text == text->second
                                         : enabled || !state->text.empty();
        },
        leftOf(options, start));
    // Empty when the last read failed, even if an earlier one had worked.
    if (!state) {
        return fail("control not found or not answering");
    }
    // Printed before the verdict, so a timeout also shows what the control held instead.
    putControl(*state);
    return reached ? kOk : fail("the control did not reach that state in time");
}

int progress(const Options& options) {
    const auto target = targetControl(options);
    if (!target) {
        return kFailed;
    }
    const auto [parent, id] = *target;
    const auto state = ud::readProgress(parent, id);
    if (!state) {
        return fail("progress bar not found or not answering");
    }
    // The position only has meaning within its range: pos 30 with low 0 and high 200 is 15
    // percent.
    put("pos", static_cast<long long>(state->position));
    put("low", static_cast<long long>(state->low));
    put("high", static_cast<long long>(state->high));
    return kOk;
}

// A handle from --box is checked but not waited for; otherwise this waits up to --timeout for a
// box. Without --caption, `wanted` stays empty and any caption matches.
HWND targetBox(const Options& options) {
    if (const auto handle = numberOption(options, L"box")) {
        HWND hwnd = reinterpret_cast<HWND>(static_cast<UINT_PTR>(*handle));
        return ::IsWindow(hwnd) ? hwnd : nullptr;
    }
    const auto caption = options.find(L"caption");
    std::optional<std::wstring_view> wanted;
    if (caption != options.end()) {
        // Only a view into the string held by `options`, which outlives the wait below.
        wanted = caption->second;
    }
    return ud::waitForMessageBox(timeoutOf(options), wanted, pidOf(options));
}

int putBox(HWND box) {
    // Empty when the box closed meanwhile, did not answer in time or has no readable text.
    const auto info = ud::readMessageBox(box);
    if (!info) {
        return fail("message box not readable");
    }
    put("box", hexHandle(info->hwnd));
    put("pid", static_cast<long long>(info->pid));
    put("caption", info->caption);
    put("text", info->text);
    std::string buttons;
    // Visible buttons come in ascending id order, so a yes/no box prints YES,NO. An id without a
    // name is printed as a number.
    for (int id : info->buttons) {
        const auto name = ud::buttonName(id);
        if (!buttons.empty()) {
            buttons += ',';
        }
        buttons += name.empty() ? std::to_string(id) : std::string(name);
    }
    put("buttons", buttons);
    put("icon", std::string(ud::iconKindName(info->icon)));
    putOwner(box);
    return kOk;
}

int findBox(const Options& options) {
    HWND box = targetBox(options);
    if (!box) {
        return fail("message box not found");
    }
    return putBox(box);
}

// Reads the control's text until a message box of the window's process opens, other
// than --except 0xBOX: prints "seen=" for each text it showed, in order, then the
// box as find-box does. A text shown for less than a read (~20 ms) may pass unseen.
int follow(const Options& options) {
    const auto start = Clock::now();
    const auto target = targetControl(options);
    if (!target) {
        return kFailed;
    }
    const auto [parent, id] = *target;
    // Limits the search to the followed program, so that a box of another process does not end the
    // wait.
    const DWORD pid = ud::windowProcess(parent);
    const auto except = numberOption(options, L"except");
    std::wstring last;
    HWND box = nullptr;
    ud::waitUntil(
        [&] {
            // Only a change is printed. An empty text is skipped and does not reset `last`, so A,
            // empty, A gives a single seen=A.
            if (const auto state = ud::readControl(parent, id);
                state && !state->text.empty() && state->text != last) {
                last = state->text;
                put("seen", last);
                std::fflush(stdout); // a reader may act on each text as it comes
            }
            box = ud::findMessageBox(std::nullopt, pid);
            // The excluded box is treated as no box, so one that was open before the command does
            // not end it at once.
            if (box && except && box == reinterpret_cast<HWND>(static_cast<UINT_PTR>(*except))) {
                box = nullptr;
            }
            // A closed window ends the wait early; there is nothing left to read.
            return box != nullptr || !::IsWindow(parent);
        },
        leftOf(options, start));
    if (!box) {
        return fail(::IsWindow(parent) ? "no message box in time" : "the window closed");
    }
    return putBox(box);
}

// Compares with the names that buttonName() gives, in upper case only: YES gives IDYES, yes does
// not. Other text must be a number, which is taken as the id unchecked.
std::optional<int> buttonId(const std::wstring& name) {
    for (int id = IDOK; id <= IDCONTINUE; ++id) {
        if (ud::fromUtf8(ud::buttonName(id)) == name) {
            return id;
        }
    }
    const auto value = number(name);
    return value ? std::optional<int>(static_cast<int>(*value)) : std::nullopt;
}

int press(const Options& options) {
    HWND box = targetBox(options);
    const auto button = options.find(L"button");
    // Without --button the OK button is meant; an unknown name is an error and does not fall back
    // to OK.
    const auto id = button == options.end() ? std::optional<int>(IDOK) : buttonId(button->second);
    if (!box || !id) {
        return fail(box ? "unknown --button" : "message box not found");
    }
    // The press is only posted, so success here does not show that the box acted on it. Pass
    // --wait to have the command check that the box closes.
    if (!ud::pressButton(box, *id)) {
        return fail("PostMessage failed");
    }
    put("pressed", std::string(ud::buttonName(*id)));
    return goneWithin(box, options) ? kOk : fail("the box is still open");
}

int click(const Options& options) {
    const auto target = targetControl(options);
    if (!target) {
        return kFailed;
    }
    const auto [parent, id] = *target;
    if (!ud::clickButton(parent, id)) {
        return fail("no such button or PostMessage failed");
    }
    // Prints the numeric id even when --id was given as a name.
    put("clicked", static_cast<long long>(id));
    return kOk;
}

int close(const Options& options) {
    HWND hwnd = targetWindow(options);
    if (!hwnd) {
        return fail("window not found");
    }
    if (!ud::closeWindow(hwnd)) {
        return fail("PostMessage failed");
    }
    // Printed once the request is posted, so it also appears when the window then stays open and
    // the command fails.
    put("closed", hexHandle(hwnd));
    return goneWithin(hwnd, options) ? kOk : fail("the window is still open");
}

// Only --pid narrows the list. The count comes first, so a reader knows how many windowN groups
// follow, starting at 0.
int list(const Options& options) {
    const auto windows = ud::topLevelWindows(pidOf(options));
    put("count", static_cast<long long>(windows.size()));
    for (size_t i = 0; i < windows.size(); ++i) {
        putWindow("window" + std::to_string(i) + ".", windows[i]);
    }
    return kOk;
}

// With a window chosen, the grab waits until that window has settled (painted what
// it was asked to) and prints where it is on the screen.
int screenshot(const Options& options) {
    // Checked before any window is waited for, so a missing --file fails at once.
    const auto file = options.find(L"file");
    if (file == options.end()) {
        return fail("no --file");
    }
    HWND hwnd = nullptr;
    // Without any of these options the grab is made right away, and no rect= line is printed.
    if (options.contains(L"window") || options.contains(L"title") || options.contains(L"program")) {
        hwnd = targetWindow(options);
        if (!hwnd) {
            return fail("window not found");
        }
        if (!ud::settle(hwnd)) {
            return fail("the window does not answer");
        }
    }
    // The result holds a value only on failure: the reason.
    if (const auto error = ud::screenshot(ud::toUtf8(file->second))) {
        return fail(*error);
    }
    put("file", file->second);
    if (hwnd) {
        putRect(hwnd);
    }
    return kOk;
}

// Goes to stderr, so stdout carries key=value lines only.
int usage() {
    std::fputs("usage: uidriver COMMAND [--option value]...\n"
               "commands: wait-window, window-info, control, wait-control, progress, find-box,\n"
               "          follow, press, click, close, list, screenshot\n"
               "          (see tools/uidriver/README.md)\n",
               stderr);
    return kUsage;
}

} // namespace

int main() {
    int argc = 0;
    // The wide command line is parsed again because the narrow arguments of main() could lose
    // characters outside the ANSI code page. The strings share one block, which the wrapper
    // releases.
    const win::unique_hlocal argvMemory(::CommandLineToArgvW(::GetCommandLineW(), &argc));
    if (!argvMemory) {
        return usage();
    }
    const auto* argv = static_cast<LPWSTR*>(argvMemory.get());
    // Skips the program name, so args[0] is the command and the options start at 1.
    std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.empty()) {
        return usage();
    }
    Options options;
    // An option given twice keeps its last value, and names that no command looks up are ignored.
    for (size_t i = 1; i < args.size();) {
        if (args[i].rfind(L"--", 0) != 0) {
            return usage();
        }
        const std::wstring name = args[i].substr(2);
        if (std::find(kFlags.begin(), kFlags.end(), name) != kFlags.end()) {
            options[name] = L"";
            i += 1;
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so a text that
            // itself begins with -- can be passed.
            options[name] = args[i + 1];
            i += 2;
        } else {
            return usage();
        }
    }
    const std::map<std::wstring, std::function<int(const Options&)>> commands{
        {L"wait-window", waitWindow},
        {L"window-info", waitWindow},
        {L"control", control},
        {L"wait-control", waitControl},
        {L"progress", progress},
        {L"find-box", findBox},
        {L"follow", follow},
        {L"press", press},
        {L"click", click},
        {L"close", close},
        {L"list", list},
        {L"screenshot", screenshot}};
    // Looked up after the options are parsed, so either kind of mistake ends in usage() before a
    // command has run.
    const auto command = commands.find(args[0]);
    if (command == commands.end()) {
        return usage();
    }
    const int rc = command->second(options);
    std::fflush(stdout);
    return rc;
}
