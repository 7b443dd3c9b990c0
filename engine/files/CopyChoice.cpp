#include "engine/files/CopyChoice.h"

namespace pellux {

namespace {

// Btrfs and XFS (made with reflink, as mkfs.xfs does by default) share
// blocks between files; ext4 cannot.
[[nodiscard]] bool SharesBlocks(FileSystemKind kind) noexcept {
    return kind == FileSystemKind::Btrfs || kind == FileSystemKind::Xfs;
}

// Measured with the bytes made durable by one fdatasync at the end and their
// write-back started as the copy goes: on ext4, XFS and Btrfs, copying
// through memory was as fast as copy_file_range or faster (on ext4 by a
// fifth, the kernel's copy waiting longer in fdatasync). The kernel's copy
// is kept for file systems not measured, where it may be what copies on the
// server without the bytes crossing the network (NFS, SMB); only within one
// of them, as the kernel copies between two only as splicing through memory.
[[nodiscard]] CopyMethod CopyOfBytes(const CopySituation& situation) noexcept {
    return situation.SameDevice && situation.Target == FileSystemKind::Other ? CopyMethod::KernelCopy
                                                                             : CopyMethod::BufferedCopy;
}

}  // namespace

CopyMethod ChooseCopy(const CopySituation& situation) noexcept {
    // Btrfs shows each subvolume as a device of its own, yet shares blocks
    // between them.
    const bool oneFileSystem = situation.SameDevice || situation.Target == FileSystemKind::Btrfs;
    if (situation.BlockAligned && situation.Source == situation.Target && SharesBlocks(situation.Target) &&
        oneFileSystem) {
        return CopyMethod::ShareBlocks;
    }
    return CopyOfBytes(situation);
}

CopyMethod CopyOfTheRest(CopyMethod before, const CopySituation& situation) noexcept {
    switch (before) {
        case CopyMethod::ShareBlocks:
            return CopyOfBytes(situation);
        case CopyMethod::KernelCopy:
        case CopyMethod::BufferedCopy:
            break;
    }
    return CopyMethod::BufferedCopy;
}

}  // namespace pellux
