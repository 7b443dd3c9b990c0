#include "engine/run/RunOutputs.h"

#include "engine/patch/ImportPatch.h"
#include "engine/undo/ReadUndoRecord.h"
#include "engine/undo/UndoRecord.h"
#include "engine/write/ApplyImport.h"
#include "engine/write/ImportedView.h"
#include "engine/write/Journal.h"
#include "engine/write/PlannedWrites.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux {

namespace {

struct Output {
    const char* Name;
    const std::filesystem::path* Path;
};

[[nodiscard]] std::vector<Output> Requested(const RunOutputs& outputs) {
    std::vector<Output> requested;
    if (!outputs.UndoRecord.empty()) {
        requested.push_back({"the undo record", &outputs.UndoRecord});
    }
    if (!outputs.Patch.empty()) {
        requested.push_back({"the patch", &outputs.Patch});
    }
    return requested;
}

// Two spellings of one path that does not exist yet, told apart without the
// file system's help.
[[nodiscard]] std::filesystem::path Normal(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

// Best effort: an output left behind describes a change the target does not
// hold, and is refused where it is used (an undo's check, a decoder's
// checksum).
void RemoveQuietly(FileSystem& files, const std::vector<std::filesystem::path>& paths) noexcept {
    for (const std::filesystem::path& path : paths) {
        try {
            files.Remove(path);
        } catch (const std::exception&) {
            // See above.
        }
    }
}

// Whether `path` has the name of a journal or of a batch's commit marker
// (engine/write/CommitMarker.cpp names them so): a file there would be taken
// for one by the next run, or block it. Letter case aside, as some file
// systems set it aside.
[[nodiscard]] std::optional<std::string_view> KeptName(const std::filesystem::path& path) {
    const std::u8string utf8 = path.filename().u8string();
    std::string name(utf8.begin(), utf8.end());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (name.ends_with(JournalSuffix)) {
        return "a journal (names ending in .pellux-journal are kept for the journals of imports)";
    }
    if (name.find(".pellux-batch-") != std::string::npos) {
        return "a batch's commit marker (names holding .pellux-batch- are kept for them)";
    }
    return std::nullopt;
}

[[nodiscard]] const char* NameOf(const RunOutputs& outputs, const std::filesystem::path& path) {
    return &path == &outputs.Patch ? "the patch" : "the undo record";
}

}  // namespace

std::optional<ImportError> CheckOutputs(const RunOutputs& outputs, const ImportFiles& opened, FileSystem& files) {
    const std::vector<Output> requested = Requested(outputs);
    for (std::size_t k = 0; k < requested.size(); ++k) {
        const std::filesystem::path& path = *requested[k].Path;
        const NamedFile shown = DescribeOtherFile(requested[k].Name, path);
        if (const auto kept = KeptName(path)) {
            return OutputIsInputError(shown, *kept);
        }
        try {
            if (const auto identity = files.IdentityOf(path)) {
                if (*identity == opened.Target->Identity()) {
                    return OutputIsInputError(shown, "File2, the target");
                }
                if (*identity == opened.SourceFile().Identity()) {
                    return OutputIsInputError(shown, "File1, the source");
                }
                return OutputExistsError(shown);
            }
        } catch (const FileAccessError& error) {
            return FileAccessRefusal(shown, error.Reason);
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (Normal(path) == Normal(*requested[j].Path)) {
                return OutputIsInputError(shown, requested[j].Name);
            }
        }
    }
    return std::nullopt;
}

std::optional<ImportError> WriteOutputs(const RunOutputs& outputs, const ImportPlan& plan, const ImportFiles& opened,
                                        FileSystem& files, const StopRequest* stop, bool dryRun) {
    if (!outputs.UndoRecord.empty() && !dryRun) {
        // --undo refuses a record of a longer file, so none is written.
        const std::uint64_t longest = std::max(plan.TargetLength, ImportedLength(plan, WritesOf(plan)));
        if (longest > MaxRecordedLength) {
            return OutOfRangeError(DescribeOtherFile("the undo record", outputs.UndoRecord),
                                   "File2 is or would be " + std::to_string(longest) +
                                       " bytes long, and an undo record describes files of at most " +
                                       std::to_string(MaxRecordedLength) + " bytes");
        }
    }
    // Each writer removes its own partial file; those written before it are
    // removed here when a later one fails.
    std::vector<std::filesystem::path> written;
    const std::filesystem::path* writing = nullptr;
    try {
        if (!outputs.Patch.empty()) {
            writing = &outputs.Patch;
            WriteImportPatch(files, outputs.Patch, plan, opened, stop);
            written.push_back(outputs.Patch);
        }
        if (!outputs.UndoRecord.empty() && !dryRun) {
            writing = &outputs.UndoRecord;
            const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
            WriteUndoRecord(files, outputs.UndoRecord, plan, opened, std::span(storage.get(), CopyChunkBytes), stop);
            written.push_back(outputs.UndoRecord);
        }
    } catch (const FileAccessError& error) {
        RemoveQuietly(files, written);
        const NamedFile file = error.Path == *writing      ? DescribeOtherFile(NameOf(outputs, *writing), error.Path)
                               : error.Path == plan.Source ? DescribeFile("File1", error.Path)
                                                           : DescribeFile("File2", error.Path);
        return FileAccessRefusal(file, error.Reason);
    } catch (...) {
        RemoveQuietly(files, written);
        throw;
    }
    return std::nullopt;
}

std::optional<ImportError> StreamPatch(const RunOutputs& outputs, const ImportPlan& plan, const ImportFiles& opened,
                                       const StopRequest* stop, bool dryRun) {
    if (!outputs.PatchStream) {
        return std::nullopt;
    }
    try {
        if (dryRun) {
            ImportedView imported(plan, *opened.Target, opened.SourceFile());
            EncodeImportPatch(plan, imported, outputs.PatchStream, stop);
        } else {
            EncodeImportPatch(plan, *opened.Target, outputs.PatchStream, nullptr);
        }
    } catch (const FileAccessError& error) {
        const NamedFile file = error.Path.empty()          ? NamedFile{{}, "the patch"}
                               : error.Path == plan.Source ? DescribeFile("File1", error.Path)
                                                           : DescribeFile("File2", error.Path);
        if (dryRun) {
            return FileAccessRefusal(file, error.Reason);
        }
        return PatchCutShortError(DescribeFile("File2", plan.Target), file.Shown + ": " + error.Reason);
    }
    return std::nullopt;
}

void RemoveOutputs(const RunOutputs& outputs, FileSystem& files) noexcept {
    std::vector<std::filesystem::path> paths;
    for (const Output& output : Requested(outputs)) {
        paths.push_back(*output.Path);
    }
    RemoveQuietly(files, paths);
}

}  // namespace pellux
