#pragma once

#include "engine/ImportError.h"
#include "engine/batch/BatchRun.h"
#include "engine/journal/Recovery.h"
#include "engine/plan/ImportPlan.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"
#include "engine/scan/IdentifierScan.h"

#include <nlohmann/json.hpp>

#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pellux::cli {

// The results of pellux-import --json: one object per run, with the facts of
// the text summary as numbers under snake_case keys, for scripts. Each piece
// is a function of its own so that every kind of run builds its object from
// the same parts. Keys keep the order they are added in, "status" first.
using Json = nlohmann::ordered_json;

// The facts of one import's summary (no "status"): occurrences, pointers
// (each field's block bytes, old and new value), first_pointer,
// relocation_delta, target_positions_written (block, raw_region with the
// source positions it comes from, stored_length), old_stored_length,
// new_stored_length, size2.
[[nodiscard]] Json SummaryJson(const ImportPlan& plan);

// {"kind", "field", "message", "cause"}: the error's kind (ErrorKindName),
// the field it is about or null, the message shown on standard error
// (FullMessage), and its kind at its finest (ImportError::Cause: the kind
// itself, or one split from it such as "busy_file").
[[nodiscard]] Json ErrorJson(const ImportError& error);

// The kind as docs/command.md lists it: "empty_file", "invalid_field", ...
// (ErrorKindRow::Name)
[[nodiscard]] std::string_view ErrorKindName(ImportErrorKind kind) noexcept;

// The "status" of a run that ended with an error of this kind: "refused"
// (nothing written), "failed" (a write failed) or "stopped" (by a signal)
// (ErrorKindRow::Status).
[[nodiscard]] std::string_view FailureStatus(ImportErrorKind kind) noexcept;

// The object of any run that ended with `error`: "status" (FailureStatus) and "error".
[[nodiscard]] Json FailureJson(const ImportError& error);

// A single import's object: "status" ("imported", with `dryRun` "planned",
// or FailureStatus) and the summary's facts, or "error"; "patch" and
// "undo_record", the paths of those written, or null.
[[nodiscard]] Json ImportResultJson(const ImportResult& result, bool dryRun, const RunOutputs& outputs = {});

// A recovery's object: "status" "recovered", "outcome" ("rolled_back",
// "unfinished_journal_removed", "undo_finished", "import_finished" or "no_journal") and "notice" (`notice`, the
// sentence the text output prints); or FailureStatus and "error".
[[nodiscard]] Json RecoveryResultJson(const std::variant<Recovery, ImportError>& result, std::string_view notice);

// A batch's object: "status" ("imported", with `dryRun` "planned", or
// FailureStatus), "imports", one SummaryJson per import in order with its
// "status", "file1", "file2" and "line" (of the batch file, where its table
// starts), "patches" (the paths of the patches written, one per target, or
// null) and "undo_record" (the record's path, or null); or "error".
[[nodiscard]] Json BatchResultJson(const BatchResult& result, const std::vector<BatchEntry>& entries, bool dryRun,
                                   const RunOutputs& outputs = {});

// An undo's object: "status" "undone", "target", "restored_bytes",
// "imported_length", "old_length", "targets" (each target's own four facts)
// and "notice"; or FailureStatus and "error". Of a batch's record, "target",
// "imported_length" and "old_length" are null and "restored_bytes" counts
// every target's.
[[nodiscard]] Json UndoResultJson(const std::variant<UndoDone, ImportError>& result);

// A scan's object: "status" "scanned", "file1" (the path), "file_length", "ident1",
// "occurrence_count", "occurrences" (hex positions), "pair_count", "pairs"
// (first, second, pointer_field as hex positions; pointer, null past the
// file's end) and "runs" (first_pair, last_pair, offset1, size1 as the
// fields' texts, fits_the_fields).
[[nodiscard]] Json ScanResultJson(const ScanResult& scan, const std::filesystem::path& file1,
                                  const std::string& ident1);

// Writes `object` on one line. Bytes that are not UTF-8 (a path's, say) are
// written as U+FFFD, so that the output always parses.
void WriteJson(const Json& object, std::ostream& out);

}  // namespace pellux::cli
