#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

// A borderless picture that answers a click, and Enter or Space once the
// keyboard has brought the focus to it.
class PictureBox : public QLabel
{
    Q_OBJECT

public:
    explicit PictureBox(QWidget* parent = nullptr);

    // Shows the program's picture of that name (forms/Artwork.h) over the
    // whole box, drawn when the box is first painted rather than before.
    void setArt(const QString& name);

    // Does what a click does; for the keyboard and screen readers.
    void click();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_art;
    QPixmap m_drawn; // m_art at the size and pixel ratio last painted
};
