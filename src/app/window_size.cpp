#include "app/window_size.h"

#include "engine/conversions.h"

#include <algorithm>

namespace quorvel {

LogicalSize logicalSize(int pixelWidth, int pixelHeight, int dpi)
{
    int w = pixelWidth;
    int h = pixelHeight;
    if (dpi != 96 && dpi > 0) {
        const double scale = dpi / 96.0;
        w = static_cast<int>(roundToInt64(pixelWidth / scale));
        h = static_cast<int>(roundToInt64(pixelHeight / scale));
    }
    return {std::max(w, kMinLogicalWidth), std::max(h, kMinLogicalHeight)};
}

bool fillsDesktop(int windowWidth, int windowHeight, int desktopWidth, int desktopHeight)
{
    return windowWidth > desktopWidth - 40 && windowHeight > desktopHeight - 80;
}

ViewRect mainViewRect(LogicalSize size)
{
    return {0, 0, float(size.width), float(size.height)};
}

ViewRect rightViewRect(LogicalSize size)
{
    return {float(kRightEdge - size.width), 0, float(size.width), float(size.height)};
}

} // namespace quorvel
