#pragma once

#include <QRect>
#include <QSize>
#include <functional>

class QLabel;
class QWidget;

// Sizes a window to its outer size in twips. Where its controls reach further
// than the client area that leaves (below `topInset` pixels, a menu bar), the
// window grows just enough to show them whole. Called again once the window
// is shown, when its frame is known.
void fitToOuterSize(QWidget& window, QSize outerTwips, QSize controlsTwips, int topInset = 0);

// Shrinks a window larger than the free area of its screen (at a large scale,
// on a small screen) to fit it, as far as the window's minimum size allows.
void shrinkToScreen(QWidget& window);

// Centres a shown window, frame included, on `owner` or, without one, on its screen.
void centreWindow(QWidget& window, const QWidget* owner = nullptr);

// Widens a check box or option button just enough that its caption reads
// whole in the form's font.
void widenToCaption(QWidget& control);

// Fits a fixed-size dialog to its outer size as fitToOuterSize does, and
// fixes it there.
void fitFixedDialog(QWidget& dialog, QSize outerTwips, QSize controlsTwips);

// Shrinks a shown fixed-size dialog that is larger than the free area of its
// screen (beside the panels) as a whole: every control's place and size and
// every font by the same factor. For a dialog laid out in twips, once.
void shrinkFixedToScreen(QWidget& dialog);

// Places a window as it is first shown, when its frame is known: `fit` sizes
// it, then it is centred as centreWindow does. For a form's showEvent; true
// when it placed the window now. Later shows (a restore) leave the window
// where the user put it.
bool placeOnFirstShow(QWidget& window, const QWidget* owner, const std::function<void()>& fit);

// A label with a single border, as the forms show chosen paths in.
QLabel* borderedLabel(QWidget* parent, const char* name, const QRect& place);
