#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/plan/ImportFiles.h"
#include "engine/run/ImportFeedback.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pellux {

// What an undo did to one target.
struct UndoneTarget {
    std::filesystem::path Target;
    std::uint64_t RestoredBytes = 0;   // the bytes the import had overwritten, put back
    std::uint64_t ImportedLength = 0;  // the target's length before the undo
    std::uint64_t OldLength = 0;       // and after it: as before the import
};

// What an undo did: to the one target of an import's record, or to every
// target of a batch's, in the record's order.
struct UndoDone {
    std::vector<UndoneTarget> Targets;
    bool OfBatch = false;
    std::string Notice;  // what to tell the user, a line per target
};

struct UndoOptions {
    // The file to undo the import in; unset: the record's own target, which
    // must still be that very file (no copy put in its place).
    std::optional<std::filesystem::path> Target;
    const StopRequest* Stop = nullptr;
    std::chrono::milliseconds LockWait = DefaultLockWait;
};

// Takes back the import of the undo record at `record`: reads and checks the
// record, opens and locks the target, finishes an interrupted import or undo
// into it first (as an import run does), checks that the target still holds
// what the import left, then puts back the bytes it overwrote and its old
// length, crash-safe and durable. A batch's record takes back every target
// of the batch the same way, each checked before the first is written, as
// one change (ApplyUndo); it names its targets itself, so
// options.Target is refused. The record stays where it is. A refusal or
// failure goes to `feedback`, and so does what was done about an interrupted
// run; the rest is returned for the caller to report.
[[nodiscard]] std::variant<UndoDone, ImportError> RunUndoOn(const std::filesystem::path& record, FileSystem& files,
                                                            ImportFeedback& feedback, const UndoOptions& options = {});

}  // namespace pellux
