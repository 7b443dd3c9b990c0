// The conversion and file reader instances the window keeps, and its public
// hex formatter.
#include "ui/Form1.h"

#include "MessageBoxAnswer.h"
#include "QStringPrinter.h"
#include "ui/common/ApplicationTitle.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace pellux {
namespace {

TEST(KeptInstances, ConversionErrorShowsACriticalBoxWithTheApplicationTitle) {
    Form1 window;
    MessageBoxAnswer answer;
    window.Converter().Error_();

    const SeenMessageBox& box = answer.Seen();
    ASSERT_TRUE(box.seen);
    EXPECT_EQ(box.text.toStdString(), clsConvert::ErrorMessage);
    EXPECT_EQ(box.title, QString::fromUtf8(ApplicationTitle));
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
}

TEST(KeptInstances, TheWindowHoldsWorkingInstances) {
    Form1 window;
    EXPECT_EQ(window.Converter().StrToHex("Pellux"), "50656C6C7578");

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile file(folder.filePath(QStringLiteral("three bytes")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write("a\0b", 3), 3);
    file.close();
    EXPECT_EQ(window.FileReader().Import(QFile::encodeName(file.fileName()).toStdString()), std::string("a\0b", 3));
}

TEST(KeptInstances, DoubleToHex8IsOfferedByTheWindow) {
    const struct {
        double db;
        const char* hex;
    } cases[] = {{0, "00000000"}, {255, "000000FF"}, {4294967295.0, "FFFFFFFF"}, {-1, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.db);
        EXPECT_EQ(Form1::DoubleToHex8(c.db), c.hex);
    }
}

}  // namespace
}  // namespace pellux
