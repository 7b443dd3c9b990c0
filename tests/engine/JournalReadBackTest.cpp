// What a recovery does with each journal it can find beside a target: one
// that never became complete (its trailer missing or not matching what
// precedes it) is removed without a byte of the target written; one whose
// checksum holds but whose content makes no journal is refused; a complete
// one of one target tells by its post-image whether its write had finished
// (the journal only removed) or not (the target rolled back).
#include "engine/journal/Journal.h"
#include "engine/run/ImportRun.h"
#include "tests/engine/EarlierJournals.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/MemoryFileSystem.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace pellux::test {
namespace {

using Bytes = MemoryFileSystem::Bytes;

// An import over existing bytes that grows its target, run on a memory disk.
struct Imported {
    Scenario s = MakeScenario(
        {"over existing bytes", 400'000, 0x1001, {300, {{10, 0x20000}, {60, 0x20100}}, {}}, 300'000, 360'000, 0x2001});
    std::string Target = "data/" + s.TargetName();
    std::string Journal = Target + std::string(JournalSuffix);

    [[nodiscard]] MemoryFileSystem Files() const {
        MemoryFileSystem files;
        files.Put("data/source.bin", s.Source);
        files.Put(Target, s.Target);
        return files;
    }
    void Run(MemoryFileSystem& files) const {
        ImportFields fields = s.Fields;
        fields.File1 = "data/source.bin";
        fields.File2 = Target;
        RecordingFeedback feedback;
        static_cast<void>(RunImportOn(fields, files, feedback));
    }
    // The import stopped dead at its `k`-th step, as a killed process stops.
    [[nodiscard]] MemoryFileSystem KilledAt(std::size_t k) const {
        MemoryFileSystem files = Files();
        files.CrashAtStep = k;
        EXPECT_THROW(Run(files), SimulatedCrash);
        return files.AfterKill();
    }
    [[nodiscard]] std::size_t Steps() const {
        MemoryFileSystem counting = Files();
        Run(counting);
        return counting.Steps();
    }
};

[[nodiscard]] JournalContent Read(MemoryFileSystem& files, const std::string& path) {
    std::vector<std::uint8_t> buffer(1 << 16);
    return ReadJournal(*files.OpenRead(path), buffer);
}

// The journal as the import wrote it, whole, and what it recorded.
struct Written {
    Bytes Journal;
    JournalContent Content;
};

[[nodiscard]] Written WrittenJournal(const Imported& disk) {
    MemoryFileSystem left = disk.KilledAt(disk.Steps());  // before the journal's removal
    Written written{*left.Get(disk.Journal), Read(left, disk.Journal)};
    EXPECT_EQ(written.Content.State, JournalState::Complete);
    EXPECT_TRUE(written.Content.PostImage);
    return written;
}

TEST(JournalReadBack, OneNeverCompletedIsRemovedWithoutTouchingTheTarget) {
    const Imported disk;
    const Written written = WrittenJournal(disk);
    struct Case {
        const char* Name;
        std::function<Bytes(Bytes)> Change;
    };
    const Case cases[] = {
        {"its trailer missing",
         [](Bytes bytes) {
             return Bytes(bytes.begin(), bytes.end() - 24);
         }},
        {"cut short in its saved bytes",
         [](Bytes bytes) {
             return Bytes(bytes.begin(), bytes.begin() + 100);
         }},
        {"its header lost, a later write kept",
         [](Bytes bytes) {
             std::fill(bytes.begin(), bytes.begin() + 64, std::uint8_t{0});
             return bytes;
         }},
        {"a byte of its saved bytes changed, the trailer intact",
         [](Bytes bytes) {
             bytes[bytes.size() / 2] ^= 0x40;
             return bytes;
         }},
        {"its trailer's checksum changed",
         [](Bytes bytes) {
             bytes.back() ^= 1;
             return bytes;
         }},
        {"its trailer's length changed",
         [](Bytes bytes) {
             bytes[bytes.size() - 16] ^= 1;
             return bytes;
         }},
    };
    // Beside the target as it was (the journal's one sync had not returned,
    // so nothing was written), and beside the target as imported (what a
    // journal that does not check out proves nothing about is left alone).
    for (const Bytes& target : {disk.s.TargetBefore(), disk.s.Expected}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Name << (target == disk.s.Expected ? ", target imported" : ""));
            MemoryFileSystem files = disk.Files();
            files.Rewrite(disk.Target, target);
            files.Put(disk.Journal, c.Change(written.Journal));
            EXPECT_EQ(Read(files, disk.Journal).State, JournalState::Partial);
            RecordingFeedback feedback;
            const auto recovered = RunRecoveryOn(disk.Target, files, feedback);
            ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
            EXPECT_EQ(std::get<Recovery>(recovered).Outcome, RecoveryOutcome::PartialRemoved);
            EXPECT_EQ(files.Get(disk.Target), target);
            EXPECT_FALSE(files.Get(disk.Journal));
            EXPECT_FALSE(files.AfterPowerCut().Get(disk.Journal)) << "its removal is not durable";
        }
    }
}

TEST(JournalReadBack, OneWhoseChecksumHoldsButMakesNoJournalIsRefused) {
    const Imported disk;
    const Written written = WrittenJournal(disk);
    struct Case {
        const char* Name;
        std::function<Bytes(Bytes)> Change;
        const char* Problem;
    };
    const Case cases[] = {
        {"a version this program does not know",
         [](Bytes bytes) {
             bytes[8] = 99;
             return bytes;
         },
         "a version of a journal this program does not know"},
        {"a kind this program does not know",
         [](Bytes bytes) {
             bytes[12] = 9;
             return bytes;
         },
         "a kind of a journal this program does not know"},
        {"another program's magic",
         [](Bytes bytes) {
             bytes[0] = 'X';
             return bytes;
         },
         "not a journal of this program"},
        {"saved bytes that do not add up to its length",
         [](Bytes bytes) {
             bytes.insert(bytes.end() - 24, std::uint8_t{7});
             return bytes;
         },
         "its saved bytes do not add up to its length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemoryFileSystem files = disk.Files();
        const Bytes journal = WithTrailer(c.Change(written.Journal));
        files.Put(disk.Journal, journal);
        const JournalContent read = Read(files, disk.Journal);
        EXPECT_EQ(read.State, JournalState::Damaged);
        EXPECT_EQ(read.Problem, c.Problem);
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, files, feedback);
        ASSERT_TRUE(std::holds_alternative<ImportError>(recovered));
        const std::string& message = std::get<ImportError>(recovered).Message;
        EXPECT_NE(message.find("is damaged"), std::string::npos) << message;
        EXPECT_NE(message.find("deleting it by hand"), std::string::npos) << message;
        EXPECT_EQ(files.Get(disk.Target), disk.s.TargetBefore());
        EXPECT_EQ(files.Get(disk.Journal), journal);
    }
}

TEST(JournalReadBack, APostImageTellsAFinishedImportFromAnInterruptedOne) {
    const Imported disk;
    const Written written = WrittenJournal(disk);
    const auto region = std::ranges::find(written.Content.Outcome.Written, WrittenPart::RawRegion, &WrittenRange::Part);
    ASSERT_NE(region, written.Content.Outcome.Written.end());
    ASSERT_GT(region->Range.Size, 0U);
    struct Case {
        const char* Name;
        std::function<Bytes()> Target;
        std::optional<RecoveryOutcome> Finished;  // unset: rolled back
    };
    const Case cases[] = {
        {"finished", [&] { return disk.s.Expected; }, RecoveryOutcome::ImportFinished},
        {"a written range not as the import leaves it",
         [&] {
             Bytes target = disk.s.Expected;
             target[region->Range.Offset + region->Range.Size / 2] ^= 0x10;
             return target;
         },
         std::nullopt},
        {"the block not written yet",
         [&] {
             Bytes target = disk.s.Expected;
             for (const WrittenRange& range : written.Content.Outcome.Written) {
                 if (range.Part == WrittenPart::Block) {
                     EXPECT_LE(range.Range.End(), disk.s.TargetBefore().size())
                         << "the block lies inside the old length";
                     std::copy_n(disk.s.TargetBefore().begin() + static_cast<std::ptrdiff_t>(range.Range.Offset),
                                 range.Range.Size, target.begin() + static_cast<std::ptrdiff_t>(range.Range.Offset));
                 }
             }
             return target;
         },
         std::nullopt},
        {"longer than the import leaves it",
         [&] {
             Bytes target = disk.s.Expected;
             target.push_back(0);
             return target;
         },
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        MemoryFileSystem files = disk.Files();
        const Bytes target = c.Target();
        files.Rewrite(disk.Target, target);
        files.Put(disk.Journal, written.Journal);
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, files, feedback);
        ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
        const Recovery& recovery = std::get<Recovery>(recovered);
        EXPECT_FALSE(files.Get(disk.Journal));
        if (c.Finished) {
            EXPECT_EQ(recovery.Outcome, *c.Finished);
            EXPECT_EQ(files.Get(disk.Target), target);
            EXPECT_NE(recovery.Notice.find("had already made all its changes"), std::string::npos) << recovery.Notice;
        } else {
            EXPECT_EQ(recovery.Outcome, RecoveryOutcome::RolledBack);
            EXPECT_EQ(files.Get(disk.Target), disk.s.TargetBefore());
        }
    }
}

// A run killed after its last write, before the target's sync: the imported
// bytes are in the page cache only. The recovery that finds them finished
// makes them durable before it removes the journal, or a power cut after it
// would leave the target half written with no journal to put it back.
TEST(JournalReadBack, AFinishedImportIsMadeDurableBeforeItsJournalGoes) {
    const Imported disk;
    const std::size_t steps = disk.Steps();
    std::size_t finished = 0;
    for (std::size_t k = 1; k <= steps; ++k) {
        SCOPED_TRACE(testing::Message() << "killed at step " << k << " of " << steps);
        MemoryFileSystem files = disk.KilledAt(k);
        RecordingFeedback feedback;
        const auto recovered = RunRecoveryOn(disk.Target, files, feedback);
        ASSERT_TRUE(std::holds_alternative<Recovery>(recovered)) << std::get<ImportError>(recovered).Message;
        if (std::get<Recovery>(recovered).Outcome != RecoveryOutcome::ImportFinished) {
            continue;
        }
        ++finished;
        const MemoryFileSystem cut = files.AfterPowerCut();
        EXPECT_EQ(cut.Get(disk.Target), disk.s.Expected);
        EXPECT_FALSE(cut.Get(disk.Journal));
    }
    EXPECT_GT(finished, 0U);
}

}  // namespace
}  // namespace pellux::test
