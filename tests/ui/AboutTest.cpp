/*
 * Checks the About box that clicking Picture1 on the main window opens, using a TestHost whose
 * soundLog lists the sound calls made. Each test builds and shows a Form1, opens the box through
 * openAboutFrom and closes it inside the callback. Before closing, it checks captions, fonts,
 * whether texts fit, window flags, centring, control geometry or the version line. The sound
 * checks compare soundLog with the open, play and close of data1.bnk from the program folder. They
 * show that the sound starts with the box and stops with it, whichever way it is closed.
 */
#include "host/PellidorVersion.h"
#include "tests/support/CaseName.h"
#include "tests/support/TestHost.h"
#include "tests/support/Widgets.h"
#include "tests/ui/AboutOpening.h"
#include "ui/Form1.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AboutTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<Form1>(host);
        form->show();
    }

    // Whatever whileOpen does, it must close the box, since openAboutFrom returns only once the
    // box is closed and checks that it was.
    void openAbout(const std::function<void(frmAbout& box)>& whileOpen)
    {
        openAboutFrom(*form, whileOpen);
    }

    // One showing's full log: the sound file is opened from the program folder, played, then
    // closed when the box goes.
    QStringList soundOfOneShowing() const
    {
        return {QStringLiteral("open ") +
                    joinPath(host.programFolder(), QStringLiteral("data1.bnk")),
                QStringLiteral("play"), QStringLiteral("close")};
    }

    TestHost host;
    std::unique_ptr<Form1> form;
};

// Used both as a whole callback and as the last step of longer ones.
void clickOK(frmAbout& box)
{
    QTest::mouseClick(childOf<QPushButton>(&box, "cmdOK"), Qt::LeftButton);
}

TEST_F(AboutTest, CaptionTextsAndPictures)
{
    openAbout([](frmAbout& box) {
        EXPECT_EQ(box.windowTitle(), QStringLiteral("About Pellidor"));
        EXPECT_FALSE(box.windowIcon().isNull());
        for (const char* picture : {"Image1", "Image2"})
            EXPECT_FALSE(childOf<QLabel>(&box, picture)->pixmap().isNull()) << picture;

        const QPushButton* ok = childOf<QPushButton>(&box, "cmdOK");
        // The caption reads "OK" as ever; it now carries its access key, Alt+O.
        EXPECT_EQ(QString(ok->text()).remove(QLatin1Char('&')), QStringLiteral("OK"));
        EXPECT_EQ(QKeySequence::mnemonic(ok->text()), QKeySequence(QStringLiteral("Alt+O")));
        EXPECT_FALSE(ok->icon().isNull());
        // As the default button, it is what the Return and keypad Enter cases of AboutClose press.
        EXPECT_TRUE(ok->isDefault());

        for (const char* name : {"lblVersion", "lblDescription"}) {
            const QLabel* label = childOf<QLabel>(&box, name);
            EXPECT_EQ(label->font().family(), QStringLiteral("Arial")) << name;
            EXPECT_EQ(label->font().pointSizeF(), 14.25) << name;
            // The text's width in the label's own font must not exceed the label, so no caption is
            // cut.
            EXPECT_LE(QFontMetrics(label->font()).horizontalAdvance(label->text()), label->width())
                << name << " is cut: " << label->text().toStdString();
        }
        EXPECT_EQ(ok->font().pointSizeF(), 14.25);

        const QLabel* note = childOf<QLabel>(&box, "Label1");
        // Word-wrapped within the label's width, the note must fit in the label's height.
        const QRect wrapped =
            QFontMetrics(note->font())
                .boundingRect(QRect(QPoint(0, 0), note->size()), Qt::TextWordWrap, note->text());
        EXPECT_FALSE(note->text().isEmpty());
        EXPECT_LE(wrapped.height(), note->height()) << "Label1 is cut";
        EXPECT_FALSE(childOf<QLabel>(&box, "lblDescription")->text().isEmpty());
        clickOK(box);
    });
}

TEST_F(AboutTest, FixedModalAndCentredOnTheMainWindow)
{
    openAbout([this](frmAbout& box) {
        EXPECT_EQ(box.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(box.parentWidget(), form.get());
        EXPECT_FALSE(box.windowFlags() &
                     (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes keep the box from being resized.
        EXPECT_EQ(box.minimumSize(), box.maximumSize());
        const QPoint offset = box.frameGeometry().center() - form->frameGeometry().center();
        // Allows a pixel of rounding on each axis: an offset of (1, 1) passes, (2, 1) does not.
        EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << ", " << offset.y();
        clickOK(box);
    });
}

TEST_F(AboutTest, ControlsSitWhereTheBoxPutsThem)
{
    openAbout([](frmAbout& box) {
        // 96 DPI offscreen: one pixel is 15 twips, and the window with its
        // frame is 5535 x 3000 twips.
        EXPECT_EQ(box.frameGeometry().size(), QSize(369, 200));
        struct Place
        {
            const char* name;
            QRect rect;
        };
        // Each rectangle is in pixels, relative to the control's parent.
        const Place places[] = {
            {"Image1", {0, 0, 416, 200}},      {"Image2", {48, 8, 300, 50}},
            {"lblVersion", {54, 64, 259, 23}}, {"lblDescription", {54, 88, 211, 22}},
            {"Label1", {48, 112, 305, 41}},    {"cmdOK", {272, 160, 92, 31}},
        };
        for (const Place& place : places)
            EXPECT_EQ(childOf<QWidget>(&box, place.name)->geometry(), place.rect) << place.name;
        clickOK(box);
    });
}

struct VersionCase
{
    const char* name;
    std::optional<ProgramVersion> version;
    const char* line;
};

class AboutVersion : public AboutTest, public ::testing::WithParamInterface<VersionCase>
{
};

TEST_P(AboutVersion, LineIsMadeOfTheProgramVersion)
{
    // With no version set, the line uses PELLIDOR_VERSION_TEXT. With 2, 10 and 305, the numbers
    // are joined by dots without padding, giving "Version 2.10.305".
    host.version = GetParam().version;
    openAbout([](frmAbout& box) {
        EXPECT_EQ(childOf<QLabel>(&box, "lblVersion")->text(),
                  QString::fromLatin1(GetParam().line));
        clickOK(box);
    });
}

const VersionCase VersionCases[] = {
    {"ThisRelease", std::nullopt, "Version " PELLIDOR_VERSION_TEXT},
    {"SeveralDigits", ProgramVersion{2, 10, 305}, "Version 2.10.305"},
};

INSTANTIATE_TEST_SUITE_P(Versions, AboutVersion, ::testing::ValuesIn(VersionCases), CaseName());

struct CloseCase
{
    const char* name;
    std::function<void(frmAbout& box)> close;
};

class AboutClose : public AboutTest, public ::testing::WithParamInterface<CloseCase>
{
};

TEST_P(AboutClose, ClosesTheBoxAndStopsTheSound)
{
    openAbout([this](frmAbout& box) {
        // While the box is open, the log holds the open and the play but not yet the close.
        QStringList playing = soundOfOneShowing();
        playing.removeLast();
        EXPECT_EQ(host.soundLog, playing);
        GetParam().close(box);
    });
    // After any way of closing, the close has been logged as well.
    EXPECT_EQ(host.soundLog, soundOfOneShowing());
}

// Five ways to close: the OK button, Escape, Return, keypad Enter and closing the window.
const CloseCase CloseCases[] = {
    {"OK", clickOK},
    {"Escape", [](frmAbout& box) { QTest::keyClick(&box, Qt::Key_Escape); }},
    {"Return", [](frmAbout& box) { QTest::keyClick(&box, Qt::Key_Return); }},
    {"KeypadEnter",
     [](frmAbout& box) { QTest::keyClick(&box, Qt::Key_Enter, Qt::KeypadModifier); }},
    {"CloseBox", [](frmAbout& box) { box.close(); }},
};

INSTANTIATE_TEST_SUITE_P(Ways, AboutClose, ::testing::ValuesIn(CloseCases), CaseName());

TEST_F(AboutTest, ReopeningPlaysTheSoundAgain)
{
    openAbout(clickOK);
    openAbout(clickOK);
    // The second showing logs its own open, play and close after the first showing's close, so
    // nothing is left over between them.
    EXPECT_EQ(host.soundLog, soundOfOneShowing() + soundOfOneShowing());
}

} // namespace
