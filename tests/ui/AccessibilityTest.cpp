// What a screen reader finds in every form: a name on every control the
// keyboard reaches, on every picture, scroll bar and menu, the value every
// label and line edit shows, an access key on every control and menu item,
// the drive list named for what it is, the folder tree's heading, the About
// picture as a button it can press, the disc report's column headings and the
// flags of the area dialog by their areas.

#include "core/DiscReport.h"
#include "core/SheetRepair.h"
#include "core/TrackList.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "tools/Dialog.h"
#include "tools/Dialog1.h"
#include "ui/DiscReportDialog.h"
#include "ui/Form1.h"
#include "ui/PrepareDiscDialog.h"
#include "ui/RepairSheetDialog.h"
#include "ui/VerifyDatDialog.h"
#include "ui/frmAbout.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QShortcut>
#include <QTextDocumentFragment>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

DiscReport smallReport()
{
    DiscReport report;
    report.folder = QStringLiteral("/media/games/game");
    report.tracks.append({1, QStringLiteral("game.iso"), QStringLiteral("BINARY"),
                          QStringLiteral("MODE1/2048"), qint64(300)});
    report.tracks.append({2, QStringLiteral("Track02.wav"), QStringLiteral("WAVE"),
                          QStringLiteral("AUDIO"), qint64(400)});
    report.postgapSectors = report.pregapSectors = DiscReport::GapSectors;
    report.totalSectors = 1000;
    report.addProblem(DiscReport::Warning, 2, QStringLiteral("Track02.wav is short."));
    return report;
}

struct FormCase
{
    const char* name;
    std::function<std::unique_ptr<QWidget>(TestHost&, TempFolder&)> make;
    // Whether every control and menu item must have an access key; forms
    // still without them say false until they have them.
    bool accessKeys;
    // Fills the form's values as a user would, before the walk.
    std::function<void(QWidget& form, TestHost&, TempFolder&)> fill = {};
};

// Controls that need no access key of their own, and why. None today: lists,
// tables and text areas take theirs from a caption that names them as its
// buddy or, on the main window whose fixed layout has no room for captions,
// from a shortcut of their own.
struct KeyExemption
{
    const char* control; // object name
    const char* reason;
};

const std::vector<KeyExemption> KeyExemptions = {};

class AccessibleForm : public ::testing::TestWithParam<FormCase>
{
protected:
    void SetUp() override
    {
        folder.write("game/game.iso", QByteArray(2048 * 300, '\0'));
        host.programFolderPath = folder.makeFolder("program");
    }

    TempFolder folder;
    TestHost host;
};

// The key a control answers to: a caption's mnemonic as a screen reader hears
// it, a label's that names it as its buddy, or, on the main window whose fixed
// layout has no captions, an Alt shortcut of its own.
QKeySequence accessKeyOf(QAccessibleInterface* node, QWidget* control, const QWidget& form)
{
    // Lists and tables answer with their name here: only a key counts.
    const QKeySequence heard(node->text(QAccessible::Accelerator), QKeySequence::NativeText);
    if (heard.count() == 1 && heard[0].key() != Qt::Key_unknown)
        return heard;
    for (const QLabel* label : form.findChildren<QLabel*>()) {
        if (label->buddy() == control)
            return QKeySequence::mnemonic(label->text());
    }
    for (const QShortcut* shortcut :
         control->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
        if (shortcut->key().count() == 1 &&
            shortcut->key()[0].keyboardModifiers() == Qt::AltModifier)
            return shortcut->key();
    }
    return {};
}

// The text a label or line edit shows, as a screen reader should hear it.
QString shownValue(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    const auto* label = qobject_cast<const QLabel*>(control);
    if (!label)
        return {};
    QString text = label->text();
    if (Qt::mightBeRichText(text) && label->textFormat() != Qt::PlainText)
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    if (label->buddy()) {
        // The access key's ampersand is not shown; a doubled one shows once.
        text.replace(QLatin1String("&&"), QStringLiteral("\x1f"));
        text.remove(QLatin1Char('&'));
        text.replace(QStringLiteral("\x1f"), QLatin1String("&"));
    }
    return text;
}

TEST_P(AccessibleForm, EveryControlTheKeyboardReachesHasAName)
{
    const std::unique_ptr<QWidget> form = GetParam().make(host, folder);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    if (GetParam().fill)
        GetParam().fill(*form, host, folder);

    QSet<const QWidget*> named;
    QHash<QKeySequence, QString> keys; // each key of the form, and whose it is
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        auto* widget = qobject_cast<QWidget*>(node->object());
        const QString name = node->text(QAccessible::Name);
        // A name a screen reader reads with a blank first or last says nothing more.
        EXPECT_EQ(name, name.trimmed()) << node->object()->objectName().toStdString();
        // Pictures, scroll bars and menus are named whether shown or not.
        const QAccessible::Role role = node->role();
        if (role == QAccessible::Graphic || role == QAccessible::ScrollBar ||
            role == QAccessible::MenuBar || role == QAccessible::PopupMenu) {
            EXPECT_FALSE(name.isEmpty())
                << "role " << role << " " << node->object()->objectName().toStdString();
        }
        // A shown value reaches the screen reader: in the name, or as the value.
        if (widget && widget->isVisible()) {
            if (const QString value = shownValue(widget); !value.isEmpty()) {
                EXPECT_TRUE(name.contains(value) || node->text(QAccessible::Value) == value)
                    << widget->objectName().toStdString() << " shows \"" << value.toStdString()
                    << "\" but is named \"" << name.toStdString() << "\"";
            }
        }
        // Every menu item has its access key, none twice in a menu.
        if (auto* menu = qobject_cast<QMenu*>(node->object()); menu && GetParam().accessKeys) {
            QSet<QKeySequence> taken;
            for (const QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QKeySequence key = QKeySequence::mnemonic(action->text());
                EXPECT_FALSE(key.isEmpty()) << action->objectName().toStdString();
                EXPECT_FALSE(taken.contains(key)) << action->objectName().toStdString();
                taken.insert(key);
            }
        }
        if (widget && widget != form.get() && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            EXPECT_FALSE(name.trimmed().isEmpty()) << widget->objectName().toStdString();
            // A value read out as the name tells nothing of what the control is.
            if (node->role() == QAccessible::ComboBox) {
                EXPECT_NE(name, node->text(QAccessible::Value)) << name.toStdString();
            }
            named.insert(widget);
            const bool exempt =
                std::any_of(KeyExemptions.begin(), KeyExemptions.end(), [&](const KeyExemption& e) {
                    return widget->objectName() == e.control;
                });
            if (GetParam().accessKeys && !exempt) {
                const QKeySequence key = accessKeyOf(node, widget, *form);
                EXPECT_FALSE(key.isEmpty()) << widget->objectName().toStdString() << " has no key";
                if (!key.isEmpty()) {
                    EXPECT_FALSE(keys.contains(key)) << key.toString().toStdString() << " is both "
                                                     << keys.value(key).toStdString() << "'s and "
                                                     << widget->objectName().toStdString() << "'s";
                    keys.insert(key, widget->objectName());
                }
            }
        }
        // The rows of lists, tables and trees are content, not controls.
        if (node->role() == QAccessible::List || node->role() == QAccessible::Table ||
            node->role() == QAccessible::Tree)
            return;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* child = node->child(i))
                walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(form.get()));

    // The menus' own keys (Alt+F, Alt+T) stand beside the controls'.
    if (auto* window = qobject_cast<QMainWindow*>(form.get()); window && GetParam().accessKeys) {
        for (const QAction* menu : window->menuBar()->actions()) {
            const QKeySequence key = QKeySequence::mnemonic(menu->text());
            EXPECT_FALSE(key.isEmpty()) << menu->text().toStdString();
            EXPECT_FALSE(keys.contains(key))
                << menu->text().toStdString() << " and " << keys.value(key).toStdString();
        }
    }

    // The walk met every control the keyboard reaches.
    for (const QWidget* control : form->findChildren<QWidget*>()) {
        if (control->isVisible() && control->isEnabled() &&
            (control->focusPolicy() & Qt::TabFocus) && !control->isWindow() &&
            !qobject_cast<const QAbstractScrollArea*>(control->parentWidget())) {
            EXPECT_TRUE(named.contains(control)) << control->objectName().toStdString();
        }
    }
}

// A sheet written in lower case, so that its repair has mends to show.
std::unique_ptr<QWidget> repairDialog(TestHost& host, TempFolder& folder)
{
    const QString sheet = folder.write("game/game.cue", "file game.iso binary\n"
                                                        "  track 01 mode1/2048\n"
                                                        "    index 01 00:00:00\n");
    const Result<SheetRepair> repair = repairSheet(sheet, host);
    EXPECT_TRUE(repair);
    return std::make_unique<RepairSheetDialog>(host, sheet, repair ? *repair : SheetRepair{});
}

void pressOn(QWidget& form, const char* button)
{
    clickOn(childOf<QAbstractButton>(&form, button));
}

// Prepare Disc and Check Disc are given their access keys apart:
// once they have, their rows say true.
const FormCase FormCases[] = {
    {"MainWindow", [](TestHost& host, TempFolder&) { return std::make_unique<Form1>(host); }, true},
    {"SatConv",
     [](TestHost& host, TempFolder& folder) {
         return std::make_unique<Dialog>(host, folder.path("game"));
     },
     true,
     [](QWidget& form, TestHost& host, TempFolder& folder) {
         host.answerFileDialog(folder.path("game/game.iso"));
         pressOn(form, "Command1");
     }},
    {"Iso2Raw",
     [](TestHost& host, TempFolder& folder) {
         return std::make_unique<Dialog1>(host, folder.path("game"));
     },
     true,
     [](QWidget& form, TestHost& host, TempFolder& folder) {
         host.answerFileDialog(folder.path("game/game.iso"));
         pressOn(form, "Command1");
         host.answerFileDialog(folder.path("game/game.raw"));
         pressOn(form, "Command2");
     }},
    {"PrepareDisc",
     [](TestHost& host, TempFolder& folder) {
         TrackList tracks(host);
         tracks.FillArray(folder.path("game"));
         tracks.SortTracks();
         return std::make_unique<PrepareDiscDialog>(host, tracks, folder.path("game"));
     },
     true},
    {"CheckDisc",
     [](TestHost&, TempFolder&) { return std::make_unique<DiscReportDialog>(smallReport()); },
     true},
    {"About", [](TestHost& host, TempFolder&) { return std::make_unique<frmAbout>(host, nullptr); },
     true},
    {"RepairCueSheet", repairDialog, true},
    {"VerifyAgainstDat",
     [](TestHost& host, TempFolder& folder) {
         return std::make_unique<VerifyDatDialog>(host, folder.path("game"));
     },
     true},
};

INSTANTIATE_TEST_SUITE_P(Forms, AccessibleForm, ::testing::ValuesIn(FormCases),
                         [](const ::testing::TestParamInfo<FormCase>& row) {
                             return std::string(row.param.name);
                         });

QAccessibleInterface* accessibleChild(QWidget* parent, const char* name)
{
    return QAccessible::queryAccessibleInterface(childOf<QWidget>(parent, name));
}

TEST(AccessibleMainWindow, DrivesFoldersAndThePicture)
{
    TestHost host;
    Form1 form(host);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    QAccessibleInterface* drives = accessibleChild(&form, "Drive1");
    EXPECT_EQ(drives->role(), QAccessible::ComboBox);
    EXPECT_EQ(drives->text(QAccessible::Name), QStringLiteral("Drive"));
    EXPECT_FALSE(drives->text(QAccessible::Value).isEmpty());
    ASSERT_EQ(drives->childCount(), 1); // the volumes to choose from
    EXPECT_EQ(drives->child(0)->role(), QAccessible::List);

    QAccessibleInterface* folders = accessibleChild(&form, "Dir1");
    ASSERT_NE(folders->tableInterface(), nullptr);
    EXPECT_EQ(folders->tableInterface()->columnDescription(0), QStringLiteral("Folders"));

    QAccessibleInterface* picture = accessibleChild(&form, "Picture1");
    EXPECT_EQ(picture->role(), QAccessible::Button);
    ASSERT_NE(picture->actionInterface(), nullptr);
    EXPECT_TRUE(picture->actionInterface()->actionNames().contains(
        QAccessibleActionInterface::pressAction()));
    bool opened = false;
    ModalAnswer answer([&](QWidget& box) {
        opened = qobject_cast<frmAbout*>(&box) != nullptr;
        box.close();
    });
    picture->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(opened);
}

TEST(AccessibleReport, TableHasItsHeadingsAndTheTimeUnit)
{
    DiscReportDialog dialog(smallReport());
    dialog.show();
    QAccessibleInterface* table = accessibleChild(&dialog, "trackTable");
    ASSERT_NE(table->tableInterface(), nullptr);
    QStringList headings;
    for (int column = 0; column < table->tableInterface()->columnCount(); ++column)
        headings.append(table->tableInterface()->columnDescription(column));
    EXPECT_EQ(headings,
              (QStringList{"Track", "Type", "Mode", "Length (min:sec:frames)", "Sectors", "File"}));
    EXPECT_TRUE(table->text(QAccessible::Description).contains(DiscReport::timeUnitText()));
    EXPECT_FALSE(accessibleChild(&dialog, "problemList")->text(QAccessible::Name).isEmpty());
}

TEST(AccessibleSatConv, FlagsSayTheirAreas)
{
    TestHost host;
    Dialog dialog(host, QDir::tempPath());
    dialog.show();
    const struct
    {
        const char* flag;
        const char* area;
    } flags[] = {{"Image1", "Japan"},
                 {"Image5", "Taiwan"},
                 {"Image2", "USA"},
                 {"Image3", "Brazil"},
                 {"Image4", "Korea"}};
    for (const auto& flag : flags) {
        const QString name = accessibleChild(&dialog, flag.flag)->text(QAccessible::Name);
        EXPECT_TRUE(name.contains(QLatin1String(flag.area))) << name.toStdString();
        EXPECT_FALSE(name.contains(QStringLiteral("Country Code"))) << name.toStdString();
    }
}

} // namespace
