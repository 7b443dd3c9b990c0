// Import through a click on the real button, on small real files.
#include "ui/Form1.h"

#include "MessageBoxAnswer.h"
#include "QStringPrinter.h"
#include "ui/common/ApplicationTitle.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

namespace pellux {
namespace {

using Bytes = std::vector<std::uint8_t>;

void WriteFile(const QString& path, const Bytes& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const auto size = static_cast<qint64>(bytes.size());
    ASSERT_EQ(file.write(reinterpret_cast<const char*>(bytes.data()), size), size);
}

[[nodiscard]] Bytes ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    const QByteArray content = file.readAll();
    return {content.begin(), content.end()};
}

class ImportClickTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        source = folder.filePath(QStringLiteral("source.bin"));
        // A blank and a letter outside ASCII: the path must reach the file
        // functions in the platform's encoding.
        target = folder.filePath(QStringLiteral("Ziel \u00e9t\u00e9.bin"));
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void SetFields(const std::map<QString, QString>& texts) {
        for (const auto& [name, text] : texts) {
            window.findChild<QLineEdit*>(name)->setText(text);
        }
    }

    [[nodiscard]] QString FieldText(const char* name) const {
        return window.findChild<QLineEdit*>(QString::fromLatin1(name))->text();
    }

    void ClickImport() {
        QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
    }

    QTemporaryDir folder;
    QString source;
    QString target;
    Form1 window;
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

    SetFields({{"File1", source},
               {"File2", target},
               {"Offset1", "1"},
               {"Size1", "23"},
               {"Offset2", "11"},  // hex: position 17, offset 16
               {"Size2", "12abc"},
               {"ident1", "AABBCCDD"},
               {"ident2", "11223344"}});
    MessageBoxAnswer answer;
    ClickImport();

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
    EXPECT_EQ(FieldText("Size2"), QStringLiteral("12"));
    EXPECT_FALSE(answer.Seen().seen) << answer.Seen().text.toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ImportClickTest, EmptySourceShowsEmptyFileUnderTheBusyPointerThenRestoresIt) {
    WriteFile(source, {});
    const Bytes targetBytes{0, 1, 2, 3, 4, 5, 6, 7, 0x40, 0, 0, 0};
    WriteFile(target, targetBytes);
    SetFields({{"File1", source}, {"File2", target}, {"Size2", " 8860.0"}});

    MessageBoxAnswer answer;
    ClickImport();

    const SeenMessageBox& box = answer.Seen();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text, QStringLiteral("Empty file"));
    EXPECT_EQ(box.title, QString::fromUtf8(ApplicationTitle));
    EXPECT_NE(box.title, window.windowTitle());
    EXPECT_EQ(box.icon, QMessageBox::NoIcon);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    EXPECT_TRUE(box.busyPointer);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(FieldText("Size2"), QStringLiteral("8860"));
    EXPECT_EQ(ReadFile(target), targetBytes);
}

}  // namespace
}  // namespace pellux
