// The journal reader and the recovery that acts on it, on files held in
// memory. Checked: a journal that is not applied leaves the target byte for
// byte and the journal where it was; one that is applied leaves the target
// at the journal's old length with its saved bytes back and nothing else
// changed; a genuine journal, untouched, puts the target back as it was.
//
// Input: one byte M. Even M: the rest is the journal found beside the 4 KiB
// target "t". Odd M: a genuine journal is made for "t" first, from byte K
// (0: an import's; 1: a batch's, naming a marker that is not there; 2: an
// undo's, cutting the file to half its length), u16 O and u16 S (the one
// saved range, little-endian), u16 P and byte X (the journal's byte P, taken
// modulo its length, is XOR-ed with X; 0 changes nothing); then the import's
// writes land: the range overwritten, bytes appended.
#include "engine/journal/Journal.h"
#include "engine/run/ImportRun.h"
#include "engine/write/ApplyImport.h"
#include "fuzz/FuzzCheck.h"
#include "tests/support/MemoryFileSystem.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace {

using pellux::fuzz::Check;
using pellux::test::MemoryFileSystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t TargetBytes = 4096;
const std::filesystem::path Target = "t";

class SilentFeedback final : public pellux::ImportFeedback {
public:
    void SetSize2Text(const std::string& /*text*/) override {}
    void SetBusyPointer(bool /*busy*/) override {}
    void ShowMessage(const std::string& /*text*/) override {}
};

[[nodiscard]] Bytes Original() {
    Bytes bytes(TargetBytes);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        bytes[k] = static_cast<std::uint8_t>(k * 7 + 3);
    }
    return bytes;
}

[[nodiscard]] unsigned U16(std::span<const std::uint8_t> in, std::size_t at) {
    return at + 1 < in.size() ? unsigned{in[at]} | (unsigned{in[at + 1]} << 8U) : 0U;
}

// Makes a genuine journal for "t" as the input asks, then the import's writes;
// returns whether the journal was left untouched.
bool MakeGenuine(MemoryFileSystem& files, std::span<const std::uint8_t> in) {
    const unsigned kind = in.empty() ? 0U : in[0] % 3U;
    pellux::JournalTarget saved;
    saved.Path = Target;
    saved.OldLength = TargetBytes;
    if (kind == 1) {
        saved.CommitMarker = "t.pellux-batch-00000000000000aa";
    } else if (kind == 2) {
        saved.OfUndo = true;
        saved.CutTo = TargetBytes / 2;
    }
    const std::uint64_t limit = saved.CutTo.value_or(TargetBytes);
    const std::uint64_t offset = std::min<std::uint64_t>(U16(in, 1), limit);
    const pellux::ByteRange range{offset, std::min<std::uint64_t>(U16(in, 3), limit - offset)};
    {
        const auto target = files.OpenUpdate(Target);
        saved.Identity = target->Identity();
        std::vector<std::uint8_t> buffer(4096);
        static_cast<void>(
            pellux::WriteJournal(files, pellux::JournalPathFor(Target), saved, *target, {range}, buffer, nullptr));
        target->WriteAt(range.Offset, Bytes(static_cast<std::size_t>(range.Size), 0xEE));
        target->WriteAt(TargetBytes, Bytes(100, 0xAB));
    }
    const std::uint8_t flip = in.size() > 7 ? in[7] : 0;
    if (flip != 0) {
        Bytes journal = *files.Get(pellux::JournalPathFor(Target));
        journal[U16(in, 5) % journal.size()] ^= flip;
        files.Rewrite(pellux::JournalPathFor(Target), journal);
    }
    return flip == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> in(data + 1, size - 1);
    MemoryFileSystem files;
    files.Put(Target, Original());
    bool genuine = false;
    if ((data[0] & 1U) != 0) {
        genuine = MakeGenuine(files, in);
    } else {
        files.Put(pellux::JournalPathFor(Target), Bytes(in.begin(), in.end()));
    }
    const Bytes before = *files.Get(Target);
    const Bytes journalBefore = *files.Get(pellux::JournalPathFor(Target));

    pellux::JournalContent content;
    {
        const auto journal = files.OpenRead(pellux::JournalPathFor(Target));
        std::vector<std::uint8_t> buffer(512);
        content = pellux::ReadJournal(*journal, buffer, pellux::SavedBytesKind::Journal, {before.size(), nullptr});
    }
    if (content.State == pellux::JournalState::Complete) {
        for (const pellux::SavedRange& range : content.Ranges) {
            Check(range.InTarget.End() <= content.Target.OldLength, "a saved range past the old length");
            Check(range.JournalOffset + range.InTarget.Size <= journalBefore.size(), "saved bytes past the journal");
        }
    }

    SilentFeedback feedback;
    const auto result = pellux::RunRecoveryOn(Target, files, feedback);
    const Bytes after = *files.Get(Target);
    if (std::holds_alternative<pellux::ImportError>(result)) {
        Check(after == before, "a journal not applied changed the target");
        Check(files.Get(pellux::JournalPathFor(Target)) == journalBefore, "a journal not applied was changed");
        Check(!genuine, "a genuine journal was not applied");
        return 0;
    }
    const pellux::Recovery& recovery = std::get<pellux::Recovery>(result);
    if (recovery.Outcome == pellux::RecoveryOutcome::RolledBack) {
        Check(content.State == pellux::JournalState::Complete, "a journal rolled back that does not read complete");
        Check(after.size() == content.Target.OldLength, "a rollback left another length");
        Bytes expected = before;
        expected.resize(after.size(), 0);
        for (const pellux::SavedRange& range : content.Ranges) {
            const auto from = journalBefore.begin() + static_cast<std::ptrdiff_t>(range.JournalOffset);
            std::copy(from, from + static_cast<std::ptrdiff_t>(range.InTarget.Size),
                      expected.begin() + static_cast<std::ptrdiff_t>(range.InTarget.Offset));
        }
        Check(after == expected, "a rollback wrote more than the saved bytes");
        if (genuine) {
            Check(after == Original(), "a genuine journal did not put the target back");
        }
    } else {
        Check(after == before, "a journal only removed changed the target");
    }
    Check(!files.Get(pellux::JournalPathFor(Target)), "a journal dealt with is still there");
    return 0;
}
