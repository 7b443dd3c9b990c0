#include "MessageBoxAnswer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>

namespace pellux {

MessageBoxAnswer::MessageBoxAnswer() {
    timer_.setInterval(0);
    QObject::connect(&timer_, &QTimer::timeout, [this] { AnswerIfOpen(); });
    timer_.start();
}

void MessageBoxAnswer::AnswerIfOpen() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
        return;
    }
    timer_.stop();
    seen_.seen = true;
    seen_.title = box->windowTitle();
    seen_.text = box->text();
    seen_.icon = box->icon();
    seen_.buttons = box->standardButtons();
    const QCursor* pointer = QApplication::overrideCursor();
    seen_.busyPointer = pointer != nullptr && pointer->shape() == Qt::WaitCursor;
    box->button(QMessageBox::Ok)->click();
}

}  // namespace pellux
