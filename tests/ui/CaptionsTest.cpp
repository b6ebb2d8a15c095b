#include "tests/support/TestHost.h"
#include "tools/Dialog.h"
#include "tools/Dialog1.h"
#include "ui/DiscReportDialog.h"
#include "ui/Form1.h"
#include "ui/frmAbout.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every caption of every form reads whole in the font the forms use here.
TEST(Captions, ReadWholeOnEveryForm)
{
    TestHost host;
    std::vector<std::unique_ptr<QWidget>> forms;
    forms.push_back(std::make_unique<Form1>(host));
    forms.push_back(std::make_unique<Dialog>(host, QString()));
    forms.push_back(std::make_unique<Dialog1>(host, QString()));
    forms.push_back(std::make_unique<frmAbout>(host, nullptr));
    forms.push_back(std::make_unique<DiscReportDialog>(DiscReport{}));
    for (const auto& form : forms) {
        form->show();
        for (const QAbstractButton* button : form->findChildren<QAbstractButton*>()) {
            if (button->text().isEmpty())
                continue;
            // A push button's size hint has a floor of its own; measure its text.
            const int needed = qobject_cast<const QPushButton*>(button)
                                   // As drawn: the access key's '&' is an underline, not a letter.
                                   ? QFontMetrics(button->font())
                                             .size(Qt::TextShowMnemonic, button->text())
                                             .width() +
                                         8
                                   : button->sizeHint().width();
            EXPECT_LE(needed, button->width())
                << form->objectName().toStdString() << "." << button->objectName().toStdString()
                << " \"" << button->text().toStdString() << "\" is cut";
        }
    }
}

} // namespace
