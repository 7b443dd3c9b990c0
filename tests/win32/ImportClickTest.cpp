// Import through a click on the real button, on small real files, one of
// them named with letters outside Windows' 8-bit code page.
#include "WindowDriver.h"

#include "tests/support/TempFolder.h"
#include "ui/common/ApplicationTitle.h"
#include "win32/BusyPointer.h"
#include "win32/WideText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace pellux::win32::test {
namespace {

using pellux::test::Bytes;

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << "cannot write " << path.string();
}

[[nodiscard]] Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << "cannot read " << path.string();
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ImportClickTest : public testing::Test {
protected:
    pellux::test::TempFolder folder;
    // Chinese letters and a blank: no 8-bit code page of Western Windows holds
    // them, so only a wide path reaches these files.
    std::filesystem::path source = folder.Root() / L"Quelle \u4e2d\u6587.bin";
    std::filesystem::path target = folder.Root() / L"\u0396\u03b9\u03b5\u03bb \u4e2d.bin";
    DrivenWindow driven;
};

TEST_F(ImportClickTest, CopiesTheBlockAppendsTheRawDataAndRewritesSize2) {
    // The block (24 bytes at position 1) holds the identifier AA BB CC DD twice,
    // 8 bytes apart, and then the pointer 41 (0x29) to its raw data, whose
    // first eight bytes are "RAWDATA!" at source position 41.
    const Bytes block{0xAA, 0xBB, 0xCC, 0xDD, 0x01, 0x02, 0x03, 0x04, 0xAA, 0xBB, 0xCC, 0xDD,
                      0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x29, 0x00, 0x00, 0x00};
    const Bytes raw{'R', 'A', 'W', 'D', 'A', 'T', 'A', '!'};
    Bytes sourceBytes = block;
    sourceBytes.resize(40, 0xEE);
    sourceBytes.insert(sourceBytes.end(), raw.begin(), raw.end());
    WriteFile(source, sourceBytes);
    // Stored length 64 at offsets 8 to 11.
    const Bytes targetBytes{'T', 'A', 'R', 'G', 'E', 'T', '-', '-', 0x40, 0x00, 0x00, 0x00, 'e', 'n', 'd', '.'};
    WriteFile(target, targetBytes);

    driven.SetText("File1", source.wstring());
    driven.SetText("File2", target.wstring());
    driven.SetText("Offset1", std::wstring(L"1"));
    driven.SetText("Size1", std::wstring(L"23"));
    driven.SetText("Offset2", std::wstring(L"11"));  // hex: position 17, offset 16
    driven.SetText("Size2", std::wstring(L"12abc"));
    driven.SetText("ident1", std::wstring(L"AABBCCDD"));
    driven.SetText("ident2", std::wstring(L"11223344"));
    driven.Click("Command3");

    // The raw region is the pointed-to data plus 131,072 bytes of slack; past
    // the source's end it reads as zeros. It lands at the stored length.
    constexpr std::size_t rawRegionSize = 131073;
    Bytes expected = targetBytes;
    expected.resize(63 + rawRegionSize, 0x00);
    Bytes movedBlock = block;
    std::copy_n(Bytes{0x11, 0x22, 0x33, 0x44}.begin(), 4, movedBlock.begin());
    std::copy_n(Bytes{0x11, 0x22, 0x33, 0x44}.begin(), 4, movedBlock.begin() + 8);
    std::copy_n(Bytes{0x40, 0x00, 0x00, 0x00}.begin(), 4, movedBlock.begin() + 20);
    std::copy(movedBlock.begin(), movedBlock.end(), expected.begin() + 16);
    std::copy(raw.begin(), raw.end(), expected.begin() + 63);

    EXPECT_EQ(ReadFile(target), expected);
    EXPECT_EQ(ReadFile(source), sourceBytes);
    EXPECT_EQ(driven.Text("Size2"), L"12");
    EXPECT_TRUE(driven.boxes.seen.empty()) << ToFieldText(driven.boxes.seen.at(0).text);
    EXPECT_FALSE(IsBusyPointerOn());
}

TEST_F(ImportClickTest, AnEmptyTargetIsToldInAModalBoxUnderTheBusyPointer) {
    WriteFile(source, Bytes(64, 0x01));
    WriteFile(target, Bytes{});
    driven.SetText("File1", source.wstring());
    driven.SetText("File2", target.wstring());

    driven.Click("Command3");

    ASSERT_EQ(driven.boxes.seen.size(), 1u);
    const SeenMessageBox& box = driven.boxes.seen[0];
    EXPECT_NE(box.text.find(L"Empty file"), std::wstring::npos) << ToFieldText(box.text);
    EXPECT_EQ(box.caption, FromFieldText(ApplicationTitle));
    EXPECT_EQ(box.owner, driven.window->Handle());
    // One OK button, no icon, modal.
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_APPLMODAL));
    EXPECT_TRUE(box.busyPointer);
    EXPECT_FALSE(IsBusyPointerOn());
    EXPECT_TRUE(ReadFile(target).empty());
    // The Size2 text in normal form, as the run rewrote it before it stopped.
    EXPECT_EQ(driven.Text("Size2"), L"8860");
}

TEST_F(ImportClickTest, ASecondRunStartsFromTheRewrittenSize2) {
    driven.SetText("Size2", std::wstring(L"0042xyz"));
    driven.Click("Command3");
    EXPECT_EQ(driven.Text("Size2"), L"42");
    driven.Click("Command3");
    EXPECT_EQ(driven.Text("Size2"), L"42");
    EXPECT_EQ(driven.boxes.seen.size(), 2u);  // both runs told that File1 is missing
    EXPECT_FALSE(IsBusyPointerOn());
}

}  // namespace
}  // namespace pellux::win32::test
