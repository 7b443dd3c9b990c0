#include "engine/RunImport.h"

#include "engine/ApplyImport.h"
#include "engine/DecimalReading.h"
#include "engine/PlanImport.h"
#include "engine/RealFileSystem.h"

#include <exception>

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

void Import(const ImportFields& fields, ImportFeedback& feedback, FileSystem& files) {
    feedback.SetSize2Text(NormaliseSize2(fields.Size2));
    const BusyPointer busy(feedback);
    auto planned = PlanImport(fields, files);
    if (const auto* refused = std::get_if<ImportError>(&planned)) {
        feedback.ShowMessage(refused->Message);
        return;
    }
    if (const auto failed = ApplyImport(std::get<ImportPlan>(planned), files)) {
        feedback.ShowMessage(failed->Message);
    }
}

}  // namespace

void RunImport(const ImportFields& fields, ImportFeedback& feedback) noexcept {
    RealFileSystem files;
    try {
        Import(fields, feedback, files);
    } catch (const std::exception& error) {
        try {
            feedback.ShowMessage(std::string("Import failed: ") + error.what());
        } catch (...) {
        }
    } catch (...) {
    }
}

}  // namespace pellux
