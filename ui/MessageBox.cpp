#include "ui/MessageBox.h"

#include "ui/common/ApplicationTitle.h"

namespace pellux {

void ShowModalMessage(QWidget* parent, QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, QString::fromUtf8(ApplicationTitle), text, QMessageBox::Ok, parent);
    // Application-modal whatever the parent, so no window takes input meanwhile.
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace pellux
