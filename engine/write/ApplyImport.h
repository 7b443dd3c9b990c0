#pragma once

#include "engine/CopyProgress.h"
#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/JournaledWrite.h"
#include "engine/plan/ImportFiles.h"
#include "engine/plan/ImportPlan.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace pellux {

// The files one plan of a write reads and writes (one file when the plan's
// source and target are one).
struct PlanFiles {
    FileHandle* Source = nullptr;
    FileHandle* Target = nullptr;
};

// One target of a write of plans, open for update and locked exclusively.
struct PlannedTarget {
    FileHandle* Handle = nullptr;
    std::filesystem::path Resolved;  // where its journal goes
    FileIdentity Identity;
    std::uint64_t Length = 0;          // before the first plan into it
    NamedFile Shown;                   // as messages name it
    std::vector<std::size_t> Imports;  // the plans that write it (indices into the plans), in order
};

// Carries out `plans` in order, each from its source into its target
// (`filesOf`, one per plan), as one journaled write of `targets`
// (RunJournaled): afterwards every target holds every plan's writes, or every
// target is as it was. Each target's journal saves every byte the plans into
// it overwrite inside its length before them (SavedByBatch). The change
// reserves the disk blocks of the saved bytes, then writes each plan
// (region, block, length). The result is byte for byte that of reading
// everything first and then writing each plan in order, also when source and
// target are one file. A stop asked for through `stop` is looked at before
// each write but the last plan's length: from then on the write finishes.
// Each region's copy tells `progress` (which may be null) how far it has
// come. `writing` is left at the plan whose writes were under way when a
// failure or a stop ended them. Returns nothing on success.
[[nodiscard]] std::optional<ImportError> WritePlans(std::span<const ImportPlan> plans,
                                                    std::span<const PlanFiles> filesOf,
                                                    std::span<const PlannedTarget> targets, FileSystem& files,
                                                    const StopRequest* stop, CopyProgress* progress,
                                                    const NameOfFile& nameOf, std::optional<std::size_t>& writing);

// Carries out one plan on its target, in place, through the files the plan
// was made on (`opened`, the target locked exclusively): a write of one plan
// (WritePlans), once it is sure that the files at the planned paths are still
// the ones planned with, with their lengths (nothing written otherwise).
[[nodiscard]] std::optional<ImportError> ApplyImport(const ImportPlan& plan, const ImportFiles& opened,
                                                     FileSystem& files, const StopRequest* stop = nullptr,
                                                     CopyProgress* progress = nullptr);

}  // namespace pellux
