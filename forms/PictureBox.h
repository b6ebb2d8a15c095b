#pragma once

#include <QLabel>

// A borderless picture that answers a click, and Enter or Space once the
// keyboard has brought the focus to it.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Does what a click does; for the keyboard and screen readers.
    void click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
