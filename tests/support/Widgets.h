#pragma once

#include <QAbstractButton>
#include <QTest>
#include <gtest/gtest.h>

// A form's control by its object name; a failure names what is missing.
template <typename Widget> Widget* childOf(const QObject* form, const char* name)
{
    auto* widget = form->findChild<Widget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

// Clicks where a user does: on the start of the caption, which also hits an
// option button or check box whose caption is shorter than the control.
inline void clickOn(QAbstractButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
}
