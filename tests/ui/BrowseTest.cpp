// The two Browse buttons, through a scripted dialog, and the settings the
// real dialog gets.
#include "ui/Form1.h"
#include "ui/QtOpenFileDialog.h"

#include "MessageBoxAnswer.h"
#include "QStringPrinter.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace pellux {
namespace {

// Answers every display with `answer` (empty: the user cancelled) and notes
// what it was asked.
class ScriptedDialog final : public OpenFileDialog {
public:
    QString ShowOpen(QWidget* parent, const QString& nameFilter) override {
        parents.push_back(parent);
        filters.push_back(nameFilter);
        return answer;
    }

    QString answer;
    std::vector<QWidget*> parents;
    std::vector<QString> filters;
};

struct BrowseCase {
    const char* button;
    const char* field;
    const char* otherField;
    std::size_t dialog;  // 0: the first dialog the window made, 1: the second
    QString filter;
};

void PrintTo(const BrowseCase& c, std::ostream* out) {
    *out << c.button;
}

class BrowseTest : public testing::TestWithParam<BrowseCase> {
protected:
    BrowseTest()
        : window([this] {
              auto dialog = std::make_unique<ScriptedDialog>();
              dialogs.push_back(dialog.get());
              return dialog;
          }) {}

    [[nodiscard]] QLineEdit& Field(const char* name) {
        return *window.findChild<QLineEdit*>(QString::fromLatin1(name));
    }

    void Click(const char* button) {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }

    std::vector<ScriptedDialog*> dialogs;  // filled while the window is made
    Form1 window;
};

TEST_P(BrowseTest, AChosenFileReplacesTheWholeField) {
    const BrowseCase& c = GetParam();
    ASSERT_EQ(dialogs.size(), 2u);
    Field(c.field).setText(QStringLiteral("/some/earlier/path.bin"));
    const QString chosen = QDir::temp().absoluteFilePath(QStringLiteral("chosen file.dat"));
    dialogs[c.dialog]->answer = chosen;

    Click(c.button);

    EXPECT_EQ(Field(c.field).text(), QDir::toNativeSeparators(chosen));
    EXPECT_EQ(Field(c.otherField).text(), QString());
    ASSERT_EQ(dialogs[c.dialog]->filters.size(), 1u);
    EXPECT_EQ(dialogs[c.dialog]->filters[0], c.filter);
    EXPECT_EQ(dialogs[c.dialog]->parents[0], &window);
    EXPECT_TRUE(dialogs[1 - c.dialog]->filters.empty());
}

TEST_P(BrowseTest, CancelLeavesTypedTextAsItWas) {
    const BrowseCase& c = GetParam();
    ASSERT_EQ(dialogs.size(), 2u);
    Field(c.field).setFocus();
    QTest::keyClicks(&Field(c.field), QStringLiteral("typed by hand"));

    Click(c.button);
    Click(c.button);

    EXPECT_EQ(Field(c.field).text(), QStringLiteral("typed by hand"));
    EXPECT_EQ(dialogs[c.dialog]->filters.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(BothButtons, BrowseTest,
                         testing::Values(BrowseCase{"Command1", "File1", "File2", 0, QStringLiteral("(*.*) (*)")},
                                         BrowseCase{"Command2", "File2", "File1", 1, QString()}),
                         [](const testing::TestParamInfo<BrowseCase>& param) {
                             return std::string(param.param.button);
                         });

// The real dialog, configured as the window configures it, on a folder that
// holds a file with a dot in its name and one without.
struct ListingCase {
    const char* name;
    QString filter;
    QStringList offeredTypes;  // empty: only what Qt offers when given no type
};

void PrintTo(const ListingCase& c, std::ostream* out) {
    *out << c.name;
}

class RealDialogTest : public testing::TestWithParam<ListingCase> {};

TEST_P(RealDialogTest, ListsEveryFileAndAcceptsOnlyAnExistingOne) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"README", "sound.bin"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    ConfigureOpenFileDialog(dialog, GetParam().filter);
    dialog.setDirectory(folder.path());

    EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);

    dialog.show();
    auto* nameBox = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(nameBox, nullptr);
    EXPECT_EQ(nameBox->text(), QString());

    auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(types, nullptr);
    QStringList offered;
    for (int i = 0; i < types->count(); ++i) {
        offered << types->itemText(i);
    }
    if (GetParam().offeredTypes.isEmpty()) {
        EXPECT_EQ(dialog.nameFilters(), QFileDialog().nameFilters());
    } else {
        EXPECT_EQ(offered, GetParam().offeredTypes);
    }

    auto* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    ASSERT_NE(list, nullptr);
    const auto listed = [list] {
        QStringList names;
        const QAbstractItemModel& model = *list->model();
        for (int row = 0; row < model.rowCount(list->rootIndex()); ++row) {
            names << model.index(row, 0, list->rootIndex()).data().toString();
        }
        names.sort();
        return names;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed().size() >= 2; }));
    EXPECT_EQ(listed(), QStringList({QStringLiteral("README"), QStringLiteral("sound.bin")}));

    // The name of a missing file gets a warning, and the dialog stays open.
    nameBox->setText(QStringLiteral("missing.bin"));
    const MessageBoxAnswer warning;
    QTest::keyClick(nameBox, Qt::Key_Return);
    EXPECT_TRUE(warning.Seen().seen);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // An existing one is taken with its full path.
    nameBox->setText(QStringLiteral("README"));
    QTest::keyClick(nameBox, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.selectedFiles(), QStringList(folder.filePath(QStringLiteral("README"))));
}

INSTANTIATE_TEST_SUITE_P(BothDialogs, RealDialogTest,
                         testing::Values(ListingCase{"Source", QStringLiteral("(*.*) (*)"), {QStringLiteral("(*.*)")}},
                                         ListingCase{"Target", QString(), {}}),
                         [](const testing::TestParamInfo<ListingCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace pellux
