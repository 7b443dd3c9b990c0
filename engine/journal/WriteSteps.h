#pragma once

#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"
#include "engine/ByteRange.h"
#include "engine/journal/Journal.h"
#include "engine/StopRequest.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellux {

// The journal's side of every journaled write (JournaledWrite.h): the
// journal written first, and on any failure the rollback from it.

// How a failure's file is named in a message: its field and path.
using NameOfFile = std::function<NamedFile(const std::filesystem::path&)>;

// Writes the journal of `target` (see WriteJournal), turning its failures
// into refusals: nothing of the target has changed yet. `shown` names the
// target; a failure of another file than the journal (a read of the target)
// is named by `nameOf`.
[[nodiscard]] std::variant<std::unique_ptr<FileHandle>, ImportError> WriteJournalOrRefuse(
    FileSystem& files, const std::filesystem::path& journalPath, const JournalTarget& saved, FileHandle& target,
    const std::vector<ByteRange>& ranges, std::span<std::uint8_t> buffer, const StopRequest* stop,
    const NamedFile& shown, const NameOfFile& nameOf);

// How the writes of a step ended when they did not all happen: a failure
// (naming the file and the reason) or the signal that stopped them.
struct WriteInterruption {
    std::string Failure;
    int StoppedBy = 0;
};

// Runs `writes`, catching whatever stops them: a failed write, a stop, a
// fault. Returns that, or nothing when they all happened.
[[nodiscard]] std::optional<WriteInterruption> RunWrites(const std::function<void()>& writes, const NameOfFile& nameOf);

// The error of an interrupted step (an import's, a batch's or an undo's)
// once the rollback was tried: `notRestored` says why `targets` (a target's
// name, or BatchTargets()) could not be put back, when it could not.
[[nodiscard]] ImportError InterruptedError(const WriteInterruption& interruption, const NamedFile& targets,
                                           const std::optional<std::string>& notRestored,
                                           WriteStep step = WriteStep::Import);

// How a rollback from a journal went.
struct Rollback {
    std::optional<std::string> NotRestored;  // why the target could not be put back; the journal is kept
    bool CutMade = false;  // the step had made its last change, the cut: nothing was rolled back, the journal is kept
};

// Puts the target back as its journal at `journalPath` saved it, through
// `target`, the handle that wrote (never by reopening the path: a file
// renamed over the target since must not be touched), then removes the
// journal. `journal` is the journal's open handle, or null when it was
// closed. An undo's journal whose cut was made is left alone (see
// CutWasMade): the next run only removes it.
[[nodiscard]] Rollback UndoFromJournal(std::unique_ptr<FileHandle> journal, const std::filesystem::path& journalPath,
                                       FileHandle& target, FileSystem& files, std::span<std::uint8_t> buffer,
                                       const NameOfFile& nameOf);

// Removes the journal and makes the removal durable. Best effort: a journal
// left behind after a rollback only rolls back once more what already is.
// Only file errors are swallowed: whatever else stops the run goes on.
void RemoveJournal(FileSystem& files, const std::filesystem::path& journal);

}  // namespace pellux
