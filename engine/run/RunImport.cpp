#include "engine/run/RunImport.h"

#include "engine/fields/DecimalReading.h"
#include "engine/files/RealFileSystem.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"

#include <exception>
#include <string>

namespace pellux {

namespace {

// Shows the busy pointer for its lifetime; the pointer comes back on every
// way out of a run, after any message box has been closed.
class BusyPointer {
public:
    explicit BusyPointer(ImportFeedback& feedback) : feedback_(feedback) { feedback_.SetBusyPointer(true); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    ~BusyPointer() {
        try {
            feedback_.SetBusyPointer(false);
        } catch (...) {
            // Nothing is left to tell the user through a feedback that throws.
        }
    }

private:
    ImportFeedback& feedback_;
};

// What the user must be told after planning and applying; empty when the
// import went through.
[[nodiscard]] std::string PlanAndApply(const ImportFields& fields, FileSystem& files) {
    auto planned = PlanImport(fields, files);
    if (const auto* refused = std::get_if<ImportError>(&planned)) {
        return refused->Message;
    }
    if (const auto failed = ApplyImport(std::get<ImportPlan>(planned), files)) {
        return failed->Message;
    }
    return {};
}

void Import(const ImportFields& fields, ImportFeedback& feedback, FileSystem& files) {
    feedback.SetSize2Text(NormaliseSize2(fields.Size2));
    const BusyPointer busy(feedback);
    std::string message;
    try {
        message = PlanAndApply(fields, files);
    } catch (const std::exception& error) {
        message = std::string("Import failed: ") + error.what();
    }
    if (!message.empty()) {
        feedback.ShowMessage(message);
    }
}

}  // namespace

void RunImport(const ImportFields& fields, ImportFeedback& feedback) noexcept {
    RealFileSystem files;
    try {
        Import(fields, feedback, files);
    } catch (...) {
        // Only the feedback itself throws past Import; there is no one left to tell.
    }
}

}  // namespace pellux
