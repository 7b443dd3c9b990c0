#pragma once

#include <QMessageBox>

class QString;
class QWidget;

namespace pellux {

// Shows a modal message box with the text, the icon (NoIcon for none) and one
// OK button, captioned with the application's title. Returns when the user
// closes it.
void ShowModalMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text);

}  // namespace pellux
