/*
 * Opens both files of an import through one OpenAndLockRunFiles call, then moves the handles it
 * needs out of the result, or passes the refusal on as the error.
 */
#include "engine/plan/ImportFiles.h"

#include <array>
#include <utility>

namespace pellux {

std::variant<ImportFiles, ImportError> OpenImportFiles(const std::filesystem::path& source,
                                                       const std::filesystem::path& target, TargetAccess access,
                                                       FileSystem& files, std::chrono::milliseconds lockWait,
                                                       const StopRequest* stop) {
    const std::array<FileRequest, 2> requests{{
        {.Path = source, .Field = "File1", .RefuseEmpty = true},
        {.Path = target, .Field = "File2", .Target = true},
    }};
    auto opening = OpenAndLockRunFiles(requests, access, files, lockWait, stop);
    if (auto* refused = std::get_if<BatchRefusal>(&opening)) {
        return std::move(refused->Error);
    }
    RunFiles& opened = std::get<RunFiles>(opening);
    RunFile& targetFile = opened.Files[opened.OfRequest[1]];
    ImportFiles both;
    both.Target = std::move(targetFile.Handle);
    both.ResolvedTarget = std::move(targetFile.Resolved);
    // Two requests for one file share an index into Files, and that handle has already moved to
    // Target. Source then stays null, which is what SameFile and SourceFile go by.
    if (opened.OfRequest[0] != opened.OfRequest[1]) {
        both.Source = std::move(opened.Files[opened.OfRequest[0]].Handle);
    }
    return both;
}

}  // namespace pellux
