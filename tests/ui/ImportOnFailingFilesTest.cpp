// The window's Import on a file system that fails on demand: whichever write
// fails (of the journal or of the target), the target ends as it was and the
// message box says so.
#include "MessageBoxAnswer.h"
#include "tests/engine/FaultyFileSystem.h"
#include "tests/engine/ImportScenario.h"
#include "ui/FieldText.h"
#include "ui/Form1.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace pellux::test {
namespace {

// A region laid over existing bytes, so that every write overwrites some.
const ScenarioShape Shape{"window", 400'000, 0x1001, {300, {{10, 0x20000}, {60, 0x20100}}, {}},
                          300'000,  200'000, 0x2001};

void ClickImport(Form1& window, const ImportFields& fields) {
    const std::pair<const char*, const std::string*> texts[] = {
        {"File1", &fields.File1},   {"File2", &fields.File2},     {"Offset1", &fields.Offset1},
        {"Size1", &fields.Size1},   {"Offset2", &fields.Offset2}, {"Size2", &fields.Size2},
        {"ident1", &fields.ident1}, {"ident2", &fields.ident2},
    };
    for (const auto& [name, text] : texts) {
        window.findChild<QLineEdit*>(QString::fromLatin1(name))->setText(FromFieldText(*text));
    }
    QTest::mouseClick(window.findChild<QPushButton*>(QStringLiteral("Command3")), Qt::LeftButton);
}

TEST(ImportOnFailingFiles, EveryFailedWriteLeavesTheTargetAsItWasAndSaysSo) {
    const Scenario s = MakeScenario(Shape);
    TempFolder folder;
    const ImportFields fields = WriteFiles(folder, s);

    FaultyFileSystem counting;
    {
        Form1 window(MakeQtOpenFileDialog, counting);
        MessageBoxAnswer answer;
        ClickImport(window, fields);
        ASSERT_FALSE(answer.Seen().seen) << answer.Seen().text.toStdString();
    }
    ASSERT_EQ(folder.Read(s.TargetName()), s.Expected);
    ASSERT_GE(counting.Writes(), 3U);

    std::size_t restoredRuns = 0;
    for (std::size_t k = 1; k <= counting.Writes(); ++k) {
        SCOPED_TRACE(testing::Message() << "write " << k << " of " << counting.Writes() << " fails");
        folder.Write(s.TargetName(), s.Target);
        FaultyFileSystem files;
        files.FailWrite = k;
        Form1 window(MakeQtOpenFileDialog, files);
        MessageBoxAnswer answer;
        ClickImport(window, fields);

        EXPECT_EQ(folder.Read(s.TargetName()), s.Target);
        ASSERT_TRUE(answer.Seen().seen);
        // A write of the journal fails before the target's first change.
        const bool restored = answer.Seen().text.contains(QStringLiteral("was restored as it was"));
        const bool untouched = answer.Seen().text.endsWith(QStringLiteral("nothing was written"));
        EXPECT_TRUE(restored || untouched) << answer.Seen().text.toStdString();
        restoredRuns += restored ? 1 : 0;
        EXPECT_TRUE(answer.Seen().text.contains(QStringLiteral("No space left on device")))
            << answer.Seen().text.toStdString();
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    }
    EXPECT_GE(restoredRuns, 3U) << "region, block and length writes each fail once";
}

}  // namespace
}  // namespace pellux::test
