// Runs on a real X server (xvfb-run) of 1280 x 800 pixels at twice the scale
// (QT_SCALE_FACTOR=2): every form keeps all of itself on the screen, also
// beside a panel (PELLIDOR_TEST_PANEL pixels along the top).

#include "core/DiscReport.h"
#include "core/TrackList.h"
#include "tests/support/TestHost.h"
#include "tools/Dialog.h"
#include "tools/Dialog1.h"
#include "ui/DiscReportDialog.h"
#include "ui/Form1.h"
#include "ui/PrepareDiscDialog.h"
#include "ui/PrepareLibraryDialog.h"
#include "ui/frmAbout.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A long report: 40 tracks, each with a problem.
DiscReport longReport()
{
    // Forty tracks, each with a warning, give the dialog's lists far more rows than the 640 x 400
    // logical screen can show at once. A dialog that grew to fit every row would outgrow the
    // screen.
    DiscReport report;
    report.folder = QStringLiteral("/media/games/A game with a rather long name (disc one)");
    for (int number = 1; number <= 40; ++number) {
        // Each track is 3000 sectors long. Names are zero-padded to two digits, so track 7 is
        // Track07.wav and track 40 is Track40.wav.
        report.tracks.append({number,
                              QStringLiteral("Track%1.wav").arg(number, 2, 10, QLatin1Char('0')),
                              QStringLiteral("WAVE"), QStringLiteral("AUDIO"), qint64(3000)});
        report.addProblem(DiscReport::Warning, number,
                          QStringLiteral("Track%1.wav is not a whole number of sectors.")
                              .arg(number, 2, 10, QLatin1Char('0')));
    }
    // Matches the tracks above: 40 tracks of 3000 sectors each is 120000.
    report.totalSectors = 40 * 3000;
    return report;
}

// One row of the parameterised test. It holds a name that becomes the test's suffix, a factory
// that builds the form against the test's host, and optionally the object name of one child that
// is left out of the inside-the-window check.
struct FormCase
{
    const char* name;
    std::function<std::unique_ptr<QWidget>(Host&)> make;
    const char* clipped = ""; // a picture larger than its form by design
};

// Holds no state of its own. FitsTheScreenWhole runs once for each FormCase in the instantiation
// below.
class ScaledForm : public ::testing::TestWithParam<FormCase>
{
};

TEST_P(ScaledForm, FitsTheScreenWhole)
{
    // The sizes checked below are those of the X11 screen, so on any other platform the test stops
    // here instead of measuring something else.
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // The library dialog opens on no remembered choice of the user's.
    QTemporaryDir settings;
    // Both settings formats point at an empty temporary folder for the user scope, so choices
    // saved by other runs cannot change how a form first lays itself out.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, settings.path());
    TestHost host;
    const std::unique_ptr<QWidget> form = GetParam().make(host);
    form->show();
    // Geometry is read only after the window is exposed, once the window manager has placed and
    // framed it.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    // Confirms that QT_SCALE_FACTOR=2 took effect. All sizes from here on are logical pixels, half
    // the physical ones.
    ASSERT_EQ(form->devicePixelRatio(), 2);

    const QRect screen = form->screen()->availableGeometry();
    // 1280 x 800 at twice the scale, less a panel where the run announces one.
    const int panel = qEnvironmentVariableIntValue("PELLIDOR_TEST_PANEL") / 2;
    // PELLIDOR_TEST_PANEL is in physical pixels and is halved to logical ones. A 48-pixel panel
    // becomes 24, so the expected area is 640 x 376 starting at y = 24. With no variable set, the
    // panel is 0 and the area is the whole 640 x 400.
    ASSERT_EQ(screen, QRect(0, panel, 640, 400 - panel));
    // The frame geometry includes the window manager's decorations, so the title bar must fit on
    // the screen as well.
    EXPECT_TRUE(screen.contains(form->frameGeometry()))
        << form->frameGeometry().x() << "," << form->frameGeometry().y() << " "
        << form->frameGeometry().width() << "x" << form->frameGeometry().height();

    // No control reaches beyond its window.
    for (const QWidget* control : form->findChildren<QWidget*>()) {
        // Hidden controls and separate top-level windows are not placed inside the form, so they
        // are skipped, and so is the picture the case names.
        if (!control->isVisibleTo(form.get()) || control->isWindow() ||
            control->objectName() == QLatin1String(GetParam().clipped))
            continue;
        // mapTo gives the child's top-left corner in the form's coordinates however deeply it is
        // nested, so the rectangle can be compared with form->rect().
        const QRect place(control->mapTo(form.get(), QPoint(0, 0)), control->size());
        EXPECT_TRUE(form->rect().contains(place))
            << control->objectName().toStdString() << " at " << place.x() << "," << place.y() << " "
            << place.width() << "x" << place.height();
    }
}

// The last lambda names each instance after its case, for example
// Forms/ScaledForm.FitsTheScreenWhole/About.
INSTANTIATE_TEST_SUITE_P(
    Forms, ScaledForm,
    ::testing::Values(
        FormCase{"Form1", [](Host& host) { return std::make_unique<Form1>(host); }},
        FormCase{"DiscReport",
                 [](Host&) { return std::make_unique<DiscReportDialog>(longReport()); }},
        FormCase{"SatConv", [](Host& host) { return std::make_unique<Dialog>(host, QString()); }},
        FormCase{"Iso2Raw", [](Host& host) { return std::make_unique<Dialog1>(host, QString()); }},
        FormCase{"PrepareDisc",
                 [](Host& host) {
                     return std::make_unique<PrepareDiscDialog>(host, TrackList(host),
                                                                QStringLiteral("/media/game"));
                 }},
        FormCase{"PrepareLibrary",
                 [](Host& host) {
                     return std::make_unique<PrepareLibraryDialog>(
                         host, QStringLiteral("/media/games/library"));
                 }},
        FormCase{
            "CheckLibrary",
            [](Host& host) {
                // Same dialog as PrepareLibrary, but with the check-only box ticked before the
                // test shows it, so the layout in that state is measured too.
                auto dialog = std::make_unique<PrepareLibraryDialog>(
                    host, QStringLiteral("/media/games/library"));
                dialog->findChild<QCheckBox*>(QStringLiteral("chkCheckOnly"))->setChecked(true);
                return dialog;
            }},
        FormCase{"About", [](Host& host) { return std::make_unique<frmAbout>(host, nullptr); },
                 "Image1"}),
    [](const ::testing::TestParamInfo<FormCase>& row) { return std::string(row.param.name); });

} // namespace
