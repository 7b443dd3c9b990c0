#include "ui/Form1.h"

#include "engine/run/RunImport.h"
#include "ui/FieldText.h"
#include "ui/MessageBox.h"
#include "ui/WindowFeedback.h"
#include "ui/common/ApplicationTitle.h"
#include "ui/common/WindowLayout.h"
#include "util/DoubleToHex8.h"

#include <QDir>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRect>

namespace pellux {
namespace {

// Qt takes the pixels as device-independent and scales them on dense screens
// itself.
[[nodiscard]] QRect ToPixels(const layout::Twips& place) {
    return {layout::ToPixels(place.left), layout::ToPixels(place.top), layout::ToPixels(place.width),
            layout::ToPixels(place.height)};
}

// One type that lists every file, names without a dot included. Qt takes the
// last parenthesised group as the patterns, so "(*.*)" on its own would hide a
// file named README; the description stays "(*.*)" and the pattern is "*".
const QString SourceFileFilter = QString::fromLatin1(layout::SourceFilterDescription) + QStringLiteral(" (*)");

[[nodiscard]] QIcon ApplicationIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/pellux-32x32-16.png"));
    icon.addFile(QStringLiteral(":/icons/pellux-16x16-16.png"));
    icon.addFile(QStringLiteral(":/icons/pellux-32x32-2.png"));
    return icon;
}

void AddTextBox(QWidget& window, const layout::ControlEntry& entry) {
    auto* box = new QLineEdit(FromFieldText(entry.text), &window);
    box->setObjectName(FromFieldText(entry.name));
    box->setGeometry(ToPixels(entry.place));
}

void AddButton(QWidget& window, const layout::ControlEntry& entry) {
    auto* button = new QPushButton(FromFieldText(entry.text), &window);
    button->setObjectName(FromFieldText(entry.name));
    button->setGeometry(ToPixels(entry.place));
    // Neither Enter nor Esc presses a button of this window.
    button->setAutoDefault(false);
    button->setDefault(false);
}

void AddLabel(QWidget& window, const layout::ControlEntry& entry) {
    auto* label = new QLabel(FromFieldText(entry.text), &window);
    label->setObjectName(FromFieldText(entry.name));
    label->setGeometry(ToPixels(entry.place));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setFocusPolicy(Qt::NoFocus);
    // Some labels reach under the text box to their right; the box covers them.
    label->lower();
}

void AddControl(QWidget& window, const layout::ControlEntry& entry) {
    switch (entry.kind) {
        case layout::ControlKind::TextBox:
            AddTextBox(window, entry);
            return;
        case layout::ControlKind::Button:
            AddButton(window, entry);
            return;
        case layout::ControlKind::Label:
            AddLabel(window, entry);
            return;
    }
}

template <typename Control>
[[nodiscard]] Control* Find(const QWidget& window, const char* name) {
    return window.findChild<Control*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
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
    setFixedSize(layout::ToPixels(layout::ClientWidthTwips), layout::ToPixels(layout::ClientHeightTwips));

    // Created in tab order: Qt's focus chain follows the order of creation.
    for (const layout::ControlEntry& entry : layout::Controls) {
        AddControl(*this, entry);
    }
    File1 = Find<QLineEdit>(*this, "File1");
    File2 = Find<QLineEdit>(*this, "File2");
    Offset1 = Find<QLineEdit>(*this, "Offset1");
    Size1 = Find<QLineEdit>(*this, "Size1");
    Offset2 = Find<QLineEdit>(*this, "Offset2");
    Size2 = Find<QLineEdit>(*this, "Size2");
    ident1 = Find<QLineEdit>(*this, "ident1");
    ident2 = Find<QLineEdit>(*this, "ident2");

    connect(Find<QPushButton>(*this, "Command1"), &QPushButton::clicked, this, &Form1::Command1_Click);
    connect(Find<QPushButton>(*this, "Command2"), &QPushButton::clicked, this, &Form1::Command2_Click);
    connect(Find<QPushButton>(*this, "Command3"), &QPushButton::clicked, this, &Form1::Command3_Click);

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
