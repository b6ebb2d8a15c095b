// Runs on a real X server (xvfb-run): the window as a window system places it.

#include "tests/support/TestHost.h"
#include "ui/Form1.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

TEST(Form1OnX11, OuterSizeAndControlPlaces)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    TestHost host;
    Form1 form(host);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    if (!qEnvironmentVariableIsEmpty("PELLIDOR_GRAB"))
        form.grab().save(qEnvironmentVariable("PELLIDOR_GRAB"));

    // 96 DPI on Xvfb: 8310 x 5970 twips is 554 x 398 pixels. With no window
    // manager there is no frame, and the height grows to show every control.
    const int menu = form.menuBar()->height();
    const QRect outer = form.frameGeometry();
    EXPECT_EQ(outer.width(), 554);
    EXPECT_EQ(outer.height(), std::max(398, menu + 401));

    const QRect screen = form.screen()->availableGeometry();
    EXPECT_LE(std::abs(outer.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(outer.center().y() - screen.center().y()), 1);

    const auto placeOf = [&](const char* name) {
        const QWidget* widget = form.findChild<QWidget*>(QString::fromLatin1(name));
        return widget ? QRect(widget->mapTo(&form, QPoint(0, 0)), widget->size()) : QRect();
    };
    EXPECT_EQ(placeOf("Command2"), QRect(256, menu + 368, 81, 25));
    EXPECT_EQ(placeOf("Command1"), QRect(352, menu + 368, 81, 25));
    EXPECT_EQ(placeOf("Picture1"), QRect(504, menu + 368, 49, 33));
    EXPECT_EQ(placeOf("Text1"), QRect(160, menu, 393, 361));
}

} // namespace
