#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace pellux {

// The open-file dialog as the window uses it. Every display opens with an
// empty name box and accepts only the name of an existing file; tests put a
// scripted one in its place.
class OpenFileDialog {
public:
    virtual ~OpenFileDialog() = default;

    // Shows the dialog modal to parent. nameFilter is the one file type offered
    // (Qt's "description (patterns)" form); an empty one offers no type and lists
    // every file. Returns the full path of the chosen file, or an empty text
    // when the user cancels.
    [[nodiscard]] virtual QString ShowOpen(QWidget* parent, const QString& nameFilter) = 0;
};

using OpenFileDialogFactory = std::function<std::unique_ptr<OpenFileDialog>()>;

}  // namespace pellux
