#include "engine/run/RunOutputs.h"

#include "engine/CopyBuffer.h"
#include "engine/batch/PlanBatch.h"
#include "engine/journal/CommitMarker.h"
#include "engine/journal/Journal.h"
#include "engine/patch/ImportPatch.h"
#include "engine/plan/ImportedView.h"
#include "engine/plan/PlannedWrites.h"
#include "engine/undo/ReadUndoRecord.h"
#include "engine/undo/UndoRecord.h"
#include "engine/write/ApplyImport.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellux {

namespace {

enum class OutputKind { Patch, UndoRecord };

// A file a run is to create; `Of` names the target a batch's patch is of.
struct Output {
    OutputKind Kind;
    std::filesystem::path Path;
    NamedFile Of;

    [[nodiscard]] const char* Name() const noexcept {
        return Kind == OutputKind::Patch ? "the patch" : "the undo record";
    }
};

// A file the run reads or writes, which no output may name.
struct Input {
    FileIdentity Identity;
    std::string Named;  // as a refusal names it: "File2, the target"
};

// Two spellings of one path that does not exist yet, told apart without the
// file system's help.
[[nodiscard]] std::filesystem::path Normal(const std::filesystem::path& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

// Whether `path` has the name of a journal or of a batch's commit marker:
// a file there would be taken for one by the next run, or block it. Letter
// case aside, as some file systems set it aside.
[[nodiscard]] std::optional<std::string_view> KeptName(const std::filesystem::path& path) {
    const std::u8string utf8 = path.filename().u8string();
    std::string name(utf8.begin(), utf8.end());
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (name.ends_with(JournalSuffix)) {
        return "a journal (names ending in .pellux-journal are kept for the journals of imports)";
    }
    if (name.find(CommitMarkerNamePart) != std::string::npos) {
        return "a batch's commit marker (names holding .pellux-batch- are kept for them)";
    }
    return std::nullopt;
}

// Refuses an output with the name of a journal or a marker, one whose path
// names a file that exists (an input among them), and two outputs at one
// path.
[[nodiscard]] std::optional<ImportError> CheckNew(const std::vector<Output>& requested,
                                                  const std::vector<Input>& inputs, FileSystem& files) {
    for (std::size_t k = 0; k < requested.size(); ++k) {
        const Output& output = requested[k];
        const NamedFile shown = DescribeOtherFile(output.Name(), output.Path);
        if (const auto kept = KeptName(output.Path)) {
            return OutputIsInputError(shown, *kept);
        }
        try {
            if (const auto identity = files.IdentityOf(output.Path)) {
                for (const Input& input : inputs) {
                    if (input.Identity == *identity) {
                        return OutputIsInputError(shown, input.Named);
                    }
                }
                return OutputExistsError(shown);
            }
        } catch (const FileAccessError& error) {
            return FileAccessRefusal(shown, error);
        }
        for (std::size_t j = 0; j < k; ++j) {
            if (Normal(output.Path) == Normal(requested[j].Path)) {
                if (!output.Of.Shown.empty() && !requested[j].Of.Shown.empty()) {
                    return PatchNameClashError(shown, requested[j].Of, output.Of);
                }
                return OutputIsInputError(shown, requested[j].Name());
            }
        }
    }
    return std::nullopt;
}

// Best effort: an output left behind describes a change the target does not
// hold, and is refused where it is used (an undo's check, a decoder's
// checksum).
void RemoveQuietly(FileSystem& files, const std::vector<Output>& outputs) noexcept {
    for (const Output& output : outputs) {
        try {
            files.Remove(output.Path);
        } catch (const std::exception&) {
            // See above.
        }
    }
}

// Writes `outputs` in order, each by `write`; when one cannot be written,
// removes those written before it (each writer removes its own partial
// file) and refuses, naming the file a failure came from by `nameOf`.
[[nodiscard]] std::optional<ImportError> WriteInOrder(
    const std::vector<Output>& outputs, FileSystem& files, const std::function<void(const Output&)>& write,
    const std::function<NamedFile(const std::filesystem::path&)>& nameOf) {
    std::vector<Output> written;
    const Output* writing = nullptr;
    try {
        for (const Output& output : outputs) {
            writing = &output;
            write(output);
            written.push_back(output);
        }
    } catch (const FileAccessError& error) {
        RemoveQuietly(files, written);
        const NamedFile file =
            error.Path == writing->Path ? DescribeOtherFile(writing->Name(), error.Path) : nameOf(error.Path);
        return FileAccessRefusal(file, error);
    } catch (...) {
        RemoveQuietly(files, written);
        throw;
    }
    return std::nullopt;
}

// The outputs of a single import: the patch first, then the record (not
// with `dryRun`).
[[nodiscard]] std::vector<Output> Requested(const RunOutputs& outputs, bool dryRun) {
    std::vector<Output> requested;
    if (!outputs.Patch.empty()) {
        requested.push_back({OutputKind::Patch, outputs.Patch, {}});
    }
    if (!outputs.UndoRecord.empty() && !dryRun) {
        requested.push_back({OutputKind::UndoRecord, outputs.UndoRecord, {}});
    }
    return requested;
}

// The outputs of a batch: one patch per target, in the folder the patch
// path names, then the record.
[[nodiscard]] std::vector<Output> RequestedOfBatch(const RunOutputs& outputs, const BatchFiles& opened, bool dryRun) {
    std::vector<Output> requested;
    if (!outputs.Patch.empty()) {
        for (const RunFile& file : opened.Files) {
            if (file.Target) {
                requested.push_back({OutputKind::Patch, BatchPatchPath(outputs.Patch, file.Path), file.Shown()});
            }
        }
    }
    if (!outputs.UndoRecord.empty() && !dryRun) {
        requested.push_back({OutputKind::UndoRecord, outputs.UndoRecord, {}});
    }
    return requested;
}

// --undo refuses a record of a longer file, so none is written.
[[nodiscard]] std::optional<ImportError> RecordableLength(const std::filesystem::path& record, std::uint64_t longest) {
    if (longest > MaxRecordedLength) {
        return OutOfRangeError(DescribeOtherFile("the undo record", record),
                               "File2 is or would be " + std::to_string(longest) +
                                   " bytes long, and an undo record describes files of at most " +
                                   std::to_string(MaxRecordedLength) + " bytes");
    }
    return std::nullopt;
}

[[nodiscard]] std::span<std::uint8_t> BufferIn(std::optional<CopyBuffer>& storage) {
    return storage.emplace().Bytes();
}

}  // namespace

std::filesystem::path BatchPatchPath(const std::filesystem::path& folder, const std::filesystem::path& target) {
    std::filesystem::path patch = folder / target.filename();
    patch += ".vcdiff";
    return patch;
}

std::optional<ImportError> CheckOutputs(const RunOutputs& outputs, const ImportFiles& opened, FileSystem& files) {
    return CheckNew(
        Requested(outputs, false),
        {{opened.Target->Identity(), "File2, the target"}, {opened.SourceFile().Identity(), "File1, the source"}},
        files);
}

std::optional<ImportError> CheckBatchOutputs(const RunOutputs& outputs, const BatchFiles& opened, FileSystem& files) {
    std::vector<Input> inputs;
    for (const RunFile& file : opened.Files) {
        inputs.push_back(
            {file.Identity, file.Shown().Shown + (file.Target ? ", a target" : ", a source") + " of the batch"});
    }
    return CheckNew(RequestedOfBatch(outputs, opened, false), inputs, files);
}

std::optional<ImportError> WriteOutputs(const RunOutputs& outputs, const ImportPlan& plan, const ImportFiles& opened,
                                        FileSystem& files, const StopRequest* stop, bool dryRun) {
    if (!outputs.UndoRecord.empty() && !dryRun) {
        if (auto refused = RecordableLength(outputs.UndoRecord,
                                            std::max(plan.TargetLength, ImportedLength(plan, WritesOf(plan))))) {
            return refused;
        }
    }
    std::optional<CopyBuffer> storage;
    return WriteInOrder(
        Requested(outputs, dryRun), files,
        [&](const Output& output) {
            if (output.Kind == OutputKind::Patch) {
                WriteImportPatch(files, output.Path, plan, opened, stop);
            } else {
                WriteUndoRecord(files, output.Path, plan, opened, BufferIn(storage), stop);
            }
        },
        [&](const std::filesystem::path& path) {
            return path == plan.Source ? DescribeFile("File1", path) : DescribeFile("File2", path);
        });
}

std::optional<ImportError> WriteBatchOutputs(const RunOutputs& outputs, const std::vector<ImportPlan>& plans,
                                             const BatchFiles& opened, FileSystem& files, const StopRequest* stop,
                                             bool dryRun) {
    std::optional<CopyBuffer> storage;
    BatchViews views(opened);
    for (std::size_t k = 0; k < plans.size(); ++k) {
        views.Add(plans[k], opened.OfImport[k]);
    }
    if (!outputs.UndoRecord.empty() && !dryRun) {
        for (std::size_t f = 0; f < opened.Files.size(); ++f) {
            if (!opened.Files[f].Target) {
                continue;
            }
            try {
                if (auto refused =
                        RecordableLength(outputs.UndoRecord, std::max(opened.Files[f].Length, views.Now(f).Size()))) {
                    return refused;
                }
            } catch (const FileAccessError& error) {
                return FileAccessRefusal(opened.Files[f].Shown(), error);
            }
        }
    }
    std::size_t target = 0;  // the index of the next patch's file
    return WriteInOrder(
        RequestedOfBatch(outputs, opened, dryRun), files,
        [&](const Output& output) {
            if (output.Kind == OutputKind::UndoRecord) {
                WriteBatchUndoRecord(files, output.Path, plans, opened, BufferIn(storage), stop);
                return;
            }
            while (!opened.Files[target].Target) {
                ++target;
            }
            std::vector<const ImportPlan*> into;
            for (std::size_t k = 0; k < plans.size(); ++k) {
                if (opened.OfImport[k].Target == target) {
                    into.push_back(&plans[k]);
                }
            }
            WritePatch(files, output.Path, PatchPiecesOf(into), views.Now(target), stop);
            ++target;
        },
        [&](const std::filesystem::path& path) {
            for (const RunFile& file : opened.Files) {
                if (file.Path == path) {
                    return file.Shown();
                }
            }
            return DescribeOtherFile("a file", path);
        });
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
            return FileAccessRefusal(file, error);
        }
        return PatchCutShortError(DescribeFile("File2", plan.Target), file.Shown + ": " + error.Reason);
    }
    return std::nullopt;
}

void RemoveOutputs(const RunOutputs& outputs, FileSystem& files) noexcept {
    RemoveQuietly(files, Requested(outputs, false));
}

void RemoveBatchOutputs(const RunOutputs& outputs, const BatchFiles& opened, FileSystem& files) noexcept {
    RemoveQuietly(files, RequestedOfBatch(outputs, opened, false));
}

}  // namespace pellux
