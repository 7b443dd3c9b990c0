#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/fields/ImportFields.h"
#include "engine/fields/ImportJob.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/ApplyImport.h"

#include <optional>
#include <utility>
#include <variant>

namespace pellux::test {

// The plan of the import `fields` describe, made as an import run makes it:
// the field texts read, the files opened by the run's own OpenImportFiles
// (for reading, as a dry run does), then PlanImport through them; the files
// are closed again.
[[nodiscard]] inline std::variant<ImportPlan, ImportError> PlanFromFields(const ImportFields& fields,
                                                                          FileSystem& files) {
    const FieldReading reading = ReadFieldTexts(fields);
    if (const auto* error = std::get_if<ImportError>(&reading.Job)) {
        return *error;
    }
    const ImportJob& job = std::get<ImportJob>(reading.Job);
    auto opened = OpenImportFiles(job.File1, job.File2, TargetAccess::ReadOnly, files, DefaultLockWait);
    if (auto* error = std::get_if<ImportError>(&opened)) {
        return std::move(*error);
    }
    return PlanImport(job, reading.Size2Text, std::get<ImportFiles>(opened), files);
}

// Carries out `plan` as an import run does once it has planned: its files
// opened and locked by the run's own OpenImportFiles (here after the plan, so
// that a test can change them in between), then ApplyImport on them.
[[nodiscard]] inline std::optional<ImportError> ApplyPlan(const ImportPlan& plan, FileSystem& files,
                                                          const StopRequest* stop = nullptr) {
    auto opened = OpenImportFiles(plan.Source, plan.Target, TargetAccess::Update, files, DefaultLockWait, stop);
    if (auto* error = std::get_if<ImportError>(&opened)) {
        return std::move(*error);
    }
    return ApplyImport(plan, std::get<ImportFiles>(opened), files, stop);
}

}  // namespace pellux::test
