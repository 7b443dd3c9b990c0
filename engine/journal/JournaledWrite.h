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
// (RecoverTarget). A power cut keeps of each file what was synced, of each
// folder the names as of its last sync, and any part of the rest. The rules,
// in the order a write follows them, and for each sync what a power cut
// without it would lose:
//
//  1. Every target is open for update and locked exclusively, in the one
//     lock order (LocksBefore), from before the plan read it until the write
//     ends; a journal is always reached through the target's own handle,
//     never by reopening its path.
//  2. Before the first byte of a target changes, its journal (Journal.h) is
//     created and written whole: every byte the write overwrites inside the
//     target's old length, that length, what tells the very file apart, for
//     one target whose write is at most PostImageMaxBytes what the write
//     will leave in it (its post-image: the new length and each written range
//     with the checksum of what it leaves there), and last a trailer with the checksum of all before it. Then
//     one sync of the journal, then one of its folder.
//     - The journal's sync: without it the target's bytes could reach the
//       disk while the saved bytes did not, and nothing could put them back.
//       Whatever part of the journal a power cut keeps before this sync
//       returns, its trailer is missing or does not match, so it reads as
//       unfinished, and it is: the target is not touched yet. Recovery
//       removes it.
//     - The folder's sync: without it the journal's name could be lost while
//       the target's bytes were kept, the same loss.
//  3. The target is written, then synced. An import first reserves the disk
//     blocks of the saved bytes, so that a rollback needs no new space.
//     - The target's sync: without it the journal's removal (rule 6), or the
//       marker (rule 4), could reach the disk before the target's bytes, and
//       a power cut would leave a half-written target that no journal can
//       put back.
//  4. With more than one target, a commit marker (CommitMarker.h) listing
//     every journal is created, synced and its folder synced, once every
//     target is durable: removing several journals is never one step, and
//     the marker is what says the write happened. Its existence turns every
//     journal from "roll back" into "only remove". One target needs no
//     marker: its post-image says whether its write happened.
//     - The marker's syncs: without them its content or name could be lost
//       while some journal's removal was kept; the journals left would then
//       roll their targets back alone while the others keep the change.
//  5. A cut of the target below its old length (an undo's last change) comes
//     only after the write stands (rule 4, or for one target after every
//     other change is durable), and is synced: the bytes past a cut are not
//     saved, so a target found cut to the journal's cut length needs no
//     rollback.
//  6. The journals are removed. One target's removal is not synced when
//     its journal has a post-image: a journal that a power cut brings back
//     finds the target as its post-image says (rule 3 made it durable), and
//     recovery only removes it. Without one, the removal is synced with its
//     folder: a journal that came back would roll a finished write back, and
//     the user, told it was done, would find the file as it was. Several
//     targets' journals are all removed, then each of their
//     folders is synced once, and only then the marker is removed, without a
//     sync of its own.
//     - The folders' syncs: without them a journal could come back after a
//       power cut without its marker, and roll its target back alone.
//     - The marker's removal needs none: one that comes back lists no
//       journal that is left, and the next run into its first target
//       removes it (RemoveMarkersLeftBeside).
//  7. A failure or a stop before the write stands rolls every target back
//     from its journal, through its handle, and removes the journal; a
//     rollback that fails keeps the journal for the next run. Whatever is
//     read back from disk (journal, marker) is outside input: only a file
//     this user's own run left (LeftFile.h) and that was made for this very
//     file is ever acted on.
//  8. Recovery removes a journal that is unfinished (rule 2). A complete one
//     of one target over a target as its post-image says is finished: the
//     target is synced, then the journal removed, never rolled back.
//     - That sync: a run killed after its last write may have left the bytes
//       in the page cache only; removing the journal before they are on the
//       disk could leave, after a power cut, a half-written target with no
//       journal. Any other complete journal rolls its target back, synced
//       before the journal's removal (synced with its folder) for the same
//       reason, unless its marker stands or its cut was made.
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
    // journal of a write of one target (rule 2). Asked for only when the
    // write has one target and writes at most PostImageMaxBytes.
    std::function<ImportOutcome(std::span<std::uint8_t>)> PostImage;
    std::uint64_t WrittenBytes = 0;  // how many bytes the change writes: what reading its post-image takes
};

// The most bytes a write of one target may write for its journal to carry a
// post-image. Reading them and their checksums before the write costs about
// a millisecond per 2 MiB from the page cache; the folder sync the post-image
// saves (rule 6) costs a few (about 4 on ext4, measured here). Past this
// size, reading it would cost more than it saves: the journal has none, and
// its removal is synced with its folder.
inline constexpr std::uint64_t PostImageMaxBytes = std::uint64_t{8} << 20U;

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
