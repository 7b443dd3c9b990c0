#include "util/clsFile.h"

#include "util/FileReadError.h"
#include "util/SystemReason.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>

namespace pellux {

namespace {

struct StreamCloser {
    void operator()(std::FILE* stream) const noexcept { std::fclose(stream); }
};

}  // namespace

std::string clsFile::Import(std::string File) {
    // The C library stops a path at its first NUL; opening what lies before
    // it would read a file other than the one named.
    if (File.find('\0') != std::string::npos) {
        throw FileReadError(File, "the path contains a NUL character");
    }

    errno = 0;
    const std::unique_ptr<std::FILE, StreamCloser> stream(std::fopen(File.c_str(), "rb"));
    if (!stream) {
        throw FileReadError(File, SystemReason(errno));
    }

    // Read to the end rather than trusting a length taken up front: a folder
    // or a special file reports a length that has nothing to do with what it
    // yields.
    std::string content;
    std::array<char, std::size_t{64} * 1024> chunk{};
    for (;;) {
        errno = 0;
        const std::size_t count = std::fread(chunk.data(), 1, chunk.size(), stream.get());
        content.append(chunk.data(), count);
        if (count < chunk.size()) {
            if (std::ferror(stream.get()) != 0) {
                throw FileReadError(File, SystemReason(errno));
            }
            return content;
        }
    }
}

}  // namespace pellux
