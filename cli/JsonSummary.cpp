/*
 * Builds the JSON objects for import, batch, undo, recovery and scan runs, and writes them out.
 * The functions that take a result variant test for the error first and return the shared
 * FailureJson object, so a failed run carries none of the success keys. On success they put the
 * object together from the small helpers here, in output order. Import ranges are numbers, while
 * scan positions are hex texts. Nothing is printed until WriteJson, which also deals with text
 * that is not valid UTF-8.
 */
#include "cli/JsonSummary.h"

#include "cli/ScanSummary.h"

#include <cstdint>
#include <ostream>
#include <utility>
#include <vector>

namespace pellux::cli {

namespace {

[[nodiscard]] Json RangeJson(PositionRange range) {
    // A braced list of pairs that start with a string becomes a JSON object. Both ends count, so 5
    // to 8 has "bytes" 4.
    return {{"first", range.First}, {"last", range.Last}, {"bytes", range.Last - range.First + 1}};
}

[[nodiscard]] Json PointerJson(const PointerRewrite& pointer) {
    const auto first = static_cast<std::int64_t>(pointer.FieldIndex);
    // Four bytes with both ends included: index 9 gives first 9 and last 12.
    return {{"block_bytes", {{"first", first}, {"last", first + 3}}},
            {"old_value", pointer.OldValue},
            {"new_value", pointer.NewValue}};
}

[[nodiscard]] std::string_view RecoveryOutcomeName(RecoveryOutcome outcome) noexcept {
    switch (outcome) {
        case RecoveryOutcome::NoJournal:
            return "no_journal";
        case RecoveryOutcome::RolledBack:
            return "rolled_back";
        case RecoveryOutcome::PartialRemoved:
            return "unfinished_journal_removed";
        case RecoveryOutcome::UndoFinished:
            return "undo_finished";
        case RecoveryOutcome::ImportFinished:
            return "import_finished";
        case RecoveryOutcome::FinishedBatch:
            return "batch_finished";
    }
    // Reached only by a value that is none of the enumerators above.
    return "no_journal";
}

[[nodiscard]] Json PathJson(const std::filesystem::path& path) {
    // An absent path becomes null, so a script can tell it from a text without comparing with "".
    if (path.empty()) {
        return nullptr;
    }
    // The JSON string type is std::string, so the char8_t units are copied one by one into chars.
    // Nothing is validated here; WriteJson replaces what is not UTF-8.
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

}  // namespace

Json FailureJson(const ImportError& error) {
    // The status follows Kind; the finer Cause shows only inside "error".
    return {{"status", FailureStatus(error.Kind)}, {"error", ErrorJson(error)}};
}

Json SummaryJson(const ImportPlan& plan) {
    Json pointers = Json::array();
    for (const PointerRewrite& pointer : plan.Pointers) {
        pointers.push_back(PointerJson(pointer));
    }
    // Built apart from the return below so that "from_source" can be nested in it after the
    // target's own first, last and bytes.
    Json region = RangeJson(RegionTargetRange(plan));
    region["from_source"] = RangeJson(RegionSourceRange(plan));
    return {{"occurrences", plan.Occurrences},
            {"pointers", std::move(pointers)},
            {"first_pointer", plan.FirstPointer},
            {"relocation_delta", plan.RelocationDelta},
            {"target_positions_written",
             {{"block", RangeJson(BlockTargetRange(plan))},
              {"raw_region", std::move(region)},
              {"stored_length", RangeJson(LengthTargetRange())}}},
            {"old_stored_length", plan.OldStoredLength},
            {"new_stored_length", plan.NewStoredLength},
            {"size2", plan.Size2Text}};
}

Json ErrorJson(const ImportError& error) {
    // Both branches of the conditional are wrapped in Json because null and a string have no
    // common type of their own.
    return {{"kind", ErrorKindName(error.Kind)},
            {"field", error.Field.empty() ? Json(nullptr) : Json(error.Field)},
            {"message", FullMessage(error)},
            {"cause", ErrorKindName(error.Cause)}};
}

std::string_view ErrorKindName(ImportErrorKind kind) noexcept {
    // The name and the status come from the same row, so a kind's two texts are kept together.
    return RowOf(kind).Name;
}

std::string_view FailureStatus(ImportErrorKind kind) noexcept {
    return RowOf(kind).Status;
}

Json ImportResultJson(const ImportResult& result, bool dryRun, const RunOutputs& outputs) {
    if (const auto* error = std::get_if<ImportError>(&result)) {
        return FailureJson(*error);
    }
    // "status" goes in before the summary is merged, because update appends new keys after those
    // already present. A summary key of the same name would overwrite it.
    Json object = {{"status", dryRun ? "planned" : "imported"}};
    object.update(SummaryJson(std::get<ImportPlan>(result)));
    object["patch"] = PathJson(outputs.Patch);
    // A dry run reports null here even if the caller passed a record path. The patch above is not
    // masked in this way, since a dry run may still write one.
    object["undo_record"] = PathJson(dryRun ? std::filesystem::path() : outputs.UndoRecord);
    return object;
}

Json BatchResultJson(const BatchResult& result, const std::vector<BatchEntry>& entries, bool dryRun,
                     const RunOutputs& outputs) {
    if (const auto* error = std::get_if<ImportError>(&result)) {
        return FailureJson(*error);
    }
    const BatchDone& done = std::get<BatchDone>(result);
    const char* const status = dryRun ? "planned" : "imported";
    Json imports = Json::array();
    // Plans and entries are matched by index alone, so entries must be in the order of the plans
    // and at least as long.
    for (std::size_t k = 0; k < done.Plans.size(); ++k) {
        const ImportPlan& plan = done.Plans[k];
        Json item = {{"status", status},
                     {"line", entries[k].Line},
                     {"file1", PathJson(plan.Source)},
                     {"file2", PathJson(plan.Target)}};
        item.update(SummaryJson(plan));
        imports.push_back(std::move(item));
    }
    // Null means no patch output was asked for; once a patch path is given the value is an array,
    // even when it holds nothing.
    Json patches = nullptr;
    if (!outputs.Patch.empty()) {
        patches = Json::array();
        for (const std::filesystem::path& patch : done.Patches) {
            patches.push_back(PathJson(patch));
        }
    }
    return {{"status", status},
            {"imports", std::move(imports)},
            {"patches", std::move(patches)},
            {"undo_record", PathJson(dryRun ? std::filesystem::path() : outputs.UndoRecord)}};
}

Json ScanResultJson(const ScanResult& scan, const std::filesystem::path& file1, const std::string& ident1) {
    Json occurrences = Json::array();
    for (const Position position : scan.Occurrences) {
        occurrences.push_back(HexPosition(position));
    }
    Json pairs = Json::array();
    for (const ScanPair& pair : scan.Pairs) {
        // The second occurrence of a pair is 8 positions after the first: a first at 17 gives hex
        // 11 and 19. A pair without a pointer value gets null, not 0, which could be a real
        // pointer.
        pairs.push_back({{"first", HexPosition(pair.First)},
                         {"second", HexPosition(pair.First + 8)},
                         {"pointer_field", HexPosition(pair.FieldAt())},
                         {"pointer", pair.Pointer ? Json(*pair.Pointer) : Json(nullptr)}});
    }
    Json runs = Json::array();
    for (const PairRun& run : scan.Runs) {
        // Pair indexes count from 0 inside the scan and from 1 in the output, so the first element
        // of "pairs" is pair 1. The offset is hex text but the size is decimal text.
        runs.push_back({{"first_pair", run.FirstPair + 1},
                        {"last_pair", run.LastPair + 1},
                        {"offset1", HexPosition(run.Offset1)},
                        {"size1", std::to_string(run.Size1)},
                        {"fits_the_fields", FitsTheFields(run)}});
    }
    // The two counts are the scan's own figures and are not taken from the lengths of the lists
    // beside them.
    return {{"status", "scanned"},
            {"file1", PathJson(file1)},
            {"file_length", scan.FileLength},
            {"ident1", ident1},
            {"occurrence_count", scan.OccurrenceCount},
            {"occurrences", std::move(occurrences)},
            {"pair_count", scan.PairCount},
            {"pairs", std::move(pairs)},
            {"runs", std::move(runs)}};
}

Json UndoResultJson(const std::variant<UndoDone, ImportError>& result) {
    if (const auto* error = std::get_if<ImportError>(&result)) {
        return FailureJson(*error);
    }
    const UndoDone& undone = std::get<UndoDone>(result);
    Json targets = Json::array();
    // Summed over the targets, so two that put back 100 and 50 bytes give 150 at the top; with a
    // single target the sum is that target's own figure.
    std::uint64_t restored = 0;
    for (const UndoneTarget& target : undone.Targets) {
        targets.push_back({{"target", PathJson(target.Target)},
                           {"restored_bytes", target.RestoredBytes},
                           {"imported_length", target.ImportedLength},
                           {"old_length", target.OldLength}});
        restored += target.RestoredBytes;
    }
    // One import's record: its target's facts at the top, as always. A
    // batch's: the bytes put back in all, each target's facts in "targets".
    const UndoneTarget* single = undone.OfBatch ? nullptr : &undone.Targets.front();
    // For a record that is not a batch's, Targets must hold at least one entry, because front() on
    // an empty vector is undefined. A batch leaves the pointer null, and the three keys that
    // depend on it become null but stay present, so the object keeps one shape.
    return {{"status", "undone"},
            {"target", single != nullptr ? PathJson(single->Target) : Json(nullptr)},
            {"restored_bytes", restored},
            {"imported_length", single != nullptr ? Json(single->ImportedLength) : Json(nullptr)},
            {"old_length", single != nullptr ? Json(single->OldLength) : Json(nullptr)},
            {"targets", std::move(targets)},
            {"notice", undone.Notice}};
}

Json RecoveryResultJson(const std::variant<Recovery, ImportError>& result, std::string_view notice) {
    if (const auto* error = std::get_if<ImportError>(&result)) {
        return FailureJson(*error);
    }
    const Recovery& recovery = std::get<Recovery>(result);
    // The notice is the caller's text; the recovery itself supplies only the outcome.
    return {{"status", "recovered"}, {"outcome", RecoveryOutcomeName(recovery.Outcome)}, {"notice", notice}};
}

void WriteJson(const Json& object, std::ostream& out) {
    // Indent -1 gives the single line, and false leaves non-ASCII characters unescaped. The
    // replace handler is needed because the default one throws on invalid UTF-8.
    out << object.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

}  // namespace pellux::cli
