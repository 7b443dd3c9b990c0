/*
 * Lets tests check a patch from outside the engine: one function decodes it with the external
 * program in a child process and waits for it, the other compares two files chunk by chunk. They
 * share no state; a test can decode first and then compare the decoded file with the expected one.
 */
#include "tests/engine/Xdelta3.h"

#include "engine/files/RealFileSystem.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

// The environment xdelta3 is started with: this process's own.
extern char** environ;

namespace pellux::test {

int DecodeWithXdelta3(const std::filesystem::path& old, const std::filesystem::path& patch,
                      const std::filesystem::path& decoded) {
    std::vector<std::string> arguments{PELLUX_XDELTA3, "-d", "-s", old.string(), patch.string(), decoded.string()};
    // These pointers lead into the strings of `arguments`, which must stay alive and unchanged
    // until the spawn has returned.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, and it returns its error number instead of setting errno.
    const int spawned = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    if (spawned != 0) {
        ADD_FAILURE() << PELLUX_XDELTA3 << " could not be started: " << std::strerror(spawned);
        return -1;
    }
    int status = 0;
    // A signal can interrupt the wait (EINTR); waiting again keeps the child from being left
    // unreaped.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            ADD_FAILURE() << "waitpid: " << std::strerror(errno);
            return -1;
        }
    }
    // A child killed by a signal gives 128 plus its number, as shells report it: signal 9 gives
    // 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<std::uint64_t> FirstDifference(const std::filesystem::path& a, const std::filesystem::path& b) {
    RealFileSystem files;
    const auto fileA = files.OpenRead(a);
    const auto fileB = files.OpenRead(b);
    const std::uint64_t sizeA = fileA->Size();
    const std::uint64_t sizeB = fileB->Size();
    const std::uint64_t common = std::min(sizeA, sizeB);
    Bytes chunkA;
    Bytes chunkB;
    for (std::uint64_t done = 0; done < common; done += chunkA.size()) {
        // The last chunk shrinks to what is left: 2.5 MiB in common is read as 1, 1 and 0.5 MiB.
        chunkA.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::uint64_t{1} << 20, common - done)));
        chunkB.resize(chunkA.size());
        fileA->ReadAt(done, chunkA);
        fileB->ReadAt(done, chunkB);
        const auto differs = std::mismatch(chunkA.begin(), chunkA.end(), chunkB.begin());
        if (differs.first != chunkA.end()) {
            return done + static_cast<std::uint64_t>(differs.first - chunkA.begin());
        }
    }
    // The common part is equal here, so only the lengths can differ: sizes 10 and 14 give offset
    // 10, two empty files give unset.
    return sizeA == sizeB ? std::nullopt : std::optional<std::uint64_t>(common);
}

}  // namespace pellux::test
