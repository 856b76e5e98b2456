#include "adaptor_writing.h"

#include "texts.h"

namespace qdx::app {

std::optional<qdx::UpgradeFailure>
writeAdaptorThenReport(const AdaptorWriting& writing, qdx::AdaptorPort& port,
                       qdx::UpgradeView& view,
                       std::span<const std::uint8_t, qdx::ProgrammedSize> image) {
    std::optional<qdx::UpgradeFailure> failure;
    writing.report->enterStage(qdx::RunStage::writingAdaptor);
    {
        SessionEndBlock block(writing.window, *writing.calls);
        failure = qdx::runUpgradeExchanges(port, view, image);
    }
    writing.report->enterStage(qdx::RunStage::showingResult);
    // A dead handle kept open while the box waits would keep Windows from finishing
    // the removal, and a re-plug during the box could go unseen.
    const bool lost = failure && failure->io.lost;
    if (lost || writing.run->adaptorGone()) {
        writing.report->dropAdaptor();
    }
    if (!failure) {
        writing.report->showResult(UpgradeSuccessText, MB_ICONINFORMATION);
    } else {
        writing.report->showResult(qdx::describeFailure(*failure).c_str(), MB_ICONERROR);
    }
    return failure;
}

} // namespace qdx::app
