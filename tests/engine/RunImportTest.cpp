// RunImport's dealings with the feedback: order of calls, and the pointer
// restored even when the feedback itself throws.
#include "engine/run/ImportRun.h"
#include "engine/run/RunImport.h"
#include "tests/engine/ImportScenario.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace pellux::test {
namespace {

// Throws from ShowMessage (or from every call); records the rest.
class ThrowingFeedback final : public ImportFeedback {
public:
    // With `everything` set, giving the pointer back throws as well as the message.
    explicit ThrowingFeedback(bool everything) : everything_(everything) {}
    std::vector<std::string> Calls;

    void SetSize2Text(const std::string& text) override { Calls.push_back("size2:" + text); }
    void SetBusyPointer(bool busy) override {
        // Recorded before the throw below, so Calls also lists a call that failed.
        Calls.emplace_back(busy ? "busy:1" : "busy:0");
        // Only the release throws. If setting the busy pointer threw too, the run would not get as
        // far as the message and the release.
        if (everything_ && !busy) {
            throw std::runtime_error("pointer");
        }
    }
    void ShowMessage(const std::string&) override {
        Calls.emplace_back("message");
        throw std::runtime_error("message box");
    }

private:
    bool everything_;
};

TEST(RunImport, NormalisesSize2BeforeTheBusyPointerEvenWhenNothingElseCanBeRead) {
    RecordingFeedback feedback;
    // The sixth field is Size2. Its leading space and trailing unit are dropped, and 1.50e1 is
    // shown as 15.
    RunImport({"", "", "", "", "", " 1.50e1 kg", "", ""}, feedback);
    // The third call, between the busy pointer and its release, is left unchecked here; only its
    // place in the order matters.
    ASSERT_EQ(feedback.Calls.size(), 4U);
    EXPECT_EQ(feedback.Calls[0], "size2:15");
    EXPECT_EQ(feedback.Calls[1], "busy:1");
    EXPECT_EQ(feedback.Calls[3], "busy:0");
}

// RunImport has to keep the exceptions to itself: one that escaped would fail this test before the
// calls are compared. Both rounds expect the same list, since a throwing release must not be tried
// a second time.
TEST(RunImport, ThePointerComesBackWhenTheFeedbackThrows) {
    for (const bool everything : {false, true}) {
        ThrowingFeedback feedback(everything);
        // Size2 is empty and is normalised to 0, hence "size2:0" below.
        RunImport({"", "", "1", "1", "1", "", "", ""}, feedback);
        EXPECT_EQ(feedback.Calls, (std::vector<std::string>{"size2:0", "busy:1", "message", "busy:0"}));
    }
}

// A file system whose every call fails in a way the engine does not expect.
class BrokenFileSystem final : public FileSystem {
public:
    // A std::logic_error stands for a fault outside the file errors the engine knows, such as
    // FileAccessError.
    std::unique_ptr<FileHandle> OpenRead(const std::filesystem::path&) override { throw std::logic_error("broken"); }
    std::unique_ptr<FileHandle> OpenUpdate(const std::filesystem::path&) override { throw std::logic_error("broken"); }
    std::unique_ptr<FileHandle> OpenLeftFile(const std::filesystem::path&) override {
        throw std::logic_error("broken");
    }
    std::unique_ptr<FileHandle> CreateNew(const std::filesystem::path&, NewFileAccess /*access*/) override {
        throw std::logic_error("broken");
    }
    bool Remove(const std::filesystem::path&) override { throw std::logic_error("broken"); }
    void SyncFolder(const std::filesystem::path&) override { throw std::logic_error("broken"); }
    std::optional<FileIdentity> IdentityOf(const std::filesystem::path&) override { throw std::logic_error("broken"); }
    std::filesystem::path Resolve(const std::filesystem::path&) override { throw std::logic_error("broken"); }
    std::vector<std::filesystem::path> NamesBeginningWith(const std::filesystem::path&) override {
        throw std::logic_error("broken");
    }
    std::optional<std::uint64_t> AvailableSpace(const std::filesystem::path&) override { return std::nullopt; }
};

TEST(RunImport, AnUnexpectedFaultIsShownAndEndsTheRun) {
    RecordingFeedback feedback;
    BrokenFileSystem files;
    // The names and sizes are filled in so that the run gets past its fields and reaches the file
    // system, where the fault lies.
    const ImportResult result = RunImportOn({"a", "b", "1", "1", "1", "", "", ""}, files, feedback);
    ASSERT_TRUE(std::holds_alternative<ImportError>(result));
    EXPECT_EQ(std::get<ImportError>(result).Kind, ImportErrorKind::Unexpected);
    // The text of the exception, "broken", becomes part of the message, and the pointer is
    // restored only after that message has been shown.
    EXPECT_EQ(feedback.Calls,
              (std::vector<std::string>{"size2:0", "busy:1", "message:Import failed: broken; nothing was written",
                                        "busy:0"}));
}

TEST(RunImport, TheDefaultFieldsWithMissingFilesSayWhichFile) {
    TempFolder folder;
    RecordingFeedback feedback;
    // Both files are missing, and the message must name File1, the first of them. This run uses a
    // real temporary folder, not one in memory.
    RunImport({folder.FieldText("nothing-here"), folder.FieldText("nor-here"), "10A4BC48", "7304", "294F484", "8860",
               "890CFDED", "D40448E6"},
              feedback);
    // Must hold before the message is read at index 2, after the Size2 text and the busy pointer.
    ASSERT_EQ(feedback.Calls.size(), 4U);
    EXPECT_NE(feedback.Calls[2].find("File1"), std::string::npos);
    EXPECT_NE(feedback.Calls[2].find("file not found"), std::string::npos);
    // A run that fails this early leaves no journal or other new file behind.
    EXPECT_TRUE(folder.Listing().empty());
}

}  // namespace
}  // namespace pellux::test
