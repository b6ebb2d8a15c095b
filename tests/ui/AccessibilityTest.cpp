// What a screen reader finds in every form: a name on every control the
// keyboard reaches, the drive list named for what it is, the folder tree's
// heading, the About picture as a button it can press, the disc report's
// column headings and the flags of the area dialog by their areas.

#include "core/DiscReport.h"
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
#include "ui/frmAbout.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QDir>
#include <QSet>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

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
    std::function<std::unique_ptr<QWidget>(Host&, const QString& folder)> make;
};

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

TEST_P(AccessibleForm, EveryControlTheKeyboardReachesHasAName)
{
    const std::unique_ptr<QWidget> form = GetParam().make(host, folder.path("game"));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));

    QSet<const QWidget*> named;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (widget && widget != form.get() && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            const QString name = node->text(QAccessible::Name);
            EXPECT_FALSE(name.trimmed().isEmpty()) << widget->objectName().toStdString();
            // A value read out as the name tells nothing of what the control is.
            if (node->role() == QAccessible::ComboBox) {
                EXPECT_NE(name, node->text(QAccessible::Value)) << name.toStdString();
            }
            named.insert(widget);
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

    // The walk met every control the keyboard reaches.
    for (const QWidget* control : form->findChildren<QWidget*>()) {
        if (control->isVisible() && control->isEnabled() &&
            (control->focusPolicy() & Qt::TabFocus) && !control->isWindow() &&
            !qobject_cast<const QAbstractScrollArea*>(control->parentWidget())) {
            EXPECT_TRUE(named.contains(control)) << control->objectName().toStdString();
        }
    }
}

const FormCase FormCases[] = {
    {"MainWindow", [](Host& host, const QString&) { return std::make_unique<Form1>(host); }},
    {"SatConv",
     [](Host& host, const QString& folder) { return std::make_unique<Dialog>(host, folder); }},
    {"Iso2Raw",
     [](Host& host, const QString& folder) { return std::make_unique<Dialog1>(host, folder); }},
    {"PrepareDisc",
     [](Host& host, const QString& folder) {
         TrackList tracks(host);
         tracks.FillArray(folder);
         tracks.SortTracks();
         return std::make_unique<PrepareDiscDialog>(host, tracks, folder);
     }},
    {"CheckDisc",
     [](Host&, const QString&) { return std::make_unique<DiscReportDialog>(smallReport()); }},
    {"About", [](Host& host, const QString&) { return std::make_unique<frmAbout>(host, nullptr); }},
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
    EXPECT_EQ(headings, (QStringList{"Track", "Type", "Mode", "Length", "Sectors", "File"}));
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
