#include "adaptor_writing.h"

#include "upgrade_messages.h"

std::optional<qdx::UpgradeFailure>
WriteAdaptorThenReport(const AdaptorWriting& writing, qdx::AdaptorPort& port,
                       qdx::UpgradeView& view,
                       std::span<const std::uint8_t, qdx::ProgrammedSize> image) {
    std::optional<qdx::UpgradeFailure> failure;
    {
        SessionEndBlock block(writing.window, *writing.writing, *writing.calls);
        failure = qdx::runUpgradeExchanges(port, view, image);
    }
    if (failure && failure->io.lost && writing.dropLostAdaptor) {
        writing.dropLostAdaptor();
    }
    if (!failure) {
        writing.showResult(UpgradeSuccessText, MB_ICONINFORMATION);
    } else {
        writing.showResult(qdx::describeFailure(*failure).c_str(), MB_ICONERROR);
    }
    return failure;
}
