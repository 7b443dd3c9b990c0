// Undo records made or changed by hand: --undo writes what a record says
// where it says, so a record that describes no import this program could
// have made is refused before the target is touched, whatever its checksum.
#include "engine/files/RealFileSystem.h"
#include "engine/run/ImportRun.h"
#include "engine/run/UndoRun.h"
#include "engine/undo/ReadUndoRecord.h"
#include "tests/engine/ImportScenario.h"
#include "tests/support/TempFolder.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellux::test {
namespace {

// An undo record taken apart into its fields (layout: engine/undo/UndoRecordFormat.h),
// to be changed and put together again with a trailer that vouches for it.
struct RecordParts {
    // Takes 32 bytes in the record: Part in 4, 4 more that TakeApart skips, then three fields of
    // 8.
    struct Written {
        std::uint32_t Part = 0;
        std::uint64_t Offset = 0;
        std::uint64_t Size = 0;
        std::uint64_t Checksum = 0;
    };
    // Its length varies: 12 fixed bytes, a 4-byte count, as many bytes as that count says, then 16
    // more. No test changes it, so it is carried as one piece.
    Bytes Head;  // magic to identity, as they stand
    std::uint64_t OldLength = 0;
    std::vector<ByteRange> Saved;
    std::uint64_t NewLength = 0;
    std::vector<Written> Writes;
    Bytes SavedBytes;
};

// Reads unsigned little-endian fields one after another. It keeps a reference, so the bytes must
// outlive the cursor.
class FieldCursor {
public:
    explicit FieldCursor(const Bytes& bytes) : bytes_(bytes) {}
    // The lowest byte comes first: 2C 01 00 00 read with size 4 gives 0x2C + (0x01 << 8) = 300.
    // Size may be at most 8, since a ninth byte would be shifted by 64 bits. Past the end, at()
    // throws, so a record that is too short fails the test instead of yielding stray bytes.
    std::uint64_t Read(int size) {
        std::uint64_t value = 0;
        for (int i = 0; i < size; ++i) {
            // Widened to 64 bits before the shift: a plain byte would be promoted to int, which
            // cannot be shifted by 32 or more.
            value |= std::uint64_t{bytes_.at(at_++)} << (8 * i);
        }
        return value;
    }
    [[nodiscard]] std::size_t At() const { return at_; }
    void Skip(std::size_t bytes) { at_ += bytes; }

private:
    const Bytes& bytes_;
    std::size_t at_ = 0;
};

// The fields have no offsets of their own, so they must be read in exactly this order. Nothing is
// validated here: the input is expected to be a finished record of a single import, with its
// 24-byte trailer.
RecordParts TakeApart(const Bytes& record) {
    RecordParts parts;
    FieldCursor in(record);
    in.Skip(12);
    // The 4-byte count is read first, then its bytes and the 16 fixed ones are skipped together. A
    // count of 20 skips 36, so Head ends at 12 + 4 + 20 + 16 = 52.
    in.Skip(static_cast<std::size_t>(in.Read(4)) + 16);
    parts.Head.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(in.At()));
    parts.OldLength = in.Read(8);
    // The count is read once, before the first pair. A count of zero leaves Saved empty and the
    // cursor already at the new length.
    for (std::uint64_t k = in.Read(8); k > 0; --k) {
        const std::uint64_t offset = in.Read(8);
        parts.Saved.push_back({offset, in.Read(8)});
    }
    parts.NewLength = in.Read(8);
    for (std::uint64_t k = in.Read(8); k > 0; --k) {
        RecordParts::Written written;
        written.Part = static_cast<std::uint32_t>(in.Read(4));
        // PutTogether writes zeros here, so the round trip gives the same bytes only while these
        // four are zero.
        in.Skip(4);
        written.Offset = in.Read(8);
        written.Size = in.Read(8);
        written.Checksum = in.Read(8);
        parts.Writes.push_back(written);
    }
    // What lies between the last written range and the trailer is kept whole, not split by saved
    // range. A case can therefore move or swap ranges without touching these bytes.
    parts.SavedBytes.assign(record.begin() + static_cast<std::ptrdiff_t>(in.At()), record.end() - 24);
    return parts;
}

// The reverse of FieldCursor::Read: 300 with size 4 becomes 2C 01 00 00. Bits above the given size
// are dropped without notice.
void Append(Bytes& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Both counts come from the vectors, so a case that adds or removes ranges still gives a record
// that parses. Only what it says is then wrong, which is what the undo has to notice.
Bytes PutTogether(const RecordParts& parts) {
    Bytes out = parts.Head;
    Append(out, parts.OldLength, 8);
    Append(out, parts.Saved.size(), 8);
    for (const ByteRange& range : parts.Saved) {
        Append(out, range.Offset, 8);
        Append(out, range.Size, 8);
    }
    Append(out, parts.NewLength, 8);
    Append(out, parts.Writes.size(), 8);
    for (const RecordParts::Written& written : parts.Writes) {
        Append(out, written.Part, 4);
        Append(out, 0, 4);
        Append(out, written.Offset, 8);
        Append(out, written.Size, 8);
        Append(out, written.Checksum, 8);
    }
    out.insert(out.end(), parts.SavedBytes.begin(), parts.SavedBytes.end());
    // Length and checksum are taken before the trailer is appended, so neither covers the trailer
    // itself. Taken any later, they would not match and each case would be refused for damage, not
    // for its content.
    const std::uint64_t length = out.size();
    const std::uint64_t checksum = XXH64(out.data(), out.size(), 0);
    // A string_view of the literal leaves out its terminating zero, so exactly 8 bytes are added
    // and the trailer comes to 8 + 8 + 8 = 24.
    for (const char c : std::string_view("PELLUXUE")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    Append(out, length, 8);
    Append(out, checksum, 8);
    return out;
}

// The ground for the cases below: if rebuilding alone altered a byte, a refusal there could come
// from the rebuilding and not from the change under test.
TEST(UndoRecordCheck, ARecordTakenApartAndPutTogetherUnchangedIsTheSame) {
    const Scenario s = MakeScenario(WriteLayout("appended"));
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);
    RealFileSystem files;
    RecordingFeedback feedback;
    RunOptions options;
    options.Outputs.UndoRecord = folder.Path("import.undo");
    ASSERT_TRUE(std::holds_alternative<ImportPlan>(RunImportOn(fields, files, feedback, options)));
    const Bytes record = folder.Read("import.undo");
    EXPECT_EQ(PutTogether(TakeApart(record)), record);
}

TEST(UndoRecordCheck, ARecordNoImportCouldHaveMadeIsRefusedAndTheTargetLeftAlone) {
    // 2147483648, one more than the 2^31 - 1 in the name of the case that uses it, so it is the
    // smallest length that must be refused.
    constexpr std::uint64_t Past32Bits = std::uint64_t{1} << 31;
    struct Case {
        const char* name;
        std::function<void(RecordParts&)> change;
        // Part of the expected message. It ties each case to its own check, so that a refusal for
        // some other reason does not pass.
        const char* said;
    };
    const Case cases[] = {
        {"no written ranges", [](RecordParts& r) { r.Writes.clear(); }, "gives the block's range nowhere"},
        {"no raw region", [](RecordParts& r) { std::erase_if(r.Writes, [](auto& w) { return w.Part == 2; }); },
         "gives the raw region's range nowhere"},
        {"no stored length", [](RecordParts& r) { std::erase_if(r.Writes, [](auto& w) { return w.Part == 3; }); },
         "gives the stored length's range nowhere"},
        {"the block twice", [](RecordParts& r) { r.Writes.push_back(r.Writes.front()); },
         "gives the block's range more than once"},
        {"saved ranges out of order",
         [](RecordParts& r) {
             // A failed ASSERT leaves only this lambda, not the test: it keeps the indexing below
             // in bounds and records the failure, and the loop goes on with the record unchanged.
             ASSERT_GE(r.Saved.size(), 2U);
             std::swap(r.Saved[0], r.Saved[1]);
         },
         "its saved ranges overlap or are out of order"},
        {"saved ranges overlapping",
         [](RecordParts& r) {
             ASSERT_GE(r.Saved.size(), 2U);
             // Two ranges starting at the same offset share at least their first byte, whatever
             // their sizes, unless one is empty.
             r.Saved[1].Offset = r.Saved[0].Offset;
         },
         "its saved ranges overlap or are out of order"},
        {"a saved range past the old length",
         [](RecordParts& r) { r.Saved.back().Offset = r.OldLength - r.Saved.back().Size + 1; },
         "a saved range does not fit the file"},
        {"a saved range the import did not write",
         [](RecordParts& r) {
             // The stored length's 4 bytes moved to the file's first bytes,
             // which no import writes.
             const auto length = std::find_if(r.Saved.begin(), r.Saved.end(), [](auto& s) { return s.Offset == 8; });
             ASSERT_NE(length, r.Saved.end());
             // Only the offset moves, the size stays. Zero is below any other offset, so a range
             // that was first stays first and the order check has nothing to object to.
             length->Offset = 0;
         },
         "which the import did not write"},
        {"an old length of 4 GiB", [](RecordParts& r) { r.OldLength = std::uint64_t{4} << 30; },
         "the old length it gives, 4294967296"},
        {"an old length of 2^63", [](RecordParts& r) { r.OldLength = std::uint64_t{1} << 63; },
         "the old length it gives, 9223372036854775808"},
        {"a new length past 2^31 - 1", [](RecordParts& r) { r.NewLength = Past32Bits; }, "the new length it gives"},
        {"an old length above the new", [](RecordParts& r) { r.OldLength = r.NewLength + 1; },
         "an import never shortens a file"},
    };
    const Scenario s = MakeScenario(WriteLayout("appended"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ImportFields fields = WriteFiles(folder, s);
        RealFileSystem files;
        RecordingFeedback feedback;
        RunOptions options;
        options.Outputs.UndoRecord = folder.Path("import.undo");
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(RunImportOn(fields, files, feedback, options)));
        RecordParts parts = TakeApart(folder.Read("import.undo"));
        // One import writes three ranges: the block, which stands first, the raw region as part 2
        // and the stored length as part 3. The changes pick ranges by these, so another number
        // would make them miss their aim.
        ASSERT_EQ(parts.Writes.size(), 3U);
        c.change(parts);
        folder.Write("import.undo", PutTogether(parts));
        // Taken after the import and before the undo: a refusal must leave the imported bytes, not
        // the original ones.
        const Bytes imported = folder.Read(s.TargetName());

        const auto undone = RunUndoOn(folder.Path("import.undo"), files, feedback);
        ASSERT_TRUE(std::holds_alternative<ImportError>(undone)) << "the undo was not refused";
        const ImportError& error = std::get<ImportError>(undone);
        EXPECT_EQ(error.Kind, ImportErrorKind::NotUndoable);
        EXPECT_NE(error.Message.find("import.undo\" cannot be used: "), std::string::npos) << error.Message;
        EXPECT_NE(error.Message.find(c.said), std::string::npos) << error.Message;
        EXPECT_EQ(folder.Read(s.TargetName()), imported);
        // A journal beside the target would show that the undo had begun its work before refusing.
        EXPECT_FALSE(std::filesystem::exists(folder.Path(s.TargetName() + ".pellux-journal")));
    }
}

// A one-import record made into a batch's record of that one target
// (version 2: the target count after the version, the rest as it stands).
Bytes AsBatchRecord(const Bytes& record) {
    // The first 8 bytes stay. The 4-byte version after them is replaced by version 2 and a target
    // count of 1, so all that follows moves back by 4 bytes.
    Bytes out(record.begin(), record.begin() + 8);
    Append(out, 2, 4);
    Append(out, 1, 4);
    // Starts after the old version and stops before the old trailer, whose length and checksum
    // would no longer hold for the longer content.
    out.insert(out.end(), record.begin() + 12, record.end() - 24);
    const std::uint64_t length = out.size();
    const std::uint64_t checksum = XXH64(out.data(), out.size(), 0);
    for (const char c : std::string_view("PELLUXUE")) {
        out.push_back(static_cast<std::uint8_t>(c));
    }
    Append(out, length, 8);
    Append(out, checksum, 8);
    return out;
}

// A batch's record is checked target by target as strictly as its kind
// allows: a target that took several imports holds each one's three ranges,
// which may overlap, but never a part more often than the block, nor saved
// ranges out of order or outside what was written.
TEST(UndoRecordCheck, ABatchRecordIsCheckedTargetByTarget) {
    struct Case {
        const char* name;
        std::function<void(RecordParts&)> change;
        const char* said;  // nullptr: undone
    };
    const Case cases[] = {
        {"as written", [](RecordParts&) {}, nullptr},
        {"the three ranges of a second import over the first",
         [](RecordParts& r) {
             // Copied first, because inserting a vector's own elements into itself may reallocate
             // it and leave the source iterators dangling. The result has six ranges, each part
             // twice, with checksums that still match the target.
             const std::vector<RecordParts::Written> once = r.Writes;
             r.Writes.insert(r.Writes.end(), once.begin(), once.end());
         },
         nullptr},
        {"the block twice", [](RecordParts& r) { r.Writes.push_back(r.Writes.front()); },
         "the raw region's range a different number of times than the block's"},
        {"no written ranges", [](RecordParts& r) { r.Writes.clear(); }, "gives the block's range nowhere"},
        {"saved ranges overlapping",
         [](RecordParts& r) {
             ASSERT_GE(r.Saved.size(), 2U);
             r.Saved[1].Offset = r.Saved[0].Offset;
         },
         "its saved ranges overlap or are out of order"},
        {"a saved range the import did not write",
         [](RecordParts& r) {
             const auto length = std::find_if(r.Saved.begin(), r.Saved.end(), [](auto& s) { return s.Offset == 8; });
             ASSERT_NE(length, r.Saved.end());
             length->Offset = 0;
         },
         "which the import did not write"},
        {"an old length of 4 GiB", [](RecordParts& r) { r.OldLength = std::uint64_t{4} << 30; },
         "the old length it gives, 4294967296"},
    };
    const Scenario s = MakeScenario(WriteLayout("appended"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const ImportFields fields = WriteFiles(folder, s);
        RealFileSystem files;
        RecordingFeedback feedback;
        RunOptions options;
        options.Outputs.UndoRecord = folder.Path("import.undo");
        ASSERT_TRUE(std::holds_alternative<ImportPlan>(RunImportOn(fields, files, feedback, options)));
        RecordParts parts = TakeApart(folder.Read("import.undo"));
        c.change(parts);
        // PutTogether's trailer is cut off again by AsBatchRecord, which computes its own, so the
        // batch record is consistent too.
        folder.Write("batch.undo", AsBatchRecord(PutTogether(parts)));
        const Bytes imported = folder.Read(s.TargetName());

        const auto undone = RunUndoOn(folder.Path("batch.undo"), files, feedback);
        if (c.said == nullptr) {
            // The streamed message is evaluated only when the assertion fails, so std::get does
            // not throw on a successful undo.
            ASSERT_TRUE(std::holds_alternative<UndoDone>(undone)) << std::get<ImportError>(undone).Message;
            // Being accepted is not enough: the record must have been taken as a batch's, and the
            // target must be back to its old bytes.
            EXPECT_TRUE(std::get<UndoDone>(undone).OfBatch);
            EXPECT_EQ(folder.Read(s.TargetName()), s.TargetBefore());
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ImportError>(undone)) << "the undo was not refused";
        const ImportError& error = std::get<ImportError>(undone);
        EXPECT_EQ(error.Kind, ImportErrorKind::NotUndoable);
        EXPECT_NE(error.Message.find(c.said), std::string::npos) << error.Message;
        EXPECT_EQ(folder.Read(s.TargetName()), imported);
    }
}

TEST(UndoRecordCheck, ARecordLongerThanAnyIsRefusedBeforeItIsRead) {
    TempFolder folder;
    // Sixteen zero bytes are no record either, so the message looked for below, about the size,
    // shows that the length is judged before the content.
    folder.Write("huge.undo", Bytes(16, 0));
    // A sparse file: nothing of it is ever read, so its size costs nothing.
    std::filesystem::resize_file(folder.Path("huge.undo"), MaxUndoRecordBytes + 1);
    // One byte above the limit is the smallest size that must be refused.
    RealFileSystem files;
    RecordingFeedback feedback;
    const auto undone = RunUndoOn(folder.Path("huge.undo"), files, feedback);
    ASSERT_TRUE(std::holds_alternative<ImportError>(undone));
    EXPECT_EQ(std::get<ImportError>(undone).Kind, ImportErrorKind::NotUndoable);
    EXPECT_NE(std::get<ImportError>(undone).Message.find("more than any undo record can be"), std::string::npos)
        << std::get<ImportError>(undone).Message;
}

}  // namespace
}  // namespace pellux::test
