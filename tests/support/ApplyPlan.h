#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"
#include "engine/write/ApplyImport.h"

#include <optional>
#include <utility>
#include <variant>

namespace pellux::test {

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
