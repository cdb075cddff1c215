// Logical size of the interface and the two views that map it onto the window.
#pragma once

namespace quorvel {

inline constexpr int kMinLogicalWidth = 1300;
inline constexpr int kMinLogicalHeight = 700;
// The side panel and the right-edge widgets are laid out against this x in the right view.
inline constexpr int kRightEdge = 1280;

struct LogicalSize {
    int width = 0;
    int height = 0;
};

struct ViewRect {
    float left = 0, top = 0, width = 0, height = 0;
};

// Window pixels to logical units: scaled by 96 / dpi, then, when either side falls below
// 1300 x 700, both grown by the one factor that brings them to the minimum, so a small window
// shows the whole layout smaller but undistorted. Rounded to the nearest integer.
LogicalSize logicalSize(int pixelWidth, int pixelHeight, int dpi);

// The window is as large as the desktop less the task bar margins: it should be maximised.
bool fillsDesktop(int windowWidth, int windowHeight, int desktopWidth, int desktopHeight);

// mainView shows (0, 0, W, H); rightView shows x from 1280 - W to 1280, so whatever stands near
// x = 1280 sits against the window's right edge whatever its width.
ViewRect mainViewRect(LogicalSize size);
ViewRect rightViewRect(LogicalSize size);

} // namespace quorvel
