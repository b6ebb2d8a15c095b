#pragma once

#include "tests/support/ModalAnswer.h"
#include "ui/Form1.h"
#include "ui/frmAbout.h"

#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

// Clicks the window's Picture1 and runs `whileOpen` on the About box it
// opens, which must close it; returns once the box is closed.
inline void openAboutFrom(Form1& form, const std::function<void(frmAbout& box)>& whileOpen)
{
    ModalAnswer answer([&](QWidget& window) {
        auto* box = qobject_cast<frmAbout*>(&window);
        ASSERT_NE(box, nullptr) << "modal: " << window.metaObject()->className();
        whileOpen(*box);
    });
    QTest::mouseClick(form.findChild<QWidget*>(QStringLiteral("Picture1")), Qt::LeftButton);
    EXPECT_TRUE(answer.answered()) << "the box did not open";
    EXPECT_FALSE(answer.timedOut()) << "the box did not close";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}
