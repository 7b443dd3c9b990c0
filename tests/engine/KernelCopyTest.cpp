// The copy inside the kernel and its fallbacks, on any file system: the
// kernel's calls are replaced by scripted ones that copy short, refuse in
// each of the ways a real kernel refuses (at once or partway), stop at 0
// early or fail, and the bytes must come out exactly as a copy through
// memory gives them, or the copy must fail naming the target. The same
// scripts then run a whole import, which must end imported or, after a
// fault inside the kernel's copy, restored as it was.
#include "engine/files/PosixFileSystem.h"
#include "engine/journal/SaveRange.h"
#include "engine/plan/PlanImport.h"
#include "engine/write/CopyRange.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/PlanAndApply.h"

#include <gtest/gtest.h>

#include <linux/magic.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace pellux::test {
namespace {

constexpr std::size_t Mib = std::size_t{1} << 20;
constexpr std::size_t Unlimited = std::numeric_limits<std::size_t>::max();

// Copies with pread and pwrite, so that the scripts below copy for real
// whatever the file system under the test folder can do.
[[nodiscard]] std::int64_t PlainCopy(int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                     std::size_t count) {
    // Never empty: a buffer of no bytes has no address to read into.
    std::vector<char> bytes(std::max<std::size_t>(count, 1));
    const ssize_t got = ::pread(from, bytes.data(), count, static_cast<off_t>(fromOffset));
    if (got <= 0) {
        return got;
    }
    return ::pwrite(to, bytes.data(), static_cast<std::size_t>(got), static_cast<off_t>(toOffset));
}

// What a scripted copy_file_range does: it copies at most PerCall bytes a
// call and Limit bytes in all; then it fails with Error, or returns 0 where
// Error is 0. The first Interrupted calls fail with EINTR. With OverReport
// it says it copied a byte more than asked.
struct CopyScript {
    std::size_t PerCall = Unlimited;
    std::size_t Limit = Unlimited;
    int Error = 0;
    int Interrupted = 0;
    bool OverReport = false;
};

// What the scripted FICLONERANGE does: fails with Error, or (0) copies.
struct CloneScript {
    int Error = EOPNOTSUPP;
};

struct KernelCall {
    std::uint64_t FromOffset = 0;
    std::uint64_t ToOffset = 0;
    std::uint64_t Count = 0;

    friend bool operator==(const KernelCall&, const KernelCall&) = default;
};

// A range of one file a call was asked about.
struct RangeCall {
    std::uint64_t Offset = 0;
    std::uint64_t Count = 0;

    friend bool operator==(const RangeCall&, const RangeCall&) = default;
};

// The calls the scripts saw, and the bytes the copy script moved.
struct KernelLog {
    std::vector<KernelCall> Copies;     // only those that moved bytes
    std::vector<KernelCall> Clones;     // every one asked for
    std::vector<RangeCall> WriteBacks;  // every one asked for
    std::size_t CopyCalls = 0;
    std::size_t Copied = 0;
};

// A file system whose copies were not measured: the copy goes through the
// kernel there, as it does in most of these tests.
constexpr std::int64_t Unmeasured = NFS_SUPER_MAGIC;

// The kernel's calls as scripted, the files said to be on `fileSystem` (a
// magic number of fstatfs).
[[nodiscard]] KernelCopy Scripted(CopyScript copy, CloneScript clone, const std::shared_ptr<KernelLog>& log,
                                  int writeBackError = 0, std::int64_t fileSystem = Unmeasured) {
    KernelCopy calls;
    calls.FileSystemType = [fileSystem](int /*descriptor*/) {
        return fileSystem;
    };
    calls.WriteBack = [log, writeBackError](int /*descriptor*/, std::uint64_t offset, std::uint64_t count) {
        log->WriteBacks.push_back({offset, count});
        errno = writeBackError;
        return writeBackError == 0 ? 0 : -1;
    };
    calls.CopyRange = [copy, log, interrupted = std::make_shared<int>(0)](int from, std::uint64_t fromOffset, int to,
                                                                          std::uint64_t toOffset,
                                                                          std::size_t count) -> std::int64_t {
        ++log->CopyCalls;
        if (*interrupted < copy.Interrupted) {
            ++*interrupted;
            errno = EINTR;
            return -1;
        }
        if (log->Copied >= copy.Limit) {
            if (copy.Error == 0) {
                return 0;
            }
            errno = copy.Error;
            return -1;
        }
        const std::size_t ask = std::min({count, copy.PerCall, copy.Limit - log->Copied});
        const std::int64_t moved = PlainCopy(from, fromOffset, to, toOffset, ask);
        if (moved > 0) {
            log->Copied += static_cast<std::size_t>(moved);
            log->Copies.push_back({fromOffset, toOffset, static_cast<std::uint64_t>(moved)});
        }
        return moved > 0 && copy.OverReport ? moved + 1 : moved;
    };
    calls.CloneRange = [clone, log](int from, std::uint64_t fromOffset, int to, std::uint64_t toOffset,
                                    std::uint64_t count) -> int {
        log->Clones.push_back({fromOffset, toOffset, count});
        if (clone.Error != 0) {
            errno = clone.Error;
            return -1;
        }
        const std::int64_t moved = PlainCopy(from, fromOffset, to, toOffset, static_cast<std::size_t>(count));
        return moved == static_cast<std::int64_t>(count) ? 0 : -1;
    };
    return calls;
}

[[nodiscard]] Bytes Pattern(std::size_t size, std::uint8_t seed) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 13 + seed + i / 509) % 251 + 1);
    }
    return bytes;
}

// `into` after `count` bytes of `from` from `fromOffset` were written at
// `toOffset` (as far as `from` goes), growing with 0 like a file.
[[nodiscard]] Bytes AfterCopy(Bytes into, const Bytes& from, std::uint64_t fromOffset, std::uint64_t toOffset,
                              std::uint64_t count) {
    const std::uint64_t copied =
        fromOffset < from.size() ? std::min<std::uint64_t>(count, from.size() - fromOffset) : 0;
    const Bytes moved(from.begin() + static_cast<std::ptrdiff_t>(fromOffset),
                      from.begin() + static_cast<std::ptrdiff_t>(fromOffset + copied));
    if (toOffset + copied > into.size()) {
        into.resize(static_cast<std::size_t>(toOffset + copied), 0);
    }
    std::copy(moved.begin(), moved.end(), into.begin() + static_cast<std::ptrdiff_t>(toOffset));
    return into;
}

[[nodiscard]] std::uint64_t BlockBytesOf(const std::filesystem::path& path) {
    struct stat status {};
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return static_cast<std::uint64_t>(status.st_blksize);
}

class KernelCopyTest : public testing::Test {
protected:
    // Copies `count` bytes of "s" from `from` to "t" at `to` through a file
    // system with the given scripts; returns what CopyFrom returned.
    std::uint64_t Copy(const CopyScript& copy, const CloneScript& clone, std::uint64_t from, std::uint64_t to,
                       std::uint64_t count) {
        PosixFileSystem files(Scripted(copy, clone, log, 0, fileSystem));
        const auto source = files.OpenRead(folder.Path("s"));
        const auto target = files.OpenUpdate(folder.Path("t"));
        return target->CopyFrom(*source, from, to, count);
    }

    TempFolder folder;
    std::shared_ptr<KernelLog> log = std::make_shared<KernelLog>();
    std::int64_t fileSystem = Unmeasured;  // the one both files are said to be on
};

// Every way the kernel's copy can refuse or stop short, at once or partway:
// the rest goes through memory and the bytes are exactly right.
TEST_F(KernelCopyTest, ARefusedOrShortCopyIsFinishedThroughMemory) {
    struct Case {
        const char* name;
        CopyScript script;
        bool kernelCopiedAll;
    };
    std::vector<Case> cases = {
        {"copies all", {}, true},
        {"short copies of 4097 bytes", {.PerCall = 4097}, true},
        {"interrupted twice first", {.Interrupted = 2}, true},
        {"0 at once, before the source's end", {.Limit = 0}, false},
        {"0 partway, before the source's end", {.Limit = 100'003}, false},
    };
    const std::pair<int, const char*> refusals[] = {
        {EXDEV, "EXDEV"}, {EINVAL, "EINVAL"},   {ENOSYS, "ENOSYS"}, {EOPNOTSUPP, "EOPNOTSUPP"},
        {EBADF, "EBADF"}, {ETXTBSY, "ETXTBSY"}, {EPERM, "EPERM"},
    };
    std::vector<std::string> names;
    names.reserve(2 * std::size(refusals));
    for (const auto& [code, name] : refusals) {
        names.push_back(std::string(name) + " at once");
        cases.push_back({names.back().c_str(), {.Limit = 0, .Error = code}, false});
        names.push_back(std::string(name) + " partway, after short copies");
        cases.push_back({names.back().c_str(), {.PerCall = 65'537, .Limit = 200'001, .Error = code}, false});
    }
    const Bytes source = Pattern(3 * Mib + 11, 5);
    const Bytes target = Pattern(5000, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("s", source);
        folder.Write("t", target);
        log = std::make_shared<KernelLog>();
        const std::uint64_t count = source.size() - 7;
        EXPECT_EQ(Copy(c.script, {}, 7, 4001, count), count);
        EXPECT_TRUE(folder.Read("t") == AfterCopy(target, source, 7, 4001, count));
        EXPECT_EQ(log->Copied == count, c.kernelCopiedAll) << log->Copied << " bytes copied by the kernel";
    }
}

// Asked for more than the source holds, the copy ends at the source's end
// whichever way it went, and writes nothing past it.
TEST_F(KernelCopyTest, ACopyPastTheSourcesEndStopsThere) {
    const CopyScript scripts[] = {{}, {.PerCall = 1000}, {.Limit = 0, .Error = EXDEV}, {.Limit = 5000}};
    const Bytes source = Pattern(20'000, 5);
    const Bytes target = Pattern(100, 77);
    for (const CopyScript& script : scripts) {
        SCOPED_TRACE(testing::Message() << "per call " << script.PerCall << ", limit " << script.Limit);
        folder.Write("s", source);
        folder.Write("t", target);
        EXPECT_EQ(Copy(script, {}, 15'000, 50, 1'000'000), 5000U);
        EXPECT_EQ(folder.Read("t"), AfterCopy(target, source, 15'000, 50, 5000));
    }
}

// A fault inside the kernel's copy is a failed write of the target: its
// reason, its file; the import's rollback (below) puts the bytes back.
TEST_F(KernelCopyTest, AFaultInsideTheKernelsCopyFailsTheCopyNamingTheTarget) {
    struct Case {
        const char* name;
        CopyScript script;
        std::string reason;
    };
    const Case cases[] = {
        {"EIO at once", {.Limit = 0, .Error = EIO}, std::strerror(EIO)},
        {"EIO partway", {.PerCall = 65'537, .Limit = 200'001, .Error = EIO}, std::strerror(EIO)},
        {"ENOSPC partway", {.Limit = 300'000, .Error = ENOSPC}, std::strerror(ENOSPC)},
        {"EFBIG partway", {.Limit = 300'000, .Error = EFBIG}, std::strerror(EFBIG)},
        {"more copied than asked", {.OverReport = true}, std::strerror(EIO)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("s", Pattern(Mib, 5));
        folder.Write("t", Pattern(5000, 77));
        try {
            static_cast<void>(Copy(c.script, {}, 0, 100, Mib));
            ADD_FAILURE() << "copied";
        } catch (const FileAccessError& error) {
            EXPECT_EQ(error.Path, folder.Path("t"));
            EXPECT_EQ(error.Reason, c.reason);
        }
    }
}

// On a file system that shares blocks, where both offsets fall on block
// boundaries the whole blocks are shared (FICLONERANGE) and only the tail
// is copied (through memory, the copy chosen there); elsewhere, and where
// sharing is refused, everything is copied. The bytes are right either way.
TEST_F(KernelCopyTest, WholeBlocksAreSharedWhereTheyCanBeAndCopiedWhereNot) {
    fileSystem = BTRFS_SUPER_MAGIC;
    folder.Write("t", {});
    const std::uint64_t b = BlockBytesOf(folder.Path("t"));
    ASSERT_GT(b, 0U);
    struct Case {
        const char* name;
        int cloneError;
        std::uint64_t from, to, count;
        std::vector<KernelCall> clones;
    };
    const Case cases[] = {
        {"aligned, whole blocks and a tail", 0, 2 * b, 3 * b, 5 * b + 123, {{2 * b, 3 * b, 5 * b}}},
        {"aligned, whole blocks only", 0, b, 0, 4 * b, {{b, 0, 4 * b}}},
        {"aligned, less than a block", 0, b, 2 * b, b - 1, {}},
        {"source off a boundary", 0, b + 1, 3 * b, 5 * b, {}},
        {"target off a boundary", 0, 2 * b, 3 * b + 512, 5 * b, {}},
        {"refused: EOPNOTSUPP", EOPNOTSUPP, 2 * b, 3 * b, 5 * b + 123, {{2 * b, 3 * b, 5 * b}}},
        {"refused: EINVAL", EINVAL, 2 * b, 3 * b, 5 * b + 123, {{2 * b, 3 * b, 5 * b}}},
        {"refused: EXDEV", EXDEV, 2 * b, 3 * b, 5 * b + 123, {{2 * b, 3 * b, 5 * b}}},
        {"refused: ENOTTY", ENOTTY, 2 * b, 3 * b, 5 * b + 123, {{2 * b, 3 * b, 5 * b}}},
    };
    const Bytes source = Pattern(static_cast<std::size_t>(9 * b + 300), 5);
    const Bytes target = Pattern(static_cast<std::size_t>(b), 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("s", source);
        folder.Write("t", target);
        log = std::make_shared<KernelLog>();
        EXPECT_EQ(Copy({}, {c.cloneError}, c.from, c.to, c.count), c.count);
        EXPECT_EQ(folder.Read("t"), AfterCopy(target, source, c.from, c.to, c.count));
        EXPECT_EQ(log->Clones, c.clones);
        EXPECT_EQ(log->CopyCalls, 0U);
    }
}

// The copy each file system gets, as the kernel tells it (fstatfs, scripted
// here), is the one chosen for it: shared blocks where they can be, the
// kernel's copy on a file system not measured, memory elsewhere; and where
// sharing or the kernel's copy is refused, the next one takes over.
TEST_F(KernelCopyTest, EachFileSystemGetsTheCopyChosenForIt) {
    folder.Write("t", {});
    const std::uint64_t b = BlockBytesOf(folder.Path("t"));
    enum class Ran { Shared, SharingRefused, Kernel, KernelRefused, Memory };
    struct Case {
        const char* name;
        std::int64_t fileSystem;
        bool aligned;
        int cloneError;
        CopyScript copy;
        Ran ran;
    };
    const Case cases[] = {
        {"ext4, aligned", EXT4_SUPER_MAGIC, true, 0, {}, Ran::Memory},
        {"ext4, unaligned", EXT4_SUPER_MAGIC, false, 0, {}, Ran::Memory},
        {"btrfs, aligned", BTRFS_SUPER_MAGIC, true, 0, {}, Ran::Shared},
        {"btrfs, unaligned", BTRFS_SUPER_MAGIC, false, 0, {}, Ran::Memory},
        {"btrfs, aligned, sharing refused", BTRFS_SUPER_MAGIC, true, EXDEV, {}, Ran::SharingRefused},
        {"xfs, aligned", XFS_SUPER_MAGIC, true, 0, {}, Ran::Shared},
        {"xfs, unaligned", XFS_SUPER_MAGIC, false, 0, {}, Ran::Memory},
        {"xfs, aligned, sharing refused", XFS_SUPER_MAGIC, true, EOPNOTSUPP, {}, Ran::SharingRefused},
        {"unknown, aligned", Unmeasured, true, 0, {}, Ran::Kernel},
        {"unknown, unaligned", Unmeasured, false, 0, {}, Ran::Kernel},
        {"unknown, the kernel's copy refused", Unmeasured, false, 0, {.Limit = 0, .Error = EXDEV}, Ran::KernelRefused},
        {"unknown, fstatfs failing", -1, false, 0, {}, Ran::Kernel},
    };
    const Bytes source = Pattern(static_cast<std::size_t>(9 * b + 300), 5);
    const Bytes target = Pattern(static_cast<std::size_t>(b), 77);
    const std::uint64_t count = 5 * b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("s", source);
        folder.Write("t", target);
        log = std::make_shared<KernelLog>();
        fileSystem = c.fileSystem;
        const std::uint64_t from = c.aligned ? 2 * b : 2 * b + 1;
        EXPECT_EQ(Copy(c.copy, {c.cloneError}, from, 3 * b, count), count);
        EXPECT_EQ(folder.Read("t"), AfterCopy(target, source, from, 3 * b, count));
        const bool shared = c.ran == Ran::Shared || c.ran == Ran::SharingRefused;
        EXPECT_EQ(log->Clones.size(), shared ? 1U : 0U);
        // Sharing is refused here only on file systems whose copies were
        // measured: the bytes then go through memory, not the kernel.
        EXPECT_EQ(log->CopyCalls > 0, c.ran == Ran::Kernel || c.ran == Ran::KernelRefused);
        EXPECT_EQ(log->Copied, c.ran == Ran::Kernel ? count : 0U);
    }
}

// A file system that shares no blocks says so once: the handle does not ask
// again. One that refused a particular range is asked again for the next.
TEST_F(KernelCopyTest, AFileSystemThatSharesNoBlocksIsAskedOnce) {
    folder.Write("t", {});
    const std::uint64_t b = BlockBytesOf(folder.Path("t"));
    const std::pair<int, std::size_t> cases[] = {{EOPNOTSUPP, 1}, {ENOTTY, 1}, {EINVAL, 3}, {EXDEV, 3}};
    for (const auto& [code, asked] : cases) {
        SCOPED_TRACE(std::strerror(code));
        const Bytes source = Pattern(static_cast<std::size_t>(8 * b), 5);
        folder.Write("s", source);
        folder.Write("t", {});
        log = std::make_shared<KernelLog>();
        PosixFileSystem files(Scripted({}, {code}, log, 0, XFS_SUPER_MAGIC));
        const auto from = files.OpenRead(folder.Path("s"));
        const auto to = files.OpenUpdate(folder.Path("t"));
        for (std::uint64_t k = 0; k < 3; ++k) {
            EXPECT_EQ(to->CopyFrom(*from, 2 * k * b, 2 * k * b, 2 * b), 2 * b);
        }
        EXPECT_EQ(log->Clones.size(), asked);
        EXPECT_EQ(folder.Read("t"), Bytes(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(6 * b)));
    }
}

TEST_F(KernelCopyTest, ASharingThatFailsForLackOfSpaceFailsTheCopy) {
    fileSystem = BTRFS_SUPER_MAGIC;
    folder.Write("t", {});
    const std::uint64_t b = BlockBytesOf(folder.Path("t"));
    folder.Write("s", Pattern(static_cast<std::size_t>(4 * b), 5));
    try {
        static_cast<void>(Copy({}, {ENOSPC}, 0, 0, 4 * b));
        ADD_FAILURE() << "copied";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.Path, folder.Path("t"));
        EXPECT_EQ(error.Reason, std::strerror(ENOSPC));
    }
}

// Overlapping ranges of one file never reach the kernel's calls, which
// refuse them or copy them in an order that overwrites bytes before reading
// them; ranges of one file apart from each other do.
TEST_F(KernelCopyTest, OverlappingRangesOfOneFileGoThroughMemory) {
    folder.Write("t", {});
    const std::uint64_t b = BlockBytesOf(folder.Path("t"));
    struct Case {
        const char* name;
        bool secondHandle;
        std::uint64_t from, to, count;
        bool kernel;
    };
    const Case cases[] = {
        {"one handle, one block above", false, 0, b, 3 * Mib, false},
        {"one handle, one block below", false, b, 0, 3 * Mib, false},
        {"two handles, one byte above", true, 0, 1, 3 * Mib, false},
        {"two handles, one block below", true, b, 0, 3 * Mib, false},
        {"one handle, apart", false, 0, 4 * Mib, Mib, true},
        {"two handles, apart", true, 4 * Mib, 0, Mib, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes original = Pattern(5 * Mib, 9);
        folder.Write("t", original);
        log = std::make_shared<KernelLog>();
        PosixFileSystem files(Scripted({}, {0}, log));
        {
            const auto file = files.OpenUpdate(folder.Path("t"));
            const auto reader = c.secondHandle ? files.OpenRead(folder.Path("t")) : nullptr;
            EXPECT_EQ(file->CopyFrom(reader ? *reader : *file, c.from, c.to, c.count), c.count);
        }
        EXPECT_TRUE(folder.Read("t") == AfterCopy(original, original, c.from, c.to, c.count));
        EXPECT_EQ(log->CopyCalls + log->Clones.size() > 0, c.kernel);
    }
}

// The copy asks the system to start writing back each step it copied as it
// goes on to the next, whichever way the step was copied, and only for
// bytes it copied; a refused write-back changes nothing (the final sync
// writes everything back).
TEST_F(KernelCopyTest, EachCopiedStepIsWrittenBackAsTheNextIsCopied) {
    constexpr std::uint64_t Step = 100'000;
    constexpr std::uint64_t To = 4001;
    struct Case {
        const char* name;
        CopyScript script;
        int writeBackError;
        std::uint64_t fromEnd;
        std::vector<RangeCall> writeBacks;
    };
    const std::vector<RangeCall> everyStep = {
        {To, Step}, {To + Step, Step}, {To + 2 * Step, Step}, {To + 3 * Step, 50'000}};
    const Case cases[] = {
        {"in the kernel", {}, 0, 350'007, everyStep},
        {"in the kernel, short copies", {.PerCall = 30'011}, 0, 350'007, everyStep},
        {"through memory, the kernel refusing partway", {.Limit = 150'000, .Error = EXDEV}, 0, 350'007, everyStep},
        {"write-back refused", {}, ENOSYS, 350'007, everyStep},
        {"write-back failing", {}, EIO, 350'007, everyStep},
        {"the source ending early", {}, 0, 210'007, {{To, Step}, {To + Step, Step}, {To + 2 * Step, 10'000}}},
    };
    const Bytes source = Pattern(400'000, 5);
    const Bytes target = Pattern(5000, 77);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("s", source);
        folder.Write("t", target);
        log = std::make_shared<KernelLog>();
        PosixFileSystem files(Scripted(c.script, {}, log, c.writeBackError));
        {
            const auto from = files.OpenRead(folder.Path("s"));
            const auto to = files.OpenUpdate(folder.Path("t"));
            std::vector<std::uint8_t> buffer(4096);
            CopyRange(*from, 7, c.fromEnd, *to, To, 350'000, false, buffer, nullptr, Step);
        }
        Bytes expected = AfterCopy(target, source, 7, To, c.fromEnd - 7);
        expected.resize(To + 350'000, 0);
        EXPECT_TRUE(folder.Read("t") == expected);
        EXPECT_EQ(log->WriteBacks, c.writeBacks);
    }
}

// The bytes a journal saves are written back a step at a time as the next
// are saved, from where they begin in the journal to their end, and every
// byte reaches the journal as the target held it.
TEST_F(KernelCopyTest, TheSavedBytesOfAJournalAreWrittenBackStepByStep) {
    constexpr std::uint64_t At = 333;
    const Bytes target = Pattern(300'000, 5);
    struct Case {
        const char* name;
        ByteRange range;
        std::uint64_t step;
        std::vector<RangeCall> writeBacks;
    };
    const Case cases[] = {
        {"steps of whole buffers and a tail",
         {7, 250'000},
         100'000,
         {{At, 102'400}, {At + 102'400, 102'400}, {At + 204'800, 45'200}}},
        {"a range within one step", {1000, 5000}, 100'000, {{At, 5000}}},
        {"a step of one buffer", {0, 10'000}, 4096, {{At, 4096}, {At + 4096, 4096}, {At + 8192, 1808}}},
        {"nothing to save", {500, 0}, 4096, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("t", target);
        folder.Write("j", Bytes(At, 0));
        log = std::make_shared<KernelLog>();
        PosixFileSystem files(Scripted({}, {}, log));
        {
            const auto from = files.OpenRead(folder.Path("t"));
            const auto journal = files.OpenUpdate(folder.Path("j"));
            std::vector<std::uint8_t> buffer(4096);
            std::uint64_t end = At;
            SaveRange(
                *from, c.range, *journal, At, buffer, nullptr,
                [&](std::span<const std::uint8_t> bytes) {
                    journal->WriteAt(end, bytes);
                    end += bytes.size();
                },
                c.step);
        }
        EXPECT_TRUE(folder.Read("j") == AfterCopy(Bytes(At, 0), target, c.range.Offset, At, c.range.Size));
        EXPECT_EQ(log->WriteBacks, c.writeBacks);
    }
}

// A whole import through kernel copies that refuse or stop short ends
// imported; one whose kernel copy fails partway ends with the target as it
// was, as after any failed write, and no journal left.
TEST(KernelCopyImport, EndsImportedOrRestoredWhateverTheKernelsCopyDoes) {
    constexpr std::int32_t M = 1 << 20;       // as the block's pointers hold it
    constexpr std::size_t MLength = 1 << 20;  // as a file length
    const ScenarioShape shape{"region of several chunks over existing bytes",
                              3 * MLength,
                              0x1001,
                              {300, {{10, M}, {60, M + 3 * M / 2}}, {}},
                              M,
                              500'000,
                              0x2001};
    struct Case {
        const char* name;
        CopyScript script;
        bool imports;
    };
    const Case cases[] = {
        {"copies all", {}, true},
        {"short copies", {.PerCall = 10'007}, true},
        {"EXDEV at once", {.Limit = 0, .Error = EXDEV}, true},
        {"EINVAL partway", {.Limit = 100'001, .Error = EINVAL}, true},
        {"ENOSYS at once", {.Limit = 0, .Error = ENOSYS}, true},
        {"0 partway", {.Limit = 100'001}, true},
        {"EIO at once", {.Limit = 0, .Error = EIO}, false},
        {"EIO partway", {.Limit = 100'001, .Error = EIO}, false},
        {"ENOSPC partway", {.PerCall = 4096, .Limit = 300'000, .Error = ENOSPC}, false},
    };
    const Scenario s = MakeScenario(shape);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ImportFields fields = WriteFiles(folder, s);
        const std::set<std::string> listing = folder.Listing();
        auto log = std::make_shared<KernelLog>();
        PosixFileSystem files(Scripted(c.script, {}, log));
        auto planned = PlanFromFields(fields, files);
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(planned)) << std::get<ImportError>(planned).Message;
        const auto error = ApplyPlan(std::get<ImportPlan>(planned), files);
        EXPECT_GT(log->CopyCalls, 0U);
        if (c.imports) {
            EXPECT_FALSE(error) << error->Message;
            EXPECT_TRUE(folder.Read(s.TargetName()) == s.Expected);
        } else {
            ASSERT_TRUE(error);
            EXPECT_EQ(error->Kind, ImportErrorKind::WriteFailed) << error->Message;
            EXPECT_NE(error->Message.find("was restored as it was"), std::string::npos) << error->Message;
            EXPECT_TRUE(folder.Read(s.TargetName()) == s.TargetBefore());
        }
        EXPECT_EQ(folder.Listing(), listing);
    }
}

}  // namespace
}  // namespace pellux::test
