#include "forms/Twips.h"

#include <QPaintDevice>
#include <cmath>

namespace {

int toPixels(int twips, int dpi)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / 1440.0));
}

} // namespace

int twipsX(const QPaintDevice& device, int twips)
{
    return toPixels(twips, device.logicalDpiX());
}

int twipsY(const QPaintDevice& device, int twips)
{
    return toPixels(twips, device.logicalDpiY());
}

QSize twipsSize(const QPaintDevice& device, int width, int height)
{
    return {twipsX(device, width), twipsY(device, height)};
}

QRect twipsRect(const QPaintDevice& device, int left, int top, int width, int height)
{
    return {QPoint(twipsX(device, left), twipsY(device, top)), twipsSize(device, width, height)};
}
