#pragma once

#include "engine/ImportError.h"
#include "engine/StopRequest.h"
#include "engine/files/FileAccess.h"
#include "engine/journal/Journal.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace pellux {

// Whether `target` still holds exactly what the import of `record` (a
// complete undo record) left: its length, and the content of every range the
// import wrote. Bytes elsewhere may have changed; an undo keeps them. Refuses
// (NotUndoable) naming the first difference; looks at `stop` between chunks.
[[nodiscard]] std::optional<ImportError> CheckUndoable(const JournalContent& record, FileHandle& target,
                                                       const NamedFile& shown, std::span<std::uint8_t> buffer,
                                                       const StopRequest* stop);

// One target of an undo: open for update, locked exclusively, checked by
// CheckUndoable against its part of the record.
struct UndoTarget {
    FileHandle* Handle = nullptr;
    std::filesystem::path Path;  // as it was opened by
    std::filesystem::path Resolved;
    NamedFile Shown;
};

// Takes an import, or a whole batch, back: every target of `record` (an undo
// record, one part per target, in the order of `targets`; `recordPath` where
// `recordFile` was opened) gets back the bytes the import overwrote, from
// `recordFile`, and its old length, as one journaled write of every target
// (RunJournaled, whose rules say what a crash leaves).
[[nodiscard]] std::optional<ImportError> ApplyUndo(const std::vector<JournalContent>& record, FileHandle& recordFile,
                                                   const std::filesystem::path& recordPath,
                                                   const std::vector<UndoTarget>& targets, FileSystem& files,
                                                   std::span<std::uint8_t> buffer, const StopRequest* stop);

// The bytes an undo of `record` puts back.
[[nodiscard]] std::uint64_t RestoredBytes(const JournalContent& record) noexcept;

}  // namespace pellux
