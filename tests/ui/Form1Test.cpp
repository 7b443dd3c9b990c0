// The window as it starts: texts, places, stacking, focus and keys.
#include "ui/Form1.h"

#include "QStringPrinter.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

namespace pellux {
namespace {

// Layout values are drawn in twips; the window shows 15 twips as one pixel.
struct Control {
    const char* name;
    const char* text;
    int left, top, width, height;
};

constexpr std::array<Control, 17> Table{{
    {"File1", "", 120, 240, 2415, 285},
    {"Command1", "Browse", 2640, 240, 735, 375},
    {"Offset1", "10A4BC48", 840, 720, 1215, 285},
    {"Label1", "Offset 1:", 120, 720, 735, 375},
    {"Label2", "Size:", 2160, 720, 855, 255},
    {"Size1", "7304", 2640, 720, 735, 285},
    {"File2", "", 3840, 240, 2415, 285},
    {"Command2", "Browse", 6360, 240, 735, 375},
    {"Label3", "Offset 2:", 3840, 720, 1215, 255},
    {"Offset2", "294F484", 4560, 720, 1215, 285},
    {"Label4", "Size:", 5880, 720, 855, 255},
    {"Size2", "8860", 6360, 720, 735, 285},
    {"Command3", "Import", 2040, 1560, 2535, 495},
    {"ident1", "890CFDED", 840, 1080, 1215, 285},
    {"Label7", "Ident 1:", 120, 1080, 615, 255},
    {"ident2", "D40448E6", 4560, 1080, 1215, 285},
    {"Label8", "Ident 2:", 3840, 1080, 615, 255},
}};

[[nodiscard]] QString TextOf(const QWidget& control) {
    if (const auto* box = qobject_cast<const QLineEdit*>(&control)) {
        return box->text();
    }
    if (const auto* button = qobject_cast<const QPushButton*>(&control)) {
        return button->text();
    }
    if (const auto* label = qobject_cast<const QLabel*>(&control)) {
        return label->text();
    }
    return QStringLiteral("<not a text box, button or label>");
}

class Form1Test : public testing::Test {
protected:
    [[nodiscard]] QWidget& Control(const char* name) {
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
        if (control == nullptr) {
            ADD_FAILURE() << "no control named " << name;
            return window;
        }
        return *control;
    }

    void ShowAndActivate() {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    Form1 window;
};

TEST_F(Form1Test, CaptionAndFixedClientSize) {
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Pellux"));
    EXPECT_EQ(window.size(), QSize(480, 140));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowIcon().isNull());
}

TEST_F(Form1Test, EveryControlHasItsTextAndPlace) {
    for (const auto& row : Table) {
        SCOPED_TRACE(row.name);
        const QWidget& control = Control(row.name);
        EXPECT_EQ(TextOf(control), QString::fromLatin1(row.text));
        EXPECT_EQ(control.geometry(), QRect(row.left / 15, row.top / 15, row.width / 15, row.height / 15));
    }
}

TEST_F(Form1Test, HasExactlyTheSeventeenControls) {
    const auto direct = Qt::FindDirectChildrenOnly;
    const auto count = window.findChildren<QLineEdit*>(QString(), direct).size() +
                       window.findChildren<QPushButton*>(QString(), direct).size() +
                       window.findChildren<QLabel*>(QString(), direct).size();
    EXPECT_EQ(count, static_cast<qsizetype>(Table.size()));
}

TEST_F(Form1Test, TextBoxesCoverTheLabelsReachingUnderThem) {
    const std::array<std::pair<const char*, const char*>, 4> overlaps{
        {{"Label1", "Offset1"}, {"Label2", "Size1"}, {"Label3", "Offset2"}, {"Label4", "Size2"}}};
    for (const auto& [labelName, boxName] : overlaps) {
        SCOPED_TRACE(boxName);
        const QRect shared = Control(labelName).geometry() & Control(boxName).geometry();
        ASSERT_FALSE(shared.isEmpty());
        EXPECT_EQ(window.childAt(shared.center()), &Control(boxName));
    }
}

TEST_F(Form1Test, NoAccessKeysAndLabelsNeverTakeFocus) {
    for (const auto& row : Table) {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(TextOf(Control(row.name)).contains(QLatin1Char('&')));
    }
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        EXPECT_EQ(label->buddy(), nullptr);
    }
}

TEST_F(Form1Test, StartsWithFocusInFile1) {
    ShowAndActivate();
    EXPECT_EQ(QApplication::focusWidget(), &Control("File1"));
}

TEST_F(Form1Test, TabVisitsTheControlsInOrderAndWrapsAround) {
    ShowAndActivate();
    const std::vector<QString> expected{"Command1", "Offset1",  "Size1",  "File2",  "Command2", "Offset2",
                                        "Size2",    "Command3", "ident1", "ident2", "File1"};
    std::vector<QString> visited;
    for (std::size_t step = 0; step < expected.size(); ++step) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited.push_back(QApplication::focusWidget()->objectName());
    }
    EXPECT_EQ(visited, expected);
}

TEST_F(Form1Test, EnterAndEscapePressNoButton) {
    ShowAndActivate();
    std::vector<std::unique_ptr<QSignalSpy>> clicks;
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        EXPECT_FALSE(button->autoDefault());
        EXPECT_FALSE(button->isDefault());
        clicks.push_back(std::make_unique<QSignalSpy>(button, &QPushButton::clicked));
    }
    for (const char* field : {"File1", "Size2", "ident2"}) {
        Control(field).setFocus();
        QTest::keyClick(&Control(field), Qt::Key_Return);
        QTest::keyClick(&Control(field), Qt::Key_Enter);
        QTest::keyClick(&Control(field), Qt::Key_Escape);
    }
    for (const auto& spy : clicks) {
        EXPECT_EQ(spy->count(), 0);
    }
    EXPECT_TRUE(window.isVisible());
}

TEST(Form1Restart, ANewWindowShowsTheDefaultsNotTheLastTexts) {
    {
        Form1 first;
        first.findChild<QLineEdit*>(QStringLiteral("Offset1"))->setText(QStringLiteral("1"));
        first.findChild<QLineEdit*>(QStringLiteral("File1"))->setText(QStringLiteral("/tmp/source.bin"));
    }
    const Form1 second;
    EXPECT_EQ(second.findChild<QLineEdit*>(QStringLiteral("Offset1"))->text(), QStringLiteral("10A4BC48"));
    EXPECT_EQ(second.findChild<QLineEdit*>(QStringLiteral("File1"))->text(), QString());
}

}  // namespace
}  // namespace pellux
