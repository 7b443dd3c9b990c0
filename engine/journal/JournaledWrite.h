#pragma once

#include "engine/ImportError.h"
#include "engine/files/FileAccess.h"
#include "engine/ByteRange.h"
#include "engine/journal/Journal.h"
#include "engine/StopRequest.h"
#include "engine/journal/WriteSteps.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace pellux {

// One step that changes a target under a journal: an import, or an undo.
struct JournaledStep {
    WriteStep Step = WriteStep::Import;
    std::filesystem::path JournalPath;
    JournalTarget Target;
    std::vector<ByteRange> Saved;  // every byte the changes overwrite inside Target.OldLength
    NamedFile Shown;               // the target as messages name it
    // Names a file a FileAccessError came from, as messages name it.
    NameOfFile Describe;
};

// Carries out `change` on `target` (open for update and locked) so that a
// crash at any moment leaves it as it was, as changed, or with a journal
// that restores it as it was:
//  1. writes the journal of `step.Saved` and makes it and its folder durable;
//     when it cannot, removes it and refuses (nothing written);
//  2. runs `change`, which makes its changes and then the target durable;
//  3. removes the journal and makes that durable.
// A failure or a stop (RunStopped) inside `change` rolls the target back from
// the journal through the same handle (WriteFailed or Stopped), unless the
// step had made its last change, a cut (NotDurable); when the rollback fails
// too, the journal stays for the next run (RestoreFailed). Memory stays
// within `buffer`. Returns nothing on success.
[[nodiscard]] std::optional<ImportError> RunJournaled(const JournaledStep& step, FileHandle& target, FileSystem& files,
                                                      std::span<std::uint8_t> buffer, const StopRequest* stop,
                                                      const std::function<void()>& change);

}  // namespace pellux
