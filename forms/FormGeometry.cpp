#include "forms/FormGeometry.h"

#include "forms/Twips.h"

#include <QFont>
#include <QLabel>
#include <QScreen>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <cmath>

void fitToOuterSize(QWidget& window, QSize outerTwips, QSize controlsTwips, int topInset)
{
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize outer = twipsSize(window, outerTwips.width(), outerTwips.height());
    const QSize controls = twipsSize(window, controlsTwips.width(), controlsTwips.height());
    const QSize needed(controls.width(), controls.height() + topInset);
    window.resize((outer - frame).expandedTo(needed));
}

void shrinkToScreen(QWidget& window)
{
    const QScreen* screen = window.screen();
    if (!screen)
        return;
    const QSize frame = window.frameGeometry().size() - window.geometry().size();
    const QSize room = screen->availableGeometry().size() - frame;
    const QSize fitted = window.size().boundedTo(room).expandedTo(window.minimumSizeHint());
    if (fitted != window.size())
        window.resize(fitted);
}

void centreWindow(QWidget& window, const QWidget* owner)
{
    const QScreen* screen = owner ? owner->screen() : window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    QRect place(QPoint(0, 0), window.frameGeometry().size());
    place.moveCenter(owner ? owner->frameGeometry().center() : available.center());
    // Half off the screen is no use to anyone.
    place.moveLeft(std::clamp(place.left(), available.left(),
                              std::max(available.left(), available.right() - place.width() + 1)));
    place.moveTop(std::clamp(place.top(), available.top(),
                             std::max(available.top(), available.bottom() - place.height() + 1)));
    window.move(place.topLeft());
}

void widenToCaption(QWidget& control)
{
    const int needed = control.sizeHint().width();
    if (needed > control.width())
        control.resize(needed, control.height());
}

void fitFixedDialog(QWidget& dialog, QSize outerTwips, QSize controlsTwips)
{
    // A fixed size must be lifted before the window can be fitted again.
    dialog.setMinimumSize(0, 0);
    dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    fitToOuterSize(dialog, outerTwips, controlsTwips);
    dialog.setFixedSize(dialog.size());
}

void shrinkFixedToScreen(QWidget& dialog)
{
    const QScreen* screen = dialog.screen();
    if (!screen)
        return;
    const QSize frame = dialog.frameGeometry().size() - dialog.geometry().size();
    const QSize room = screen->availableGeometry().size() - frame;
    const QSize size = dialog.size();
    if (size.width() <= room.width() && size.height() <= room.height())
        return;
    const double factor = std::min(static_cast<double>(room.width()) / size.width(),
                                   static_cast<double>(room.height()) / size.height());
    const auto scaled = [factor](int length) {
        return static_cast<int>(std::floor(length * factor));
    };
    // Fonts set on a control of its own, then the dialog's, which the rest inherit.
    const QList<QWidget*> controls = dialog.findChildren<QWidget*>();
    for (QWidget* control : controls) {
        if (control->isWindow())
            continue;
        const QRect place = control->geometry();
        control->setGeometry(scaled(place.x()), scaled(place.y()), scaled(place.width()),
                             scaled(place.height()));
        if (control->testAttribute(Qt::WA_SetFont)) {
            QFont font = control->font();
            font.setPointSizeF(font.pointSizeF() * factor);
            control->setFont(font);
        }
    }
    QFont font = dialog.font();
    font.setPointSizeF(font.pointSizeF() * factor);
    dialog.setFont(font);
    dialog.setMinimumSize(0, 0);
    dialog.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    dialog.setFixedSize(scaled(size.width()), scaled(size.height()));
}

bool placeOnFirstShow(QWidget& window, const QWidget* owner, const std::function<void()>& fit)
{
    static const char* const Placed = "pellidorPlaced";
    if (window.property(Placed).toBool())
        return false;
    window.setProperty(Placed, true);
    if (fit)
        fit();
    centreWindow(window, owner);
    return true;
}

QLabel* borderedLabel(QWidget* parent, const char* name, const QRect& place)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(place);
    label->setFrameStyle(QFrame::Box | QFrame::Plain);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}
