// A journal or a commit marker found beside a target is acted on only when
// this user's own run left it for this very file. Each crafted one, as a
// real file on a real disk, is refused: the target stays byte for byte as it
// is, the journal stays where it is, and the message says why.
#include "engine/CopyBuffer.h"
#include "engine/files/RealFileSystem.h"
#include "engine/journal/CommitMarker.h"
#include "engine/journal/Journal.h"
#include "engine/journal/Recovery.h"
#include "engine/run/ImportRun.h"
#include "engine/write/ApplyImport.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#if defined(PELLUX_POSIX_FILES)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace pellux::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t TargetBytes = 200'000;
const ByteRange Overwritten{1000, 5000};

// A target whose import was killed half-way, with the journal that import
// left: the block's old bytes saved, the block written over and bytes appended.
class Interrupted {
public:
    // `markerIn` gives the path of the batch's commit marker the journal
    // names, from the target's folder; none for an import's own journal.
    explicit Interrupted(const std::function<fs::path(const fs::path&)>& markerIn = {}) {
        folder_.Write("t.bin", Filler(TargetBytes, 7));
        const fs::path marker = markerIn ? markerIn(fs::canonical(folder_.Root())) : fs::path();
        Before = folder_.Read("t.bin");
        RealFileSystem files;
        const std::unique_ptr<FileHandle> target = files.OpenUpdate(Target());
        const JournalTarget saved{
            files.Resolve(Target()), target->Identity(), TargetBytes, false, std::nullopt, marker};
        std::vector<std::uint8_t> buffer(CopyChunkBytes);
        static_cast<void>(WriteJournal(files, Journal(), saved, *target, {Overwritten}, buffer, nullptr));
        target->WriteAt(Overwritten.Offset, Bytes(Overwritten.Size, 0xEE));
        target->WriteAt(TargetBytes, Bytes(3000, 0xAB));
        Now = folder_.Read("t.bin");
    }

    [[nodiscard]] fs::path Target() const { return fs::canonical(folder_.Root()) / "t.bin"; }
    [[nodiscard]] fs::path Journal() const { return JournalPathFor(Target()); }
    [[nodiscard]] const TempFolder& Folder() const noexcept { return folder_; }
    // Takes the target as it is now for the one a refusal must leave.
    void Remember() { Now = folder_.Read("t.bin"); }

    [[nodiscard]] std::variant<Recovery, ImportError> Recover() const {
        RealFileSystem files;
        RecordingFeedback feedback;
        return RunRecoveryOn(Target(), files, feedback);
    }

    Bytes Before;
    Bytes Now;

private:
    TempFolder folder_;
};

[[nodiscard]] bool SomethingAt(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

TEST(LeftJournal, OneThisUsersRunLeftForThisFileIsRolledBack) {
    const Interrupted disk;
    const auto result = disk.Recover();
    ASSERT_TRUE(std::holds_alternative<Recovery>(result)) << std::get<ImportError>(result).Message;
    EXPECT_EQ(std::get<Recovery>(result).Outcome, RecoveryOutcome::RolledBack);
    EXPECT_EQ(std::get<Recovery>(result).Notice,
              "File2 \"" + disk.Target().string() +
                  "\": an interrupted import was undone; its journal wrote back the 5000 bytes it saved and the "
                  "file's old length of 200000 bytes");
    EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Before);
    EXPECT_FALSE(SomethingAt(disk.Journal()));
}

// A stop asked for while the journal is read and checked ends the run with
// nothing written and the journal kept for the next run.
TEST(LeftJournal, AStopWhileItIsReadEndsTheRunWithNothingWritten) {
    const Interrupted disk;
    RealFileSystem files;
    const std::unique_ptr<FileHandle> target = files.OpenUpdate(disk.Target());
    ASSERT_TRUE(target->TryLock(FileLock::Exclusive));
    StopRequest stop;
    stop.Request(2);
    try {
        static_cast<void>(RecoverTarget(*target, disk.Target(), DescribeFile("File2", disk.Target()), files, &stop));
        ADD_FAILURE() << "the run was not stopped";
    } catch (const RunStopped& stopped) {
        EXPECT_EQ(stopped.Signal, 2);
    }
    EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
    EXPECT_TRUE(SomethingAt(disk.Journal()));
}

#if defined(PELLUX_POSIX_FILES)

// Refused as a journal not applied, with `said` in the message; the target
// as the killed import left it, the journal still there.
void ExpectRefused(const Interrupted& disk, const std::variant<Recovery, ImportError>& result,
                   const std::string& said) {
    ASSERT_TRUE(std::holds_alternative<ImportError>(result));
    const ImportError& error = std::get<ImportError>(result);
    EXPECT_EQ(error.Kind, ImportErrorKind::UntrustedJournal) << error.Message;
    EXPECT_NE(error.Message.find(said), std::string::npos) << error.Message;
    EXPECT_EQ(error.Message.find("could not be undone"), std::string::npos) << error.Message;
    EXPECT_EQ(error.Message.find("as it was before"), std::string::npos) << error.Message;
    EXPECT_TRUE(error.Message.ends_with("nothing was written")) << error.Message;
    EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
    EXPECT_TRUE(SomethingAt(disk.Journal()));
}

void Check(bool done, const char* what) {
    ASSERT_TRUE(done) << what << ": " << std::strerror(errno);
}

TEST(LeftJournal, OneAnyoneElseCouldHaveMadeOrChangedIsRefused) {
    struct Case {
        const char* name;
        std::function<void(Interrupted&)> plant;
        std::string said;
    };
    const Case cases[] = {
        {"a symbolic link to it",
         [](Interrupted& d) {
             fs::rename(d.Journal(), d.Folder().Path("elsewhere"));
             fs::create_symlink(d.Folder().Path("elsewhere"), d.Journal());
         },
         "is a symbolic link, not a file"},
        {"a symbolic link to nothing",
         [](Interrupted& d) {
             fs::remove(d.Journal());
             fs::create_symlink(d.Folder().Path("nothing"), d.Journal());
         },
         "is a symbolic link, not a file"},
        {"a second hard link", [](Interrupted& d) { fs::create_hard_link(d.Journal(), d.Folder().Path("copy")); },
         "has 2 names (hard links), not one"},
        {"writable by its group", [](Interrupted& d) { Check(::chmod(d.Journal().c_str(), 0620) == 0, "chmod"); },
         "may be written by users other than its owner"},
        {"writable by anyone", [](Interrupted& d) { Check(::chmod(d.Journal().c_str(), 0606) == 0, "chmod"); },
         "may be written by users other than its owner"},
        {"a named pipe",
         [](Interrupted& d) {
             fs::remove(d.Journal());
             Check(::mkfifo(d.Journal().c_str(), 0600) == 0, "mkfifo");
         },
         "is a named pipe, not a file"},
        {"a folder",
         [](Interrupted& d) {
             fs::remove(d.Journal());
             fs::create_directory(d.Journal());
         },
         "Is a directory"},
        {"1 TiB, sparse", [](Interrupted& d) { fs::resize_file(d.Journal(), std::uint64_t{1} << 40U); },
         "at 1099511627776 bytes it is larger than any journal of this file can be"},
        {"the target replaced by another file",
         [](Interrupted& d) {
             fs::remove(d.Target());
             d.Folder().Write("t.bin", d.Before);
         },
         "was made for another file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Interrupted disk;
        c.plant(disk);
        disk.Remember();
        ExpectRefused(disk, disk.Recover(), c.said);
        // An import refuses it the same way; a dry run, which reads no
        // journal, refuses while one is there.
        RealFileSystem files;
        RecordingFeedback feedback;
        for (const RunMode mode : {RunMode::Write, RunMode::DryRun}) {
            RunOptions options;
            options.Mode = mode;
            const ImportResult result =
                RunImportOn({disk.Target().string(), disk.Target().string(), "1", "16", "100", "", "", ""}, files,
                            feedback, options);
            ASSERT_TRUE(std::holds_alternative<ImportError>(result));
            if (mode == RunMode::Write) {
                EXPECT_EQ(std::get<ImportError>(result).Kind, ImportErrorKind::UntrustedJournal)
                    << std::get<ImportError>(result).Message;
            }
            EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
        }
    }
}

TEST(LeftJournal, OneOwnedByAnotherUserIsRefusedEvenToRoot) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to give the journal another owner (the process tests run it as two users)";
    }
    const Interrupted disk;
    Check(::chown(disk.Journal().c_str(), 4242, 4242) == 0, "chown");
    ExpectRefused(disk, disk.Recover(), "is owned by uid 4242, not by the user running this program");

    // Root may apply one owned by the target's owner, who could write the target anyway.
    Check(::chown(disk.Target().c_str(), 4242, 4242) == 0, "chown");
    const auto result = disk.Recover();
    ASSERT_TRUE(std::holds_alternative<Recovery>(result)) << std::get<ImportError>(result).Message;
    EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Before);
}

// rm t.bin; cp other.bin t.bin after a killed import: ext4 hands the new file
// the old one's inode number at once, and the journal must tell them apart.
TEST(LeftJournal, AFileCopiedInUnderTheSameInodeNumberIsRefused) {
    Interrupted disk;
    struct stat old {};
    Check(::stat(disk.Target().c_str(), &old) == 0, "stat");
    bool reused = false;
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
        fs::remove(disk.Target());
        disk.Folder().Write("t.bin", Filler(TargetBytes + 3000, 9));
        struct stat now {};
        Check(::stat(disk.Target().c_str(), &now) == 0, "stat");
        reused = now.st_ino == old.st_ino;
    }
    disk.Remember();
    if (!reused) {
        std::cout << "note: the file system gave no inode number again; the identity alone refuses it\n";
    }
    ExpectRefused(disk, disk.Recover(), "was made for another file");
}

// A batch journal's marker is only looked for under its own name pattern,
// never through a link, and only one of this user's that lists the journal
// counts; nothing outside the target's folder is removed.
TEST(LeftMarker, OnlyOneOfThisUsersBesideItsTargetDecides) {
    const TempFolder other;
    other.Write("victim.txt", Bytes{'k', 'e', 'e', 'p'});
    const fs::path otherRoot = fs::canonical(other.Root());
    const fs::path victim = otherRoot / "victim.txt";
    const fs::path elsewhere = otherRoot / "a.bin.pellux-batch-0123456789abcdef";
    const auto at = [](const fs::path& path) {
        return [path](const fs::path&) {
            return path;
        };
    };

    // A marker the journal names outside the pattern is never opened.
    {
        const Interrupted disk(at(victim));
        const auto result = disk.Recover();
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        EXPECT_EQ(std::get<ImportError>(result).Kind, ImportErrorKind::UntrustedJournal);
        EXPECT_NE(std::get<ImportError>(result).Message.find("is not a name this program gives a commit marker"),
                  std::string::npos)
            << std::get<ImportError>(result).Message;
        EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
        EXPECT_TRUE(SomethingAt(disk.Journal()));
        EXPECT_TRUE(SomethingAt(victim));
    }
    // One that is a symbolic link is refused, and what it points at stays.
    {
        const Interrupted disk(at(elsewhere));
        fs::create_symlink(victim, elsewhere);
        const auto result = disk.Recover();
        ASSERT_TRUE(std::holds_alternative<ImportError>(result));
        EXPECT_NE(std::get<ImportError>(result).Message.find("is a symbolic link, not a file"), std::string::npos)
            << std::get<ImportError>(result).Message;
        EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
        EXPECT_TRUE(SomethingAt(victim));
        fs::remove(elsewhere);
    }
    // A whole marker of this user's listing the journal keeps the import;
    // lying beside another target, it is left there for that target's run.
    {
        const Interrupted disk(at(elsewhere));
        RealFileSystem files;
        WriteCommitMarker(files, elsewhere, {disk.Journal()});
        const auto result = disk.Recover();
        ASSERT_TRUE(std::holds_alternative<Recovery>(result)) << std::get<ImportError>(result).Message;
        EXPECT_EQ(std::get<Recovery>(result).Outcome, RecoveryOutcome::FinishedBatch);
        EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
        EXPECT_FALSE(SomethingAt(disk.Journal()));
        EXPECT_TRUE(SomethingAt(elsewhere));
        fs::remove(elsewhere);
    }
    // Beside its target, the marker goes once no journal it lists is left.
    {
        const auto beside = [](const fs::path& folder) {
            return folder / "t.bin.pellux-batch-00000000000000aa";
        };
        const Interrupted disk(beside);
        const fs::path marker = beside(fs::canonical(disk.Folder().Root()));
        RealFileSystem files;
        WriteCommitMarker(files, marker, {disk.Journal()});
        const auto result = disk.Recover();
        ASSERT_TRUE(std::holds_alternative<Recovery>(result)) << std::get<ImportError>(result).Message;
        EXPECT_EQ(std::get<Recovery>(result).Outcome, RecoveryOutcome::FinishedBatch);
        EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Now);
        EXPECT_EQ(disk.Folder().Listing(), std::set<std::string>{"t.bin"});
    }
    // One cut short, or listing other journals, vouches for nothing: the
    // target rolls back.
    for (const bool whole : {false, true}) {
        const Interrupted disk(at(elsewhere));
        RealFileSystem files;
        WriteCommitMarker(files, elsewhere, {otherRoot / "another.bin.pellux-journal"});
        if (!whole) {
            fs::resize_file(elsewhere, fs::file_size(elsewhere) - 3);
        }
        const auto result = disk.Recover();
        ASSERT_TRUE(std::holds_alternative<Recovery>(result)) << std::get<ImportError>(result).Message;
        EXPECT_EQ(std::get<Recovery>(result).Outcome, RecoveryOutcome::RolledBack);
        EXPECT_EQ(disk.Folder().Read("t.bin"), disk.Before);
        fs::remove(elsewhere);
    }
}

#endif

}  // namespace
}  // namespace pellux::test
