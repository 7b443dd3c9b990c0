/*
 * Turns the paths that a batch's imports name into one list of open files and, for each import,
 * the indices of its source and target in that list. OpenBatchFiles builds this structure;
 * RecoverBatchTargets then deals with interrupted writes in the targets and must run before
 * anything relies on their Length. Known and ImportsInto derive from it what messages and the
 * writing step need.
 */
#include "engine/batch/BatchFiles.h"

#include "engine/journal/Recovery.h"

#include <utility>

namespace pellux {

std::optional<BatchRefusal> RecoverBatchTargets(BatchFiles& opened, bool dry, FileSystem& files,
                                                const StopRequest* stop, std::vector<std::string>& notices) {
    for (RunFile& file : opened.Files) {
        if (!file.Target) {
            continue;
        }
        if (auto refused =
                RecoverBeforeRun(*file.Handle, file.Resolved, file.Shown(), file.Path, dry, files, stop, notices)) {
            // Targets earlier in the list may already have been rolled back by now, and they stay
            // so.
            return BatchRefusal{file.FirstImport, std::move(*refused)};
        }
        // A rollback gives the file back its old length: the batch plans,
        // and later checks that nothing changed, from the file as recovery
        // left it, as a single import does.
        file.Length = file.Handle->Size();
    }
    return std::nullopt;
}

std::vector<KnownFile> BatchFiles::Known() const {
    std::vector<KnownFile> known;
    known.reserve(Files.size());
    for (const RunFile& file : Files) {
        known.push_back({file.Path, file.Shown()});
    }
    return known;
}

std::vector<std::vector<std::size_t>> BatchFiles::ImportsInto() const {
    std::vector<std::vector<std::size_t>> into(Files.size());
    for (std::size_t k = 0; k < OfImport.size(); ++k) {
        // Taking the imports in ascending order keeps each list ascending: if imports 0, 1 and 2
        // write files 1, 0 and 1, the result is {1} and {0, 2}.
        into[OfImport[k].Target].push_back(k);
    }
    return into;
}

std::variant<BatchFiles, BatchRefusal> OpenBatchFiles(const std::vector<ImportJob>& jobs, TargetAccess access,
                                                      FileSystem& files, std::chrono::milliseconds lockWait,
                                                      const StopRequest* stop) {
    std::vector<FileRequest> requests;
    requests.reserve(2 * jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        requests.push_back({.Path = jobs[k].File1, .Field = "File1", .Import = k});
        requests.push_back({.Path = jobs[k].File2, .Field = "File2", .Import = k, .Target = true});
    }
    auto opening = OpenAndLockRunFiles(requests, access, files, lockWait, stop);
    if (auto* refused = std::get_if<BatchRefusal>(&opening)) {
        return std::move(*refused);
    }
    RunFiles& opened = std::get<RunFiles>(opening);
    BatchFiles batch{std::move(opened.Files), {}};
    for (std::size_t k = 0; k < jobs.size(); ++k) {
        // Each import made two requests, File1 first, so import 3 finds its source at request 6
        // and its target at request 7. OfRequest turns these into indices into Files.
        batch.OfImport.push_back({opened.OfRequest[2 * k], opened.OfRequest[2 * k + 1]});
    }
    return batch;
}

}  // namespace pellux
