/*
 * Drives the SatConv dialog against a TestHost and a temporary folder that holds a program folder
 * and a game folder with one image. The fixture builds the dialog on demand, finds controls by
 * object name and answers the file dialog through the host, so a test picks an image before
 * pressing Patch. Where the tool must run, a shell script stands in for satconv and writes its
 * arguments to satconv.args beside itself, and the tests read that file back. Parameterised suites
 * cover each area option's letter and the two ways the tool can fail to start. A last test opens
 * each tool dialog from Form1's menu.
 */
#include "tools/Dialog.h"

#include "tests/support/CaseName.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "ui/Form1.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A caption as the control shows it: the access key's ampersand is not drawn.
QString displayed(QString caption)
{
    // Only an ampersand not followed by another is dropped: "&Patch" gives "Patch", while in
    // "A&&B" the first ampersand is kept and the second dropped, giving "A&B".
    return caption.remove(QRegularExpression(QStringLiteral("&(?!&)")));
}

// Records its arguments one per line beside itself.
const QByteArray StandInSatconv = "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > \"$(dirname \"$0\")/satconv.args\"\n";

// Every test starts with no satconv in the program folder, so the tool counts as missing unless
// the test writes one.
class SatConvDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before any dialog exists, since the dialog looks for satconv in this folder as it
        // opens.
        host.programFolderPath = folder.makeFolder("Program Files/Pellidor");
        image = folder.write("My Games/disc one.iso", "image");
    }

    void open()
    {
        // Assigning a new dialog destroys any earlier one, so a second open() gives a fresh dialog
        // that checks the folder again.
        dialog = std::make_unique<Dialog>(host, folder.path("My Games"));
        dialog->show();
    }

    template <typename Widget> Widget* child(const char* name)
    {
        return childOf<Widget>(dialog.get(), name);
    }

    void click(const char* name) { clickOn(child<QAbstractButton>(name)); }

    void selectImage()
    {
        // The answer is set before the click, since the host is asked for the file during the
        // click.
        host.answerFileDialog(image);
        click("Command1");
    }

    // What the tool received, once it has run.
    QStringList toolArguments()
    {
        const QString recorded = folder.path("Program Files/Pellidor/satconv.args");
        // Waits up to ten seconds, serving events, for the script to write a non-empty record. On
        // time-out the empty list makes the caller's comparison fail and print both lists.
        if (!QTest::qWaitFor([&] { return QFile(recorded).size() > 0; }, 10000))
            return {};
        // The script prints one argument per line, so each non-empty line is one argument.
        return QString::fromLocal8Bit(readWhole(recorded))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Members are destroyed in reverse order: the dialog first, then the host it was built with,
    // and the temporary folder last.
    TempFolder folder;
    TestHost host;
    QString image;
    std::unique_ptr<Dialog> dialog;
};

TEST_F(SatConvDialog, LoadsWithJapanChosen)
{
    open();
    EXPECT_TRUE(dialog->windowTitle().startsWith(QStringLiteral("SatConv")));
    // J matches the "-cJ" the tool gets when Patch is pressed without touching the options.
    EXPECT_EQ(dialog->AreaCode, QStringLiteral("J"));
    EXPECT_TRUE(child<QRadioButton>("Option1")->isChecked());
    EXPECT_TRUE(child<QLabel>("Label3")->text().isEmpty());
    EXPECT_EQ(child<QGroupBox>("Frame1")->title(), QStringLiteral("New Country Code"));
    // The captions read as ever; each now carries its access key.
    EXPECT_EQ(displayed(child<QPushButton>("Command1")->text()), QStringLiteral("Select Iso"));
    EXPECT_EQ(displayed(child<QPushButton>("OKButton")->text()), QStringLiteral("Patch"));
    EXPECT_EQ(displayed(child<QPushButton>("CancelButton")->text()), QStringLiteral("Cancel"));
    for (const char* flag : {"Image1", "Image2", "Image3", "Image4", "Image5"})
        EXPECT_FALSE(child<QLabel>(flag)->pixmap().isNull()) << flag;
}

TEST_F(SatConvDialog, OptionsReadTopToBottom)
{
    open();
    // findChildren does not promise screen order, so the options are sorted by their y position
    // before being compared.
    QList<QRadioButton*> options = child<QGroupBox>("Frame1")->findChildren<QRadioButton*>();
    std::sort(options.begin(), options.end(),
              [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    QStringList order;
    for (const QRadioButton* option : options)
        order.append(option->objectName() + QLatin1Char(' ') + displayed(option->text()));
    // Option6 (Korea) sits above Option5, so the object names do not follow the order on screen.
    EXPECT_EQ(order,
              (QStringList{"Option1 Japan", "Option2 Taiwan and Philipines",
                           "Option3 USA and Canada", "Option4 Brazil", "Option6 Korea",
                           "Option5 Asia PAL area", "Option7 Europe", "Option8 Latin America"}));
}

TEST_F(SatConvDialog, SelectIsoAsksForAnImageInTheCurrentFolder)
{
    open();
    selectImage();
    EXPECT_EQ(dialog->IsoPath, image);
    EXPECT_EQ(child<QLabel>("Label3")->text(), image);
    // A screen reader hears the path the box shows.
    EXPECT_EQ(child<QLabel>("Label3")->accessibleName(),
              QStringLiteral("Image to patch: ") + image);
    // A single press asks for exactly one file dialog.
    ASSERT_EQ(host.fileDialogRequests.size(), 1);
    const FileDialogRequest& request = host.fileDialogRequests[0];
    EXPECT_EQ(request.kind, FileDialogRequest::Open);
    EXPECT_EQ(request.Flags, 0);
    EXPECT_EQ(request.InitDir, folder.path("My Games"));
    // One description and its pattern, joined by a bar.
    EXPECT_EQ(request.Filter, QStringLiteral("Iso Files (*.iso)|*.iso"));
}

TEST_F(SatConvDialog, PatchWithoutImageWarnsAndStartsNothing)
{
    folder.writeExecutable("Program Files/Pellidor/satconv", StandInSatconv);
    open();
    click("OKButton");
    // A missing image gives exactly this one notice and nothing else.
    EXPECT_EQ(host.notices, (QList<TestHost::Notice>{{"Iso File Not Selected", 0, "Error"}}));
    EXPECT_TRUE(dialog->isVisible());
    // Gives a started tool time to write its record, so the absent file below means nothing ran
    // within that window.
    QTest::qWait(200);
    EXPECT_FALSE(QFile::exists(folder.path("Program Files/Pellidor/satconv.args")));
}

struct AreaCase
{
    const char* name;
    const char* option; // nothing: left as loaded
    const char* argument;
};

class SatConvArea : public SatConvDialog, public ::testing::WithParamInterface<AreaCase>
{
};

TEST_P(SatConvArea, ToolGetsTheImageAndTheLetter)
{
    folder.writeExecutable("Program Files/Pellidor/satconv", StandInSatconv);
    open();
    selectImage();
    // A null option leaves the choice as loaded, which lets the Untouched case check the default
    // letter.
    if (GetParam().option)
        click(GetParam().option);
    click("OKButton");

    // The tool gets exactly two arguments: the image path, then the area flag, for example "-cT"
    // after choosing Option2.
    EXPECT_EQ(toolArguments(), (QStringList{image, QString::fromLatin1(GetParam().argument)}));
    EXPECT_TRUE(host.notices.isEmpty());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_FALSE(dialog->isVisible());
}

// The letter follows the option's caption, not its number: Option5 gives A and Option6 gives K.
const AreaCase AreaCases[] = {
    {"Untouched", nullptr, "-cJ"}, {"Japan", "Option1", "-cJ"},  {"Taiwan", "Option2", "-cT"},
    {"Usa", "Option3", "-cU"},     {"Brazil", "Option4", "-cB"}, {"Korea", "Option6", "-cK"},
    {"AsiaPal", "Option5", "-cA"}, {"Europe", "Option7", "-cE"}, {"LatinAmerica", "Option8", "-cL"},
};

INSTANTIATE_TEST_SUITE_P(Areas, SatConvArea, ::testing::ValuesIn(AreaCases), CaseName());

struct MissingToolCase
{
    const char* name;
    // When false, nothing is written. When true, the script is written without execute permission,
    // so the tool is found but cannot start.
    bool present;
    const char* title;
};

class SatConvMissing : public SatConvDialog, public ::testing::WithParamInterface<MissingToolCase>
{
};

TEST_P(SatConvMissing, WarnsAndStaysOpen)
{
    if (GetParam().present)
        folder.write("Program Files/Pellidor/satconv", StandInSatconv); // not executable
    open();
    selectImage();
    click("OKButton");

    ASSERT_EQ(host.notices.size(), 1);
    const TestHost::Notice& notice = host.notices[0];
    // Both failures must use this same style value.
    EXPECT_EQ(notice.style, 48);
    EXPECT_EQ(notice.title, QString::fromLatin1(GetParam().title));
    // The tool's place, what to do, and no system call's name.
    EXPECT_TRUE(notice.text.contains(folder.path("Program Files/Pellidor/satconv")))
        << notice.text.toStdString();
    EXPECT_TRUE(notice.text.contains(QStringLiteral("press Patch again")))
        << notice.text.toStdString();
    for (const char* call : {"execv", "execve", "fork", "posix_spawn", "CreateProcess"})
        EXPECT_FALSE(notice.text.contains(QLatin1String(call), Qt::CaseInsensitive)) << call;
    // Only the missing case must name the folder itself, after the word "folder ".
    if (!GetParam().present) {
        EXPECT_TRUE(
            notice.text.contains(QStringLiteral("folder ") + folder.path("Program Files/Pellidor")))
            << notice.text.toStdString();
    }
    // The dialog stays up so Patch can be pressed again once the tool is in place.
    EXPECT_TRUE(dialog->isVisible());
}

const MissingToolCase MissingToolCases[] = {{"Missing", false, "SatConv Not Found"},
                                            {"NotExecutable", true, "SatConv Not Started"}};

INSTANTIATE_TEST_SUITE_P(Tools, SatConvMissing, ::testing::ValuesIn(MissingToolCases), CaseName());

// Said in the dialog as it opens, before any Patch, without a box to answer.
TEST_F(SatConvDialog, SaysTheToolIsMissingAsItOpens)
{
    open();
    auto* missing = child<QLabel>("lblToolMissing");
    // No satconv was written in this test, so the label shows from the start and no notice is
    // raised.
    EXPECT_TRUE(missing->isVisible());
    EXPECT_TRUE(missing->text().contains(folder.path("Program Files/Pellidor")))
        << missing->text().toStdString();
    EXPECT_TRUE(missing->text().contains(QStringLiteral("satconv")));
    EXPECT_TRUE(child<QLabel>("Label3")->text().isEmpty());
    EXPECT_TRUE(host.notices.isEmpty());

    // A chosen image takes the box.
    selectImage();
    EXPECT_FALSE(missing->isVisible());
    EXPECT_EQ(child<QLabel>("Label3")->text(), image);

    folder.writeExecutable("Program Files/Pellidor/satconv", StandInSatconv);
    // The dialog is built again once the tool exists, since the label is decided as the dialog
    // opens.
    open();
    EXPECT_FALSE(child<QLabel>("lblToolMissing")->isVisible());
}

TEST(ToolMenu, EntriesOpenTheirDialogsModallyOverTheWindow)
{
    TestHost host;
    Form1 form(host);
    form.show();
    const struct
    {
        const char* action;
        const char* dialog;
    } entries[] = {{"mnuSatConv", "Dialog"}, {"mnuIso2Raw", "Dialog1"}};
    for (const auto& entry : entries) {
        QString opened;
        QWidget* owner = nullptr;
        // Records what opened and its parent, then closes it so the next entry can open its own.
        ModalAnswer answer([&](QWidget& modal) {
            opened = modal.objectName();
            owner = modal.parentWidget();
            modal.close();
        });
        form.findChild<QAction*>(QString::fromLatin1(entry.action))->trigger();
        EXPECT_EQ(opened, QString::fromLatin1(entry.dialog));
        // The dialog must be parented to the main window rather than left top-level.
        EXPECT_EQ(owner, &form);
    }
}

} // namespace
