#include "app/window_size.h"

#include "engine/conversions.h"

#include <algorithm>

namespace quorvel {

LogicalSize logicalSize(int pixelWidth, int pixelHeight, int dpi)
{
    const double scale = dpi > 0 ? dpi / 96.0 : 1.0;
    double w = std::max(pixelWidth, 1) / scale;
    double h = std::max(pixelHeight, 1) / scale;
    // One factor for both axes, so a window below the minimum shows the layout smaller instead
    // of squeezed along one of them.
    const double grow = std::max({1.0, kMinLogicalWidth / w, kMinLogicalHeight / h});
    w *= grow;
    h *= grow;
    return {std::max(static_cast<int>(roundToInt64(w)), kMinLogicalWidth),
            std::max(static_cast<int>(roundToInt64(h)), kMinLogicalHeight)};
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
