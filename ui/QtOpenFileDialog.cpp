#include "ui/QtOpenFileDialog.h"

#include <QFileDialog>
#include <QStringList>

namespace pellux {

QString QtOpenFileDialog::ShowOpen(QWidget* parent, const QString& nameFilter) {
    // A fresh dialog per display: nothing typed into the name box last time
    // comes back, and a cancel cannot leave a stale selection behind.
    QFileDialog dialog(parent);
    ConfigureOpenFileDialog(dialog, nameFilter);
    if (dialog.exec() != QDialog::Accepted) {
        return {};
    }
    return dialog.selectedFiles().value(0);
}

std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog() {
    return std::make_unique<QtOpenFileDialog>();
}

void ConfigureOpenFileDialog(QFileDialog& dialog, const QString& nameFilter) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Refuses a missing file or folder with a warning and stays open.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.selectFile(QString());
    if (!nameFilter.isEmpty()) {
        dialog.setOption(QFileDialog::HideNameFilterDetails);
        dialog.setNameFilter(nameFilter);
    }
}

}  // namespace pellux
