/*
 * Finds a 4-byte identifier in a stream of chunks and groups the hits into pairs and runs in one
 * pass. Feed joins the carried bytes to the new chunk and hands each hit to Found, which counts it
 * and opens a pending pointer field for a new pair; FillFields then collects those fields' bytes.
 * Finish sizes the runs and moves the result out, so it comes last.
 */
#include "engine/scan/IdentifierScan.h"

#include "engine/LittleEndian.h"

#include <algorithm>
#include <cstring>

namespace pellux {

namespace {

// The bytes an occurrence may reach back across a chunk's end.
constexpr std::size_t Carry = 3;

// From an occurrence's first byte to its pair's pointer field: the second
// occurrence 8 bytes on, then 4 bytes of it and 8 more.
constexpr std::uint64_t FieldDistance = 20;

}  // namespace

IdentifierScan::IdentifierScan(std::array<std::uint8_t, 4> identifier) : identifier_(identifier) {}

void IdentifierScan::Feed(std::span<const std::uint8_t> chunk) {
    const std::size_t carried = window_.size();
    const std::uint64_t windowStart = fed_ - carried;
    window_.insert(window_.end(), chunk.begin(), chunk.end());
    const std::uint8_t* const base = window_.data();
    std::size_t i = 0;
    // The last occurrence may end inside the carried bytes, which must not be matched again. With
    // fed_ at 100 and that occurrence at 95, the window starts at 97 and the search at index 2,
    // offset 99.
    if (last_ && *last_ + 4 > windowStart) {
        i = static_cast<std::size_t>(*last_ + 4 - windowStart);
    }
    while (i + 4 <= window_.size()) {
        // Looks only at first bytes with three more behind them, so the memcmp below stays inside
        // the window. A start nearer the end waits in the carry for the next chunk.
        const void* hit = std::memchr(base + i, identifier_[0], window_.size() - 3 - i);
        if (hit == nullptr) {
            break;
        }
        i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - base);
        if (std::memcmp(base + i, identifier_.data(), identifier_.size()) == 0) {
            Found(windowStart + i);
            // The rewrite has replaced this one before it looks further, so
            // the next can only start after it.
            i += 4;
        } else {
            ++i;
        }
    }
    // Runs after the search, since a pair just found may have its field in this same chunk. No
    // field byte can lie in the carry: the field starts 12 bytes after the second occurrence, and
    // the carry is at most 3 long.
    FillFields(chunk, fed_);
    fed_ += chunk.size();
    window_.erase(window_.begin(), window_.end() - static_cast<std::ptrdiff_t>(std::min(Carry, window_.size())));
}

void IdentifierScan::Found(std::uint64_t offset) {
    ++result_.OccurrenceCount;
    if (result_.Occurrences.size() < ScanKept) {
        result_.Occurrences.push_back(static_cast<Position>(offset) + 1);
    }
    const bool paired = last_ && offset - *last_ == 8;
    if (paired) {
        const std::uint64_t pairIndex = result_.PairCount++;
        if (result_.Pairs.size() < ScanKept) {
            const std::size_t index = result_.Pairs.size();
            result_.Pairs.push_back({static_cast<Position>(*last_) + 1, std::nullopt});
            pending_.push_back({index, *last_ + FieldDistance});
            // Occurrences at 0, 8, 40 and 48 give one run of two pairs. One more at 25 pairs with
            // neither 8 nor 40, so the pair at 40 then opens a second run.
            if (!result_.Runs.empty() && !loneSinceRun_ && result_.Runs.back().LastPair + 1 == pairIndex) {
                result_.Runs.back().LastPair = index;
            } else {
                result_.Runs.push_back({index, index, result_.Pairs.back().First, 0});
            }
        }
        loneSinceRun_ = false;
    } else if (last_ && !lastPaired_) {
        // The one before paired with neither neighbour.
        loneSinceRun_ = true;
    }
    lastPaired_ = paired;
    last_ = offset;
}

void IdentifierScan::FillFields(std::span<const std::uint8_t> chunk, std::uint64_t chunkOffset) {
    const std::uint64_t chunkEnd = chunkOffset + chunk.size();
    for (PendingField& field : pending_) {
        while (field.Have < 4 && field.Offset + field.Have >= chunkOffset && field.Offset + field.Have < chunkEnd) {
            field.Bytes.at(field.Have) = chunk[static_cast<std::size_t>(field.Offset + field.Have - chunkOffset)];
            ++field.Have;
        }
        if (field.Have == 4) {
            result_.Pairs[field.Pair].Pointer = ReadInt32LE(field.Bytes);
        }
    }
    std::erase_if(pending_, [](const PendingField& field) { return field.Have == 4; });
}

ScanResult IdentifierScan::Finish() {
    result_.FileLength = fed_;
    for (PairRun& run : result_.Runs) {
        // Size1 is a last index, not a length: a single pair at position 1 has its field at 21 to
        // 24, which gives 21 + 3 - 1 = 23.
        run.Size1 = result_.Pairs[run.LastPair].FieldAt() + 3 - run.Offset1;
    }
    return std::move(result_);
}

ScanResult ScanFile(FileHandle& file, std::array<std::uint8_t, 4> identifier, std::size_t chunkBytes,
                    const StopRequest* stop) {
    IdentifierScan scan(identifier);
    const std::uint64_t length = file.Size();
    std::vector<std::uint8_t> chunk(chunkBytes);
    for (std::uint64_t offset = 0; offset < length; offset += chunk.size()) {
        StopIfRequested(stop);
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - offset));
        const std::span<std::uint8_t> part(chunk.data(), bytes);
        file.ReadAt(offset, part);
        scan.Feed(part);
    }
    return scan.Finish();
}

}  // namespace pellux
