#include "engine/run/RunImport.h"

#include "engine/files/RealFileSystem.h"
#include "engine/run/ImportRun.h"

namespace pellux {

void RunImport(const ImportFields& fields, ImportFeedback& feedback) noexcept {
    RealFileSystem files;
    RunImport(fields, feedback, files);
}

void RunImport(const ImportFields& fields, ImportFeedback& feedback, FileSystem& files) noexcept {
    try {
        // The window shows everything through feedback; the result is for
        // front ends that report it otherwise.
        static_cast<void>(RunImportOn(fields, files, feedback));
    } catch (...) {
        // Only the feedback itself throws past the run; there is no one left to tell.
    }
}

}  // namespace pellux
