/*
 * Tests a found file's link count, owner and write access in that order, and returns the first
 * objection as message text.
 */
#include "engine/journal/LeftFile.h"

namespace pellux {

std::optional<std::string> WhyNotTrusted(FileHandle& found, FileHandle& target) {
    const FileOrigin origin = found.Origin();
    if (origin.Links != 1) {
        return "has " + std::to_string(origin.Links) + " names (hard links), not one";
    }
    // The target's origin is read only for an administrator who does not own the file: root
    // accepts user A's file beside A's target, not beside B's.
    if (!origin.OwnedByRunner && !(origin.RunnerIsAdministrator && origin.Owner == target.Origin().Owner)) {
        return "is owned by " + origin.Owner + ", not by the user running this program";
    }
    // Applies to the runner's own files too: ownership alone does not pass.
    if (origin.WritableByOthers) {
        return "may be written by users other than its owner";
    }
    return std::nullopt;
}

}  // namespace pellux
