// The one place that decides how a copy between two files moves its bytes:
// for each file system, each pair of devices and each alignment, the copy
// chosen first and the one that goes on after it (after shared blocks, their
// tail or a refusal; after the kernel's copy, what it refused).
#include "engine/files/CopyChoice.h"

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

using enum FileSystemKind;
using enum CopyMethod;

TEST(CopyChoice, SharesAlignedBlocksWhereItCanAndCopiesTheFastestWayElsewhere) {
    struct Case {
        const char* name;
        CopySituation situation;
        CopyMethod first;
        CopyMethod rest;
    };
    const Case cases[] = {
        {"ext4, aligned", {Ext4, Ext4, true, true}, BufferedCopy, BufferedCopy},
        {"ext4, unaligned", {Ext4, Ext4, true, false}, BufferedCopy, BufferedCopy},
        {"ext4, two devices", {Ext4, Ext4, false, true}, BufferedCopy, BufferedCopy},
        {"btrfs, aligned", {Btrfs, Btrfs, true, true}, ShareBlocks, BufferedCopy},
        {"btrfs, unaligned", {Btrfs, Btrfs, true, false}, BufferedCopy, BufferedCopy},
        {"btrfs, aligned, two subvolumes", {Btrfs, Btrfs, false, true}, ShareBlocks, BufferedCopy},
        {"xfs, aligned", {Xfs, Xfs, true, true}, ShareBlocks, BufferedCopy},
        {"xfs, unaligned", {Xfs, Xfs, true, false}, BufferedCopy, BufferedCopy},
        {"xfs, aligned, two devices", {Xfs, Xfs, false, true}, BufferedCopy, BufferedCopy},
        {"xfs to btrfs, aligned", {Xfs, Btrfs, false, true}, BufferedCopy, BufferedCopy},
        {"btrfs to xfs, aligned", {Btrfs, Xfs, false, true}, BufferedCopy, BufferedCopy},
        {"ext4 to xfs, aligned", {Ext4, Xfs, false, true}, BufferedCopy, BufferedCopy},
        {"unknown, one device", {Other, Other, true, false}, KernelCopy, BufferedCopy},
        {"unknown, one device, aligned", {Other, Other, true, true}, KernelCopy, BufferedCopy},
        {"unknown, two devices", {Other, Other, false, false}, BufferedCopy, BufferedCopy},
        {"ext4 to unknown", {Ext4, Other, false, false}, BufferedCopy, BufferedCopy},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseCopy(c.situation), c.first);
        EXPECT_EQ(CopyOfTheRest(c.first, c.situation), c.rest);
    }
}

// Whatever was tried, the rest never goes back to a copy already refused,
// and the buffered copy is the last.
TEST(CopyChoice, TheRestNeverReturnsToARefusedCopy) {
    for (const FileSystemKind kind : {Ext4, Btrfs, Xfs, Other}) {
        for (const bool sameDevice : {false, true}) {
            for (const bool aligned : {false, true}) {
                const CopySituation situation{kind, kind, sameDevice, aligned};
                EXPECT_NE(CopyOfTheRest(ShareBlocks, situation), ShareBlocks);
                EXPECT_EQ(CopyOfTheRest(KernelCopy, situation), BufferedCopy);
                EXPECT_EQ(CopyOfTheRest(BufferedCopy, situation), BufferedCopy);
            }
        }
    }
}

}  // namespace
}  // namespace pellux::test
