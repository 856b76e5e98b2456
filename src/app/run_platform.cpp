/*
 * Carries out the run's requests with Windows calls and reduces their results to the run's own
 * small enums, so the run sees no Windows codes beyond an error number. The image functions work
 * on one fixed path, and file_ holds the image open from readVerified() until close().
 */
#include "run_platform.h"

#include "extract_resource.h"
#include "firmware_file.h"
#include "message_boxes.h"
#include "sibling_windows.h"
#include "texts.h"

namespace qdx::app {

using qdx::vcl::plainBox;

qdx::BoxAnswer RunPlatform::show(qdx::BoxKind kind, const std::string& text) {
    // Stays 0 when no box was shown, which the second switch reports as none.
    int answer = 0;
    switch (kind) {
    case qdx::BoxKind::confirmation:
        answer = plainBox(text.c_str(), MB_OKCANCEL);
        break;
    case qdx::BoxKind::refusal:
        answer = plainBox(text.c_str(), MB_ICONERROR);
        break;
    case qdx::BoxKind::failure:
    case qdx::BoxKind::success: {
        const bool failed = kind == qdx::BoxKind::failure;
        // The box runs inside showResult, which can thus mark the task-bar button around it; the
        // answer comes back through the captured variable.
        application_.Taskbar().showResult(failed, [&] {
            answer = plainBox(text.c_str(), failed ? MB_ICONERROR : MB_ICONINFORMATION);
        });
        break;
    }
    }
    switch (answer) {
    case IDOK:
        return qdx::BoxAnswer::ok;
    case 0:
        // Not shown, or ended by a quit.
        return qdx::BoxAnswer::none;
    default:
        return qdx::BoxAnswer::cancel;
    }
}

qdx::SiblingsClosed RunPlatform::closeAll(const std::function<void(unsigned ms)>& wait) {
    qdx::SiblingsClosed result;
    result.stillOpen = closeSiblingWindows([&](DWORD ms) { wait(ms); }, &result.closed);
    return result;
}

qdx::ImageWritten RunPlatform::write(const std::function<void()>& removePart) {
    const bool written = win::ExtractResource(FirmwareResourceName, FirmwareResourceType,
                                              TemporaryImagePath, removePart);
    // The last error belongs to ExtractResource only while no other call stands between the two.
    return {written, written ? 0u : static_cast<unsigned>(::GetLastError())};
}

std::optional<qdx::ProgrammedPages> RunPlatform::readVerified() {
    file_ = openTemporaryImage();
    return file_ ? readVerifiedPages(file_.get()) : std::nullopt;
}

qdx::DeleteTry RunPlatform::tryDelete() {
    if (::DeleteFileA(TemporaryImagePath)) {
        return qdx::DeleteTry::gone;
    }
    // An absent file counts as gone, since the aim is already met. A path that does not exist,
    // ERROR_PATH_NOT_FOUND, is neither and gives failed.
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
        return qdx::DeleteTry::gone;
    case ERROR_SHARING_VIOLATION: // a holder without delete sharing
    case ERROR_ACCESS_DENIED:     // or a deletion already pending
        return qdx::DeleteTry::held;
    default:
        return qdx::DeleteTry::failed;
    }
}

bool RunPlatform::markForRestart() {
    // A null target with this flag means deletion at the next restart; Windows grants it only to a
    // process with administrator rights.
    return ::MoveFileExA(TemporaryImagePath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

bool RunPlatform::exists() {
    return ::GetFileAttributesA(TemporaryImagePath) != INVALID_FILE_ATTRIBUTES;
}

} // namespace qdx::app
