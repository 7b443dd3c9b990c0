#pragma once

#include <cstdint>

namespace pellux {

// Told how far a long copy has come, after each chunk of it, on the thread
// that copies. Called once per chunk of megabytes: an implementation that
// draws should decide cheaply whether to, and draw rarely.
class CopyProgress {
public:
    CopyProgress() = default;
    CopyProgress(const CopyProgress&) = delete;
    CopyProgress& operator=(const CopyProgress&) = delete;
    CopyProgress(CopyProgress&&) = delete;
    CopyProgress& operator=(CopyProgress&&) = delete;
    virtual ~CopyProgress() = default;

    // `done` of `total` bytes are copied; `done` only grows, and reaches `total` at the end.
    virtual void Copied(std::uint64_t done, std::uint64_t total) = 0;
};

// Tells `progress` (which may be null) how far the copy has come.
inline void ReportCopied(CopyProgress* progress, std::uint64_t done, std::uint64_t total) {
    if (progress != nullptr) {
        progress->Copied(done, total);
    }
}

}  // namespace pellux
