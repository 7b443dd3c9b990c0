#pragma once

#include <QMessageBox>
#include <QString>
#include <QTimer>

namespace pellux {

// What a modal message box showed while it was open.
struct SeenMessageBox {
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    bool busyPointer = false;  // the application-wide busy pointer was on
};

// While it lives, waits for the next modal message box, records what it shows
// and presses its OK button: the box's own event loop runs the check.
class MessageBoxAnswer {
public:
    MessageBoxAnswer();
    MessageBoxAnswer(const MessageBoxAnswer&) = delete;
    MessageBoxAnswer& operator=(const MessageBoxAnswer&) = delete;

    [[nodiscard]] const SeenMessageBox& Seen() const { return seen_; }

private:
    void AnswerIfOpen();

    QTimer timer_;
    SeenMessageBox seen_;
};

}  // namespace pellux
