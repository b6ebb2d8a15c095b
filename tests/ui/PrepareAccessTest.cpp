// The keyboard and screen readers in Prepare Disc and Prepare Library.

#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "ui/PrepareDiscDialog.h"
#include "ui/PrepareLibraryDialog.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The letter Alt takes to reach `text`'s control; none without one.
QChar accessKey(const QString& text)
{
    // Looks for the first '&' that is not doubled and returns the next character in lower case.
    // For "&&Save &As" the pair at 0 and 1 is skipped and 'a' comes back. The bound stops one
    // short of the end, so a lone trailing '&' gives no key.
    for (qsizetype at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != QLatin1Char('&'))
            continue;
        if (text[at + 1] != QLatin1Char('&'))
            return text[at + 1].toLower();
        // "&&" shows a literal ampersand, so its second '&' is stepped over rather than read as a
        // marker.
        ++at;
    }
    // A default QChar is null; the tests read null as "this control has no key".
    return {};
}

// A dialog under test and a factory for it; `name` becomes the suffix of each instantiated test's
// name.
struct DialogCase
{
    const char* name;
    std::function<std::unique_ptr<QDialog>(Host&, const QString& folder)> make;
};

class PrepareDialogAccess : public ::testing::TestWithParam<DialogCase>
{
protected:
    // The stored choices file is deleted before the dialog is built, so each case starts from the
    // same state.
    void SetUp() override
    {
        // No choices remembered by an earlier test.
        QFile::remove(QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                          .filePath(QStringLiteral("prepare-library.json")));
        dialog = GetParam().make(host, folder.makeFolder("game"));
        dialog->show();
    }

    // Members are destroyed in reverse order, so the dialog goes first, then the host, then the
    // temporary folder it points into.
    TempFolder folder;
    TestHost host;
    std::unique_ptr<QDialog> dialog;
};

// Every control is reached with Alt and a letter of its own: buttons and
// check boxes by their caption, the rest by the label that names them.
TEST_P(PrepareDialogAccess, EveryControlHasItsOwnAccessKey)
{
    QMap<QChar, QString> taken;
    for (QWidget* control : dialog->findChildren<QWidget*>()) {
        const QString name = control->objectName();
        // Unnamed widgets, Qt's internal "qt_" children and anything Tab cannot reach (labels,
        // frames) need no key of their own.
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
            !(control->focusPolicy() & Qt::TabFocus))
            continue;
        QChar key;
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            key = accessKey(button->text());
        } else {
            // Every label is scanned; if more than one label names the same control, the last one
            // found gives the key.
            for (const QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->buddy() == control)
                    key = accessKey(label->text());
            }
        }
        EXPECT_FALSE(key.isNull()) << name.toStdString();
        // A keyless control is reported and skipped, so a null key never enters `taken` and a
        // second keyless control is not also reported as a duplicate.
        if (key.isNull())
            continue;
        EXPECT_FALSE(taken.contains(key))
            << name.toStdString() << " and " << taken.value(key).toStdString() << " share "
            << QString(key).toStdString();
        taken.insert(key, name);
    }
    // Guards against a pass with nothing checked, for example when too few named controls are
    // found.
    EXPECT_GE(taken.size(), 5);
}

// The status line is read out with what it says, never as a bare "Status".
TEST_P(PrepareDialogAccess, StatusIsReadWithItsValue)
{
    auto* destination = dialog->findChild<QLineEdit*>("txtDestination");
    auto* status = dialog->findChild<QLabel*>("lblStatus");
    ASSERT_NE(destination, nullptr);
    ASSERT_NE(status, nullptr);
    EXPECT_TRUE(status->accessibleName().startsWith("Status: "))
        << status->accessibleName().toStdString();
    // An empty destination makes the start button (cmdPrepare in one dialog, cmdStart in the
    // other) put an error in the status line; the accessible name must then carry that new text.
    destination->clear();
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->objectName() == "cmdPrepare" || button->objectName() == "cmdStart")
            QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(QAccessible::queryAccessibleInterface(status)->text(QAccessible::Name),
              "Status: Name the destination folder.");
}

const DialogCase DialogCases[] = {
    {"PrepareDisc",
     [](Host& host, const QString& folder) {
         // Prepare Disc is given a TrackList that is never filled; these tests only inspect its
         // controls.
         return std::make_unique<PrepareDiscDialog>(host, TrackList(host), folder);
     }},
    {"PrepareLibrary",
     [](Host& host, const QString& folder) {
         return std::make_unique<PrepareLibraryDialog>(host, folder);
     }},
};

INSTANTIATE_TEST_SUITE_P(Dialogs, PrepareDialogAccess, ::testing::ValuesIn(DialogCases),
                         [](const ::testing::TestParamInfo<DialogCase>& row) {
                             return std::string(row.param.name);
                         });

// Both dialogs write the disc in the same forms, and say so alike.
TEST(PrepareFormsAccess, AreDescribedAlikeInBothDialogs)
{
    TempFolder folder;
    TestHost host;
    PrepareDiscDialog disc(host, TrackList(host), folder.makeFolder("game"));
    PrepareLibraryDialog library(host, folder.path("game"));
    // The two check boxes must read the same to a screen reader in both dialogs, in name and in
    // description.
    for (const char* name : {"chkSingleBin", "chkChd"}) {
        const auto* inDisc = disc.findChild<QCheckBox*>(name);
        const auto* inLibrary = library.findChild<QCheckBox*>(name);
        ASSERT_NE(inDisc, nullptr);
        ASSERT_NE(inLibrary, nullptr);
        EXPECT_FALSE(inDisc->accessibleDescription().isEmpty()) << name;
        EXPECT_EQ(inLibrary->accessibleName(), inDisc->accessibleName()) << name;
        EXPECT_EQ(inLibrary->accessibleDescription(), inDisc->accessibleDescription()) << name;
    }
}

} // namespace
