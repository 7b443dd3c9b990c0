#pragma once

#include "engine/files/FileAccess.h"
#include "engine/plan/ImportPlan.h"
#include "engine/plan/PlannedWrites.h"

#include <cstdint>
#include <span>

namespace pellux {

// The target as a plan would leave it, read without writing anything: the
// old target's bytes with the region (read from the source as it is now,
// bytes past the planned source length as 0), the block and the new length
// laid over them. What an undo record vouches for, what a patch rebuilds, and
// what a later import of a batch dry run reads, in bounded memory: the region
// stays a reference to its source range. Read-only: every other operation
// throws FileAccessError. `plan`, `target` and `source` (the target itself
// when the plan's source and target are one file) must outlive the view.
class ImportedView final : public FileHandle {
public:
    ImportedView(const ImportPlan& plan, FileHandle& target, FileHandle& source);

    [[nodiscard]] std::uint64_t Size() override { return length_; }
    void ReadAt(std::uint64_t offset, std::span<std::uint8_t> into) override;
    void WriteAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    [[nodiscard]] std::uint64_t CopyFrom(FileHandle& source, std::uint64_t sourceOffset, std::uint64_t offset,
                                         std::uint64_t count) override;
    void Resize(std::uint64_t size) override;
    void Sync() override {}
    void Allocate(std::uint64_t offset, std::uint64_t size) override;
    [[nodiscard]] bool TryLock(FileLock /*lock*/) override { return true; }
    [[nodiscard]] FileIdentity Identity() override { return target_.Identity(); }
    [[nodiscard]] FileOrigin Origin() override { return target_.Origin(); }

    [[nodiscard]] const PlannedWrites& Writes() const noexcept { return writes_; }

private:
    [[noreturn]] void RefuseWrite() const;

    const ImportPlan& plan_;
    FileHandle& target_;
    FileHandle& source_;
    PlannedWrites writes_;
    std::uint64_t length_;
};

}  // namespace pellux
