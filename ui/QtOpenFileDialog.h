#pragma once

#include "ui/OpenFileDialog.h"

class QFileDialog;

namespace pellux {

// The platform's open-file dialog through QFileDialog.
class QtOpenFileDialog final : public OpenFileDialog {
public:
    [[nodiscard]] QString ShowOpen(QWidget* parent, const QString& nameFilter) override;
};

[[nodiscard]] std::unique_ptr<OpenFileDialog> MakeQtOpenFileDialog();

// Gives a fresh dialog the window's settings: an existing file only, an empty
// name box, and nameFilter as the one type offered (shown by its description
// alone), or no type at all when it is empty.
void ConfigureOpenFileDialog(QFileDialog& dialog, const QString& nameFilter);

}  // namespace pellux
