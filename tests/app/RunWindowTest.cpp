// The window program's own flow (runWindow, as main() runs it) from its
// command line to its closed window, in-process so the test can look at what
// the window shows.

#include "app/window/WindowProgram.h"
#include "host/process/ChildProcess.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/NoRootOverride.h"
#include "tests/support/Sheets.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "ui/Form1.h"
#include "ui/frmAbout.h"

#ifndef Q_OS_WIN
#include "host/widgets/ConsoleWindow.h"
#endif

#include <QAbstractItemModel>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

class RunWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_previous = QDir::currentPath();
        folder.write("game/game.iso", QByteArray(4096, '\0'));
        folder.touch({"game/Track02.wav", "game/Track03.mp3"});
        folder.touch({"elsewhere/unrelated.txt"});
        ASSERT_TRUE(QDir::setCurrent(folder.path("elsewhere")));
    }

    void TearDown() override { QDir::setCurrent(m_previous); }

    // Runs the program with `arguments` and `drive` on its window once shown,
    // then closes the window; returns the program's exit status.
    int run(const QStringList& arguments, const std::function<void(Form1&)>& drive)
    {
        QTimer::singleShot(0, [&] {
            Form1* form = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (auto* candidate = qobject_cast<Form1*>(widget))
                    form = candidate;
            }
            if (form) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return !form->listing(); }, 10000));
                drive(*form);
                form->close();
            } else {
                ADD_FAILURE() << "no window";
            }
        });
        // Should a step hang, the program still ends.
        QTimer::singleShot(60000, [] { QApplication::closeAllWindows(); });

        std::vector<QByteArray> bytes{QByteArrayLiteral("pellidor")};
        for (const QString& argument : arguments)
            bytes.push_back(QFile::encodeName(argument));
        std::vector<char*> argv;
        for (QByteArray& argument : bytes)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        int argc = static_cast<int>(bytes.size());
        return runWindow(argc, argv.data(), host);
    }

    static QStringList filesShown(const Form1& form)
    {
        QStringList names;
        const QAbstractItemModel* model = childOf<QListView>(&form, "File1")->model();
        for (int row = 0; row < model->rowCount(); ++row)
            names.append(model->index(row, 0).data().toString());
        return names;
    }

    TempFolder folder;
    TestHost host;

private:
    QString m_previous;
};

TEST_F(RunWindow, OpensOnTheNamedFolderAndFollowsIt)
{
    const int status = run({folder.path("game")}, [&](Form1& form) {
        // Opened there, from elsewhere: the folder list, the files and the sheet.
        EXPECT_EQ(form.currentFolder(), folder.path("game"));
        EXPECT_EQ(filesShown(form), (QStringList{"game.iso", "Track02.wav", "Track03.mp3"}));
        clickOn(childOf<QPushButton>(&form, "Command2"));
        EXPECT_EQ(childOf<QPlainTextEdit>(&form, "Text1")->toPlainText(),
                  QString::fromLatin1(WorkedExampleSheet)
                      .replace(QLatin1String("\r\n"), QLatin1String("\n")));

        // Saved into the shown folder: listed straight after the save.
        host.answerFileDialog(folder.path("game/game.cue"));
        clickOn(childOf<QPushButton>(&form, "Command1"));
        EXPECT_TRUE(form.listing());
        EXPECT_TRUE(QTest::qWaitFor([&] { return !form.listing(); }, 10000));
        EXPECT_TRUE(filesShown(form).contains("game.cue"));

        // Copied in from outside: shown within a second.
        folder.write("game/Track04.wav", "RIFF");
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return filesShown(form).contains("Track04.wav"); }, 1000));
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(host.notices.isEmpty());
    EXPECT_EQ(readWhole(folder.path("game/game.cue")), WorkedExampleSheet + "\r\n");
}

TEST_F(RunWindow, AFileOpensTheFolderHoldingIt)
{
    const int status = run({folder.path("game/game.iso")}, [&](Form1& form) {
        EXPECT_EQ(form.currentFolder(), folder.path("game"));
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(RunWindow, ASheetOpensInTheWindow)
{
    const QByteArray sheet = "FILE \"game.bin\" BINARY\r\n  TRACK 01 MODE1/2352\r\n";
    const QString path = folder.write("set/Game.CUE", sheet);
    const int status = run({path}, [&](Form1& form) {
        EXPECT_EQ(form.currentFolder(), folder.path("set"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Game.CUE - Pellidor"));
        EXPECT_EQ(form.openSheetPath(), path);
        EXPECT_EQ(childOf<QPlainTextEdit>(&form, "Text1")->toPlainText(),
                  QStringLiteral("FILE \"game.bin\" BINARY\n  TRACK 01 MODE1/2352\n"));
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(host.notices.isEmpty());
}

TEST_F(RunWindow, AnUnreadableSheetSaysSoAndTheWindowOpensOnItsFolder)
{
    const QString path = folder.writeSized("set/huge.cue", 16 * 1024 * 1024);
    const int status = run({path}, [&](Form1& form) {
        EXPECT_EQ(form.currentFolder(), folder.path("set"));
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Pellidor"));
        EXPECT_TRUE(childOf<QPlainTextEdit>(&form, "Text1")->toPlainText().isEmpty());
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Cue Sheet Not Read"));
    EXPECT_TRUE(host.notices[0].text.contains(path)) << host.notices[0].text.toStdString();
}

TEST_F(RunWindow, AMissingFolderSaysSoOnceAndStartsAsUsual)
{
    const QString missing = folder.path("no such folder");
    const int status = run({missing}, [&](Form1& form) {
        EXPECT_EQ(form.currentFolder(), folder.path("elsewhere"));
        EXPECT_EQ(filesShown(form), QStringList{"unrelated.txt"});
    });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Folder Not Found"));
    EXPECT_TRUE(host.notices[0].text.contains(missing)) << host.notices[0].text.toStdString();
    EXPECT_TRUE(host.notices[0].text.contains(folder.path("elsewhere")));
}

// There, but closed to the user: not called missing, and the reason is given.
TEST_F(RunWindow, AFolderThatCannotBeEnteredSaysWhy)
{
    NoRootOverride plainUser;
    if (!plainUser.unavailable().isEmpty())
        GTEST_SKIP() << plainUser.unavailable().toStdString();
    const QString closed = folder.makeFolder("closed");
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner));
    const int status = run(
        {closed}, [&](Form1& form) { EXPECT_EQ(form.currentFolder(), folder.path("elsewhere")); });
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(status, 0);
    ASSERT_EQ(host.notices.size(), 1);
    EXPECT_EQ(host.notices[0].title, QStringLiteral("Folder Not Opened"));
    EXPECT_TRUE(host.notices[0].text.contains(closed + " cannot be entered: Permission denied"))
        << host.notices[0].text.toStdString();
    EXPECT_TRUE(host.notices[0].text.contains(folder.path("elsewhere")));
}

// What a screen reader finds: a name on every control a user works with.
TEST_F(RunWindow, EveryControlHasAnAccessibleName)
{
    run({folder.path("game")}, [&](Form1& form) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&form);
        ASSERT_NE(root, nullptr);
        const QList<QAccessible::Role> named = {QAccessible::List,         QAccessible::Tree,
                                                QAccessible::EditableText, QAccessible::StaticText,
                                                QAccessible::Graphic,      QAccessible::PushButton,
                                                QAccessible::ComboBox};
        QMap<QAccessible::Role, int> found;
        const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
            // The rows of a list or tree are the content, not controls.
            if (named.contains(node->role()) && node->object()) {
                ++found[node->role()];
                EXPECT_FALSE(node->text(QAccessible::Name).isEmpty())
                    << node->object()->objectName().toStdString();
                if (node->role() != QAccessible::PushButton) {
                    EXPECT_FALSE(node->text(QAccessible::Description).isEmpty())
                        << node->object()->objectName().toStdString();
                }
            }
            if (node->role() == QAccessible::List || node->role() == QAccessible::Tree)
                return;
            for (int i = 0; i < node->childCount(); ++i) {
                if (QAccessibleInterface* child = node->child(i))
                    walk(child);
            }
        };
        walk(root);
        EXPECT_EQ(found.value(QAccessible::List), 2);         // File1, and Drive1's choices
        EXPECT_EQ(found.value(QAccessible::Tree), 1);         // Dir1
        EXPECT_EQ(found.value(QAccessible::EditableText), 1); // Text1
        EXPECT_EQ(found.value(QAccessible::PushButton), 3);   // and Picture1, pressed as one
        EXPECT_EQ(found.value(QAccessible::ComboBox), 1);     // Drive1
        EXPECT_EQ(found.value(QAccessible::Graphic) + found.value(QAccessible::StaticText), 0);
    });
}

// The picture is reached from the keyboard and opens the About box as a click does.
TEST_F(RunWindow, PictureOpensTheAboutBoxFromTheKeyboard)
{
    run({}, [&](Form1& form) {
        auto* picture = childOf<QWidget>(&form, "Picture1");
        EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Enter}) {
            bool opened = false;
            ModalAnswer answer([&](QWidget& window) {
                opened = qobject_cast<frmAbout*>(&window) != nullptr;
                window.close();
            });
            QTest::keyClick(picture, key);
            EXPECT_TRUE(opened) << key;
        }
    });
}

#ifndef Q_OS_WIN
// File > Exit ends the program even while another of its windows stays open:
// here the console of a failed conversion, which waits to be read.
TEST_F(RunWindow, ExitEndsTheProgramWhileAConsoleStaysOpen)
{
    ChildProcess batch;
    QElapsedTimer sinceExit;
    const int status = run({folder.path("game")}, [&](Form1& form) {
        auto* console = new ConsoleWindow(batch, QStringLiteral("fileren.bat"));
        console->show();
        batch.process().start(QStringLiteral("sh"),
                              {QStringLiteral("-c"), QStringLiteral("exit 3")});
        ASSERT_TRUE(QTest::qWaitFor([&] { return !batch.isRunning(); }, 10000));
        QTest::qWait(50);
        ASSERT_TRUE(console->isVisible());
        sinceExit.start();
        childOf<QAction>(&form, "mnuExit")->trigger();
    });
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(sinceExit.isValid());
    // Not the minute after which the test itself closes every window.
    EXPECT_LT(sinceExit.elapsed(), 10000);
    QApplication::closeAllWindows();
}
#endif

} // namespace
