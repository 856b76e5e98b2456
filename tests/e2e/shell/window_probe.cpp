/*
 * Reads the main window's controls into one ConnectionView and polls such readings until the
 * window shows a wanted state. Both waits go through readConnectionView and test all their
 * conditions on the same reading. Nothing is kept between calls, so each poll starts afresh from
 * the window handle.
 */
#include "window_probe.h"

#include "e2e_support.h"
#include "form1_ids.h"
#include "uidrive.h"

namespace qdx::e2e::shell {

SimulatorOptions namedSimulator(const std::wstring& name) {
    SimulatorOptions options;
    options.name = name;
    return options;
}

std::optional<ConnectionView> readConnectionView(HWND window) {
    const auto image = uidrive::readControl(window, form1::Image1Id);
    const auto version = uidrive::readControl(window, form1::Label14Id);
    const auto button = uidrive::readControl(window, form1::BitBtn3Id);
    const auto caption = uidrive::windowText(window);
    // One failed read discards the whole view, so a default field is never taken for something the
    // window showed.
    if (!image || !version || !button || !caption) {
        return std::nullopt;
    }
    return ConnectionView{image->visible, version->text, button->enabled, *caption};
}

bool waitForPresent(HWND window, const std::wstring& version, std::chrono::milliseconds timeout) {
    return uidrive::waitUntil(
        [&] {
            const auto view = readConnectionView(window);
            // An unreadable view counts as not there yet and is polled again.
            return view && view->imageVisible && view->upgradeEnabled && view->version == version;
        },
        timeout);
}

bool waitForAbsent(HWND window, std::chrono::milliseconds timeout) {
    return uidrive::waitUntil(
        [&] {
            const auto view = readConnectionView(window);
            // This is not the negation of the present state: a hidden image beside a leftover
            // version text satisfies neither wait.
            return view && !view->imageVisible && !view->upgradeEnabled && view->version.empty();
        },
        timeout);
}

std::optional<DWORD> closeAndWait(HWND window, Program& program) {
    uidrive::closeWindow(window);
    return program.wait(std::chrono::seconds(15));
}

std::ostream& operator<<(std::ostream& out, const ConnectionView& view) {
    return out << "{image " << (view.imageVisible ? "visible" : "hidden") << ", version \""
               << uidrive::toUtf8(view.version) << "\", upgrade "
               << (view.upgradeEnabled ? "enabled" : "disabled") << ", caption \""
               << uidrive::toUtf8(view.caption) << "\"}";
}

} // namespace qdx::e2e::shell
