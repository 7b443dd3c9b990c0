// The busy pointer of one run: never stacked, never left behind.
#include "ui/WindowFeedback.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

namespace pellux {
namespace {

// The null test comes first because Qt returns null when no override pointer is set. Only the top
// of the pointer stack is looked at, so this also holds while another pointer lies below.
[[nodiscard]] bool BusyPointerShown() {
    const QCursor* pointer = QApplication::overrideCursor();
    return pointer != nullptr && pointer->shape() == Qt::WaitCursor;
}

class WindowFeedbackTest : public testing::Test {
protected:
    void TearDown() override {
        // Leave no pointer behind for the next test, whatever happened here.
        while (QApplication::overrideCursor() != nullptr) {
            // Override pointers form one stack for the whole application and each restore pops one
            // entry, so a single call would not clear two.
            QApplication::restoreOverrideCursor();
        }
    }

    // Declared before its child size2, so size2 is destroyed first and detaches itself before
    // window would delete its children.
    QWidget window;
    QLineEdit size2{&window};
};

TEST_F(WindowFeedbackTest, RepeatedBusyCallsNeedOnlyOneRestore) {
    WindowFeedback feedback(window, size2);
    feedback.SetBusyPointer(true);
    // A second push here would survive the single restore below.
    feedback.SetBusyPointer(true);
    EXPECT_TRUE(BusyPointerShown());
    feedback.SetBusyPointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    feedback.SetBusyPointer(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFeedbackTest, ARunThatEndsBusyHasThePointerRestored) {
    {
        WindowFeedback feedback(window, size2);
        // The scope ends while busy, so the destructor has to pop the pointer.
        feedback.SetBusyPointer(true);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(WindowFeedbackTest, LeavesAPointerSetByOthersAlone) {
    QApplication::setOverrideCursor(Qt::CrossCursor);
    {
        WindowFeedback feedback(window, size2);
        // Nothing of its own is set yet, so this must not pop the cross.
        feedback.SetBusyPointer(false);
        feedback.SetBusyPointer(true);
        EXPECT_TRUE(BusyPointerShown());
    }
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
}

TEST_F(WindowFeedbackTest, SetSize2TextReplacesTheWholeText) {
    size2.setText(QStringLiteral("8860"));
    WindowFeedback feedback(window, size2);
    feedback.SetSize2Text("12");
    EXPECT_EQ(size2.text().toStdString(), "12");
}

}  // namespace
}  // namespace pellux
