#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pellux {

// What a run found of an earlier, interrupted write step, and what it did.
enum class RecoveryOutcome {
    NoJournal,       // nothing to do
    RolledBack,      // a complete journal: the target is as it was before that import (or undo)
    PartialRemoved,  // the journal was cut short: the target was never touched
    UndoFinished,    // an undo had made every change (its cut, or all its post-image): its journal was removed
    ImportFinished,  // an import had made every change (its post-image): its journal was removed
    FinishedBatch,   // the journal of a batch (or its undo) that had committed: removed, the change finished
};

struct Recovery {
    RecoveryOutcome Outcome = RecoveryOutcome::NoJournal;
    std::string Notice;  // what to tell the user; empty with NoJournal
};

// Deals with the journal of `target`, open for update and locked exclusively,
// whose resolved path is `resolved`; `shown` names it in messages (its field
// and path). Only a journal this user's own run left is acted on (a regular
// file with one name, the user's own, writable by no one else: LeftFile.h),
// and only when it is no larger than this file's journal can be; any other is
// refused (UntrustedJournal) and left where it is. `stop` is looked at while
// the journal is read and checked. A complete journal of this very file is written back, the file
// cut to its old length and made durable, and then the journal removed; a
// partial one is removed, and so is one whose undo had made its last change
// (the cut), and one whose write had finished (the target as its post-image
// says: synced first, never rolled back), and one of a batch whose commit marker exists (every target of
// it was written and durable; of a batch's undo, the cut is made first). A damaged journal, or one made for another
// file (the target replaced since, by a copy say), is never applied: the run is refused and nothing changes. Killed at
// any moment, the next run finishes the work. Once the journal is dealt with, the commit markers named after this
// file that vouch for no journal any more are removed (RemoveMarkersLeftBeside).
[[nodiscard]] std::variant<Recovery, ImportError> RecoverTarget(FileHandle& target,
                                                                const std::filesystem::path& resolved,
                                                                const NamedFile& shown, FileSystem& files,
                                                                const StopRequest* stop = nullptr);

// A run that writes nothing (a dry run) does not recover: it is refused while
// a journal is there, and told how to recover.
[[nodiscard]] std::optional<ImportError> RefuseWhileJournal(FileHandle& target, const std::filesystem::path& resolved,
                                                            const NamedFile& shown, const std::filesystem::path& path,
                                                            FileSystem& files);

// What every run does about an interrupted write before it plans: recovers
// the target (RecoverTarget), what that did added to `notices`; a dry run
// (`dry`) is refused instead while a journal is there (RefuseWhileJournal).
// `path` is the target as the user gave it. Returns the refusal, if any.
[[nodiscard]] std::optional<ImportError> RecoverBeforeRun(FileHandle& target, const std::filesystem::path& resolved,
                                                          const NamedFile& shown, const std::filesystem::path& path,
                                                          bool dry, FileSystem& files, const StopRequest* stop,
                                                          std::vector<std::string>& notices);

}  // namespace pellux
