#pragma once

#include "engine/files/FileAccess.h"
#include "engine/files/RealFileSystem.h"
#include "ui/OpenFileDialog.h"
#include "ui/QtOpenFileDialog.h"
#include "util/clsConvert.h"
#include "util/clsFile.h"

#include <QWidget>

#include <memory>
#include <string>

class QLineEdit;

namespace pellux {

// The one window: eight fields, two Browse buttons and the Import button at
// fixed places. It reacts to the three button clicks only, keeps nothing but
// its controls, its dialogs and the two util instances, and saves nothing.
class Form1 final : public QWidget {
    Q_OBJECT

public:
    // makeDialog makes the window's two open-file dialogs, the source one first.
    explicit Form1(const OpenFileDialogFactory& makeDialog = MakeQtOpenFileDialog, QWidget* parent = nullptr);
    // Imports through `files` instead of the local files, which must outlive
    // the window: a file system that fails on demand, in tests.
    Form1(const OpenFileDialogFactory& makeDialog, FileSystem& files, QWidget* parent = nullptr);
    ~Form1() override;

    // db as eight upper-case hexadecimal digits (util/DoubleToHex8.h); offered
    // to any caller, touches nothing of the window.
    [[nodiscard]] static std::string DoubleToHex8(double db);

    // The conversion and file reader instances the window keeps for its whole
    // life; the window itself calls neither.
    [[nodiscard]] clsConvert& Converter() noexcept { return converter_; }
    [[nodiscard]] clsFile& FileReader() noexcept { return fileReader_; }

private:
    // `files` null: the window's own local files.
    Form1(const OpenFileDialogFactory& makeDialog, FileSystem* files, QWidget* parent);

    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Browse(OpenFileDialog& dialog, const QString& nameFilter, QLineEdit& field);

    RealFileSystem localFiles_;
    FileSystem& files_;  // what Import reads and writes through: localFiles_ unless given
    // Made in this order when the window is made: the two instances, then the dialogs.
    clsConvert converter_;
    clsFile fileReader_;
    std::unique_ptr<OpenFileDialog> CommonDialog1;
    std::unique_ptr<OpenFileDialog> CommonDialog2;

    QLineEdit* File1 = nullptr;
    QLineEdit* File2 = nullptr;
    QLineEdit* Offset1 = nullptr;
    QLineEdit* Size1 = nullptr;
    QLineEdit* Offset2 = nullptr;
    QLineEdit* Size2 = nullptr;
    QLineEdit* ident1 = nullptr;
    QLineEdit* ident2 = nullptr;
};

}  // namespace pellux
