#include "engine/run/RunOutputs.h"

#include "engine/undo/UndoRecord.h"
#include "engine/write/ApplyImport.h"

#include <exception>
#include <memory>
#include <span>
#include <string>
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
    return requested;
}

// Two spellings of one path that does not exist yet, told apart without the
// file system's help.
[[nodiscard]] std::filesystem::path Normal(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

}  // namespace

std::optional<ImportError> CheckOutputs(const RunOutputs& outputs, const ImportFiles& opened, FileSystem& files) {
    const std::vector<Output> requested = Requested(outputs);
    for (std::size_t k = 0; k < requested.size(); ++k) {
        const std::filesystem::path& path = *requested[k].Path;
        const std::string shown = DescribeFile(requested[k].Name, path);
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
                                        FileSystem& files, const StopRequest* stop) {
    if (outputs.UndoRecord.empty()) {
        return std::nullopt;
    }
    const auto storage = std::make_unique_for_overwrite<std::uint8_t[]>(CopyChunkBytes);
    const std::span<std::uint8_t> buffer(storage.get(), CopyChunkBytes);
    try {
        WriteUndoRecord(files, outputs.UndoRecord, plan, opened, buffer, stop);
    } catch (const FileAccessError& error) {
        const std::string file = error.Path == outputs.UndoRecord ? DescribeFile("the undo record", error.Path)
                                 : error.Path == plan.Source      ? DescribeFile("File1", error.Path)
                                                                  : DescribeFile("File2", error.Path);
        return FileAccessRefusal(file, error.Reason);
    }
    return std::nullopt;
}

void RemoveOutputs(const RunOutputs& outputs, FileSystem& files) noexcept {
    for (const Output& output : Requested(outputs)) {
        try {
            files.Remove(*output.Path);
        } catch (const std::exception&) {
            // A record left behind is refused by an undo: its target does not
            // hold what it says the import left.
        }
    }
}

}  // namespace pellux
