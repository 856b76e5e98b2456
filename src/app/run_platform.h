#pragma once
// The run's seams that Windows itself provides: the boxes, the message queue, the
// clock, the adaptor's other applications and the temporary image file.
#include <windows.h>

#include "application.h"
#include "run_seams.h"
#include "unique_any.h"

namespace qdx::app {

class RunPlatform final : public qdx::RunBoxes,
                          public qdx::RunPump,
                          public qdx::RunClock,
                          public qdx::SiblingCloser,
                          public qdx::ImageFile {
  public:
    explicit RunPlatform(qdx::vcl::TApplication& application) : application_(application) {}

    qdx::BoxAnswer show(qdx::BoxKind kind, const std::string& text) override;

    bool answerWaiting() override { return application_.ProcessMessagesWithoutInput(); }
    void sleep(unsigned ms) override { application_.SleepUntilAnswerable(ms); }
    void dropInput() override { application_.DropInput(); }

    std::uint64_t nowMs() override { return ::GetTickCount64(); }

    qdx::SiblingsClosed closeAll(const std::function<void(unsigned ms)>& wait) override;

    qdx::ImageWritten write(const std::function<void()>& removePart) override;
    std::optional<qdx::ProgrammedPages> readVerified() override;
    void close() override { file_.reset(); }
    qdx::DeleteTry tryDelete() override;
    bool markForRestart() override;
    bool exists() override;

  private:
    qdx::vcl::TApplication& application_;
    // The temporary image while a run reads it.
    qdx::win::unique_hfile file_;
};

} // namespace qdx::app
