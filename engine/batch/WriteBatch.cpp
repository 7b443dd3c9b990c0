/*
 * Hands the plans of a batch to WritePlans in a single call, after checking that the files are
 * still as they were when planned. WriteBatch arranges the imports in two ways for this: the
 * source and target handles of each import, in order, and for each target the list of imports that
 * write it. The plans must be in the same order as OfImport, since both are matched by index.
 */
#include "engine/batch/WriteBatch.h"

#include "engine/write/ApplyImport.h"
#include "engine/write/CheckUnchanged.h"

#include <utility>

namespace pellux {

std::optional<BatchRefusal> WriteBatch(const std::vector<ImportPlan>& plans, const BatchFiles& opened,
                                       FileSystem& files, const StopRequest* stop, CopyProgress* progress) {
    // Sources are checked as well as targets, and all of them before the first write, so a changed
    // file ends the batch with no target touched.
    for (const RunFile& file : opened.Files) {
        if (auto changed = CheckUnchanged(files, file.Path, *file.Handle, file.Identity, file.Length, file.Shown())) {
            return BatchRefusal{file.FirstImport, std::move(*changed)};
        }
    }
    std::vector<PlanFiles> filesOf;
    filesOf.reserve(plans.size());
    for (const BatchFiles::Uses& uses : opened.OfImport) {
        filesOf.push_back({opened.Files[uses.Source].Handle.get(), opened.Files[uses.Target].Handle.get()});
    }
    std::vector<PlannedTarget> targets;
    std::vector<std::vector<std::size_t>> importsInto = opened.ImportsInto();
    for (std::size_t f = 0; f < opened.Files.size(); ++f) {
        const RunFile& file = opened.Files[f];
        if (file.Target) {
            targets.push_back({file.Handle.get(), file.Resolved, file.Identity, file.Length, file.Shown(),
                               std::move(importsInto[f])});
        }
    }
    const std::vector<KnownFile> known = opened.Known();
    std::optional<std::size_t> writing;  // the import whose writes are under way
    auto failed = WritePlans(
        plans, filesOf, targets, files, stop, progress,
        [&](const std::filesystem::path& path) { return NameAmong(known, path); }, writing);
    if (failed) {
        // A commit that may stand names no import: every write was made.
        return BatchRefusal{writing, std::move(*failed)};
    }
    return std::nullopt;
}

}  // namespace pellux
