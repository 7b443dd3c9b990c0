#pragma once

namespace pellux {

// The file systems whose copies were measured apart; every other one is
// Other.
enum class FileSystemKind {
    Ext4,
    Btrfs,
    Xfs,
    Other,
};

// What the system tells of the two files and the ranges of one copy.
struct CopySituation {
    FileSystemKind Source = FileSystemKind::Other;
    FileSystemKind Target = FileSystemKind::Other;
    bool SameDevice = false;
    // Both offsets fall on a block boundary of the target and the range
    // holds a whole block at least, and the target's file system has not
    // said it cannot share blocks at all.
    bool BlockAligned = false;
};

// How a copy between two files moves its bytes.
enum class CopyMethod {
    ShareBlocks,   // FICLONERANGE: both files point at the same disk blocks, nothing is copied
    KernelCopy,    // copy_file_range: inside the kernel, on some file systems on the server
    BufferedCopy,  // pread and pwrite through a buffer
};

// The copy that is fastest when the bytes must reach the disk, for these
// files.
[[nodiscard]] CopyMethod ChooseCopy(const CopySituation& situation) noexcept;

// The copy that goes on where `before` stopped: after shared blocks, the
// tail shorter than a block, or the whole range where sharing was refused;
// after the kernel's copy, whatever it refused. Nothing refuses the buffered
// copy, whose faults are those of its reads and writes.
[[nodiscard]] CopyMethod CopyOfTheRest(CopyMethod before, const CopySituation& situation) noexcept;

}  // namespace pellux
