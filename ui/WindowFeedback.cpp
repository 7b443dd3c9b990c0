/*
 * Turns a run's requests into changes on the window, with busy_ recording whether this object has
 * pushed an override cursor onto the application's stack.
 */
#include "ui/WindowFeedback.h"

#include "ui/FieldText.h"
#include "ui/MessageBox.h"

#include <QApplication>
#include <QLineEdit>

namespace pellux {

WindowFeedback::WindowFeedback(QWidget& window, QLineEdit& size2) : window_(window), size2_(size2) {}

WindowFeedback::~WindowFeedback() {
    SetBusyPointer(false);
}

void WindowFeedback::SetSize2Text(const std::string& text) {
    size2_.setText(FromFieldText(text));
}

void WindowFeedback::SetBusyPointer(bool busy) {
    // The destructor passes false even after a run that never went busy; without this test it
    // would pop another owner's cursor.
    if (busy == busy_) {
        return;
    }
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
    busy_ = busy;
}

void WindowFeedback::ShowMessage(const std::string& text) {
    ShowModalMessage(&window_, QMessageBox::NoIcon, FromFieldText(text));
}

}  // namespace pellux
