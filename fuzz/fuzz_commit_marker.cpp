// The commit marker reader. Checked: a marker's bytes read as a whole marker
// only when writing back the journals they list gives those very bytes, and
// such a marker, found beside its target, stands for exactly the journals it
// lists; any other bytes vouch for nothing.
//
// Input: the marker's bytes.
#include "engine/journal/CommitMarker.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryFileSystem.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace {

using pellux::fuzz::Check;
using pellux::test::MemoryFileSystem;

const std::filesystem::path Marker = "t.pellux-batch-00000000000000aa";
const std::filesystem::path Journal = "t.pellux-journal";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> bytes(data, data + size);
    const auto listed = pellux::ParseCommitMarker(bytes);
    MemoryFileSystem files;
    files.Put("t", {1, 2, 3});
    files.Put(Marker, bytes);
    const auto target = files.OpenUpdate("t");
    const pellux::MarkerCheck check = pellux::CheckCommitMarker(files, Marker, Journal, *target);
    Check(check.State != pellux::MarkerState::Untrusted, "a marker of this user's was distrusted");
    if (!listed) {
        Check(check.State == pellux::MarkerState::Absent, "bytes that are no marker vouched for a journal");
        return 0;
    }
    MemoryFileSystem written;
    pellux::WriteCommitMarker(written, "w.pellux-batch-00000000000000bb", *listed);
    Check(written.Get("w.pellux-batch-00000000000000bb") == bytes, "a marker reads as journals it does not hold");
    bool listsJournal = false;
    for (const std::filesystem::path& path : *listed) {
        listsJournal = listsJournal || path == Journal;
    }
    Check((check.State == pellux::MarkerState::Stands) == listsJournal, "a marker stands for journals it lists only");
    return 0;
}
