#pragma once

#include "engine/ByteRange.h"
#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/Journal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace pellux {

// How a write survives a crash. Every change this program makes to a target
// (an import, a batch of imports, an undo, a batch's undo) is one journaled
// write of one or more targets, and a crash, a power cut, a failure or a stop
// at any moment leaves every target as it was, every target as changed, or
// journals that the next run into each target uses to finish the work
// (RecoverTarget). The rules, in the order a write follows them:
//
//  1. Every target is open for update and locked exclusively, in the one
//     lock order (LocksBefore), from before the plan read it until the write
//     ends; a journal is always reached through the target's own handle,
//     never by reopening its path.
//  2. Before the first byte of a target changes, its journal (Journal.h)
//     saves every byte the write overwrites inside the target's old length,
//     that length and what tells the very file apart. The journal is synced,
//     then its trailer written: a journal without a trailer is partial and
//     proves the target untouched, so the trailer must never reach the disk
//     before the bytes it vouches for. Then the journal and its folder are
//     synced: a journal whose name a power cut loses protects nothing.
//  3. The target is written, then synced. An import first reserves the disk
//     blocks of the saved bytes, so that a rollback needs no new space.
//  4. With more than one target, a commit marker (CommitMarker.h) listing
//     every journal is created and synced with its folder, once every target
//     is durable: removing several journals is never one step, and the
//     marker is what says the write happened. Its existence turns every
//     journal from "roll back" into "only remove". One target needs no
//     marker: the removal of its journal decides.
//  5. A cut of the target below its old length (an undo's last change) comes
//     only after the write stands (rule 4, or for one target after every
//     other change is durable): the bytes past a cut are not saved, so a
//     target found cut to the journal's cut length needs no rollback.
//  6. The journals are removed, each removal synced with its folder; the
//     marker goes last, and only once every journal's removal is durable: a
//     journal that came back after a power cut without its marker would roll
//     its target back alone.
//  7. A failure or a stop before the write stands rolls every target back
//     from its journal, through its handle, and removes the journal; a
//     rollback that fails keeps the journal for the next run. Whatever is
//     read back from disk (journal, marker) is outside input: only a file
//     this user's own run left (LeftFile.h) and that was made for this very
//     file is ever acted on.
//
// The README and docs/formats.md point here rather than restate these.

// How a failure's file is named in a message: its field and path.
using NameOfFile = std::function<NamedFile(const std::filesystem::path&)>;

// A file a run opened, under the path it opened it by, as messages name it.
struct KnownFile {
    std::filesystem::path Path;
    NamedFile Shown;
};

// The one way a run names the file a failure came from: as the first of
// `known` opened by that path names it; any other path is one of the files
// the run writes beside its targets, a journal.
[[nodiscard]] NamedFile NameAmong(std::span<const KnownFile> known, const std::filesystem::path& path);

// One target of a journaled write.
struct JournaledTarget {
    FileHandle* Handle = nullptr;  // open for update, locked exclusively
    // What its journal says of it. Its cut length, when set, is the write's
    // last change to it (rule 5); the marker is set by RunJournaled.
    JournalTarget Journal;
    std::vector<ByteRange> Saved;  // every byte the change overwrites inside Journal.OldLength
    NamedFile Shown;               // the target as messages name it
    // What the change leaves in the target, read without writing (its
    // checksums XXH3), through the buffer it is given: the post-image of the
    // journal of a write of one target (rule 2), which must have it. Not
    // asked for when the write has several targets.
    std::function<ImportOutcome(std::span<std::uint8_t>)> PostImage;
};

// Carries out `change`, which writes every target of `targets`, by the rules
// above. `change` only writes: RunJournaled makes each target durable after
// it and makes the cuts. Memory stays within `buffer`; `stop` is looked at
// while the journals are written, and by `change`.
//
// What a run is told:
//  - a journal that cannot be written: its refusal, nothing written (the
//    journals written so far removed);
//  - a failure or a stop before the write stands: every target rolled back
//    (WriteFailed or Stopped), or a rollback that failed too (RestoreFailed,
//    its journal kept for the next run);
//  - one target whose last change, the cut, was made but what makes the
//    write last could not be (the cut's sync, the removal of its journal):
//    NotDurable, the journal kept to be removed by the next run;
//  - several targets whose commit marker failed but may still count:
//    BatchCommitNotDurable, the journals kept; a cut that fails once the
//    marker stands: UnfinishedCut, its journal and the marker kept.
// `nameOf` names the file a failure came from; `step` says whether the write
// is an import or an undo. Returns nothing on success.
[[nodiscard]] std::optional<ImportError> RunJournaled(std::vector<JournaledTarget>& targets, FileSystem& files,
                                                      std::span<std::uint8_t> buffer, const StopRequest* stop,
                                                      const NameOfFile& nameOf, WriteStep step,
                                                      const std::function<void()>& change);

}  // namespace pellux
