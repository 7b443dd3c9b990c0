#include "engine/patch/ImportPatch.h"

#include "engine/journal/DurableFile.h"
#include "engine/patch/VcdiffPatch.h"
#include "engine/plan/ImportedView.h"
#include "engine/plan/PlannedWrites.h"

#include <algorithm>
#include <exception>
#include <memory>

namespace pellux {

namespace {

// What a byte of the new target is, from the strongest claim to the weakest:
// later writes win over earlier ones and every write over the old bytes.
enum class Source { Written, Zeros, Old, Gap };

// The ranges of the new target with the claim each makes.
struct Claim {
    ByteRange Range;
    Source As;
};

// The claims of one plan's writes, the strongest first.
void AddClaimsOf(std::vector<Claim>& claims, const ImportPlan& plan, const PlannedWrites& writes) {
    claims.push_back({writes.Length, Source::Written});
    for (const BlockPiece& piece : writes.Block) {
        claims.push_back({piece.InTarget, Source::Written});
    }
    // The region's bytes read past the source's end are zeros.
    const std::uint64_t held = plan.SourceLength > writes.RegionSource.Offset
                                   ? std::min(writes.Region.Size, plan.SourceLength - writes.RegionSource.Offset)
                                   : 0;
    claims.push_back({{writes.Region.Offset + held, writes.Region.Size - held}, Source::Zeros});
    claims.push_back({{writes.Region.Offset, held}, Source::Written});
}

// Every claim of `plans` (in the order they are carried out on one target),
// the last plan's first, then the old bytes and the gap past them.
[[nodiscard]] std::vector<Claim> ClaimsOf(const std::vector<const ImportPlan*>& plans, std::uint64_t newLength) {
    std::vector<Claim> claims;
    for (std::size_t k = plans.size(); k-- > 0;) {
        AddClaimsOf(claims, *plans[k], WritesOf(*plans[k]));
    }
    const std::uint64_t oldLength = plans.front()->TargetLength;
    claims.push_back({{0, oldLength}, Source::Old});
    claims.push_back({{oldLength, newLength - oldLength}, Source::Gap});
    return claims;
}

void Append(std::vector<PatchPiece>& pieces, Source as, std::uint64_t offset, std::uint64_t length) {
    if (length == 0) {
        return;
    }
    if (!pieces.empty()) {
        PatchPiece& last = pieces.back();
        if (auto* copy = std::get_if<PatchCopy>(&last); copy != nullptr && as == Source::Old) {
            copy->Length += length;
            return;
        }
        if (auto* run = std::get_if<PatchRun>(&last); run != nullptr && (as == Source::Zeros || as == Source::Gap)) {
            run->Length += length;
            return;
        }
        if (auto* add = std::get_if<PatchAdd>(&last); add != nullptr && as == Source::Written) {
            add->Length += length;
            return;
        }
    }
    switch (as) {
        case Source::Written:
            pieces.emplace_back(PatchAdd{length});
            break;
        case Source::Zeros:
        case Source::Gap:
            pieces.emplace_back(PatchRun{0, length});
            break;
        case Source::Old:
            pieces.emplace_back(PatchCopy{offset, length});
            break;
    }
}

}  // namespace

std::vector<PatchPiece> PatchPiecesOf(const std::vector<const ImportPlan*>& plans) {
    const ImportPlan& last = *plans.back();
    const std::uint64_t newLength = ImportedLength(last, WritesOf(last));
    const std::vector<Claim> claims = ClaimsOf(plans, newLength);
    // Every edge of a claim; between two edges one claim is the strongest.
    std::vector<std::uint64_t> edges{0, newLength};
    for (const Claim& claim : claims) {
        edges.push_back(claim.Range.Offset);
        edges.push_back(claim.Range.End());
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());

    std::vector<PatchPiece> pieces;
    for (std::size_t k = 0; k + 1 < edges.size() && edges[k] < newLength; ++k) {
        const std::uint64_t at = edges[k];
        const auto strongest = std::find_if(claims.begin(), claims.end(), [&](const Claim& claim) {
            return claim.Range.Offset <= at && at < claim.Range.End();
        });
        Append(pieces, strongest == claims.end() ? Source::Gap : strongest->As, at, edges[k + 1] - at);
    }
    return pieces;
}

std::vector<PatchPiece> PatchPiecesOf(const ImportPlan& plan) {
    return PatchPiecesOf(std::vector<const ImportPlan*>{&plan});
}

namespace {

// Hands `sink` the patch of `pieces`, the bytes it adds read from `imported`.
void EncodePatch(const std::vector<PatchPiece>& pieces, FileHandle& imported, const PatchSink& sink,
                 const StopRequest* stop) {
    WriteVcdiffPatch(
        pieces, [&](std::uint64_t offset, std::span<std::uint8_t> into) { imported.ReadAt(offset, into); }, sink, stop);
}

}  // namespace

void WritePatch(FileSystem& files, const std::filesystem::path& path, const std::vector<PatchPiece>& pieces,
                FileHandle& imported, const StopRequest* stop) {
    // A partial patch left behind is refused by every decoder: its last
    // window's checksum or its length does not hold.
    const std::unique_ptr<FileHandle> patch = CreateDurableFile(
        files, path,
        [&](FileHandle& file) {
            std::uint64_t written = 0;
            EncodePatch(
                pieces, imported,
                [&](std::span<const std::uint8_t> bytes) {
                    file.WriteAt(written, bytes);
                    written += bytes.size();
                },
                stop);
        },
        NewFileAccess::Shared);
}

void EncodeImportPatch(const ImportPlan& plan, FileHandle& imported, const PatchSink& sink, const StopRequest* stop) {
    EncodePatch(PatchPiecesOf(plan), imported, sink, stop);
}

void WriteImportPatch(FileSystem& files, const std::filesystem::path& path, const ImportPlan& plan,
                      const ImportFiles& opened, const StopRequest* stop) {
    ImportedView imported(plan, *opened.Target, opened.SourceFile());
    WritePatch(files, path, PatchPiecesOf(plan), imported, stop);
}

}  // namespace pellux
