#include "engine/run/ImportRun.h"

#include "engine/fields/ImportJob.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"

#include <exception>
#include <new>
#include <utility>

namespace pellux {

namespace {

// Shows the busy pointer for its lifetime; the pointer comes back on every
// way out of a run, after any message box has been closed.
class BusyPointer {
public:
    explicit BusyPointer(ImportFeedback& feedback) : feedback_(feedback) { feedback_.SetBusyPointer(true); }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;
    BusyPointer(BusyPointer&&) = delete;
    BusyPointer& operator=(BusyPointer&&) = delete;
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

[[nodiscard]] ImportResult PlanAndApply(const FieldReading& fields, FileSystem& files, RunMode mode) {
    ImportResult result = PlanImport(fields, files);
    if (const auto* plan = std::get_if<ImportPlan>(&result); plan != nullptr && mode == RunMode::Write) {
        if (auto failed = ApplyImport(*plan, files)) {
            return std::move(*failed);
        }
    }
    return result;
}

}  // namespace

ImportResult RunImportOn(const ImportFields& fields, FileSystem& files, ImportFeedback& feedback, RunMode mode) {
    const FieldReading reading = ReadFieldTexts(fields);
    feedback.SetSize2Text(reading.Size2Text);
    const BusyPointer busy(feedback);
    ImportResult result = [&]() -> ImportResult {
        try {
            return PlanAndApply(reading, files, mode);
        } catch (const std::bad_alloc&) {
            return NoMemoryError("not enough memory for the import");
        } catch (const std::exception& error) {
            return UnexpectedError(error.what());
        }
    }();
    if (const auto* error = std::get_if<ImportError>(&result)) {
        feedback.ShowMessage(error->Message);
    }
    return result;
}

}  // namespace pellux
