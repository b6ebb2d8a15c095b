#pragma once

#include <QRect>
#include <QSize>

class QPaintDevice;

// The forms are laid out in twips (1/1440 inch); these turn them into pixels
// at the logical DPI of the device they are shown on.
int twipsX(const QPaintDevice& device, int twips);
int twipsY(const QPaintDevice& device, int twips);
QSize twipsSize(const QPaintDevice& device, int width, int height);
QRect twipsRect(const QPaintDevice& device, int left, int top, int width, int height);
