#include "ui/Form1.h"

#include "engine/fields/FieldDefaults.h"
#include "engine/run/RunImport.h"
#include "ui/ApplicationTitle.h"
#include "ui/FieldText.h"
#include "ui/MessageBox.h"
#include "ui/WindowFeedback.h"
#include "util/DoubleToHex8.h"

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

#include <string_view>

namespace pellux {
namespace {

// The layout is kept in twips, as the window was drawn; Qt takes the pixels as
// device-independent and scales them on dense screens itself.
constexpr int TwipsPerPixel = 15;

struct Twips {
    int left;
    int top;
    int width;
    int height;
};

[[nodiscard]] constexpr int ToPixels(int twips) {
    return (twips + TwipsPerPixel / 2) / TwipsPerPixel;
}

[[nodiscard]] QRect ToPixels(const Twips& place) {
    return {ToPixels(place.left), ToPixels(place.top), ToPixels(place.width), ToPixels(place.height)};
}

constexpr int ClientWidthTwips = 7200;
constexpr int ClientHeightTwips = 2100;

// One type that lists every file, names without a dot included. Qt takes the
// last parenthesised group as the patterns, so "(*.*)" on its own would hide a
// file named README; the description stays "(*.*)" and the pattern is "*".
const QString SourceFileFilter = QStringLiteral("(*.*) (*)");

[[nodiscard]] QIcon ApplicationIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/pellux-32x32-16.png"));
    icon.addFile(QStringLiteral(":/icons/pellux-16x16-16.png"));
    icon.addFile(QStringLiteral(":/icons/pellux-32x32-2.png"));
    return icon;
}

QLineEdit* AddTextBox(QWidget& window, const char* name, std::string_view text, const Twips& place) {
    auto* box = new QLineEdit(FromFieldText(text), &window);
    box->setObjectName(QString::fromLatin1(name));
    box->setGeometry(ToPixels(place));
    return box;
}

QPushButton* AddButton(QWidget& window, const char* name, const char* caption, const Twips& place) {
    auto* button = new QPushButton(QString::fromLatin1(caption), &window);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(ToPixels(place));
    // Neither Enter nor Esc presses a button of this window.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void AddLabel(QWidget& window, const char* name, const char* caption, const Twips& place) {
    auto* label = new QLabel(QString::fromLatin1(caption), &window);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(ToPixels(place));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    // Some labels reach under the text box to their right; the box covers them.
    label->lower();
}

}  // namespace

Form1::Form1(const OpenFileDialogFactory& makeDialog, QWidget* parent) : Form1(makeDialog, nullptr, parent) {}

Form1::Form1(const OpenFileDialogFactory& makeDialog, FileSystem& files, QWidget* parent)
    : Form1(makeDialog, &files, parent) {}

// localFiles_ is made before files_, so files_ may refer to it.
Form1::Form1(const OpenFileDialogFactory& makeDialog, FileSystem* files, QWidget* parent)
    : QWidget(parent),
      files_(files != nullptr ? *files : localFiles_),
      converter_(
          [this](const std::string& text) { ShowModalMessage(this, QMessageBox::Critical, FromFieldText(text)); }),
      CommonDialog1(makeDialog()),
      CommonDialog2(makeDialog()) {
    setWindowTitle(QString::fromUtf8(WindowCaption));
    setWindowIcon(ApplicationIcon());
    setFixedSize(ToPixels(ClientWidthTwips), ToPixels(ClientHeightTwips));

    // Created in tab order: Qt's focus chain follows the order of creation.
    File1 = AddTextBox(*this, "File1", defaults::File1, {120, 240, 2415, 285});
    QPushButton* Command1 = AddButton(*this, "Command1", "Browse", {2640, 240, 735, 375});
    Offset1 = AddTextBox(*this, "Offset1", defaults::Offset1, {840, 720, 1215, 285});
    AddLabel(*this, "Label1", "Offset 1:", {120, 720, 735, 375});
    AddLabel(*this, "Label2", "Size:", {2160, 720, 855, 255});
    Size1 = AddTextBox(*this, "Size1", defaults::Size1, {2640, 720, 735, 285});
    File2 = AddTextBox(*this, "File2", defaults::File2, {3840, 240, 2415, 285});
    QPushButton* Command2 = AddButton(*this, "Command2", "Browse", {6360, 240, 735, 375});
    AddLabel(*this, "Label3", "Offset 2:", {3840, 720, 1215, 255});
    Offset2 = AddTextBox(*this, "Offset2", defaults::Offset2, {4560, 720, 1215, 285});
    AddLabel(*this, "Label4", "Size:", {5880, 720, 855, 255});
    Size2 = AddTextBox(*this, "Size2", defaults::Size2, {6360, 720, 735, 285});
    QPushButton* Command3 = AddButton(*this, "Command3", "Import", {2040, 1560, 2535, 495});
    ident1 = AddTextBox(*this, "ident1", defaults::ident1, {840, 1080, 1215, 285});
    AddLabel(*this, "Label7", "Ident 1:", {120, 1080, 615, 255});
    ident2 = AddTextBox(*this, "ident2", defaults::ident2, {4560, 1080, 1215, 285});
    AddLabel(*this, "Label8", "Ident 2:", {3840, 1080, 615, 255});

    connect(Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Command3, &QPushButton::clicked, this, &Form1::Command3_Click);

    // Taken when the window is first shown.
    File1->setFocus();
}

Form1::~Form1() = default;

std::string Form1::DoubleToHex8(double db) {
    return pellux::DoubleToHex8(db);
}

void Form1::Command1_Click() {
    Browse(*CommonDialog1, SourceFileFilter, *File1);
}

void Form1::Command2_Click() {
    Browse(*CommonDialog2, QString(), *File2);
}

void Form1::Browse(OpenFileDialog& dialog, const QString& nameFilter, QLineEdit& field) {
    const QString chosen = dialog.ShowOpen(this, nameFilter);
    if (!chosen.isEmpty()) {
        field.setText(QDir::toNativeSeparators(chosen));
    }
}

void Form1::Command3_Click() {
    const ImportFields fields{
        ToFieldText(File1->text()),  ToFieldText(File2->text()),   ToFieldText(Offset1->text()),
        ToFieldText(Size1->text()),  ToFieldText(Offset2->text()), ToFieldText(Size2->text()),
        ToFieldText(ident1->text()), ToFieldText(ident2->text()),
    };
    WindowFeedback feedback(*this, *Size2);
    RunImport(fields, feedback, files_);
}

}  // namespace pellux
