// Showing parts of the window's back buffer. Where the OpenGL driver can copy a rectangle of the
// back buffer to the screen (GLX_MESA_copy_sub_buffer: Mesa's drivers, the software renderer
// among them), the back buffer is never swapped: it keeps every pixel from frame to frame and a
// frame shows only the areas it drew again. Elsewhere the frame is drawn whole and swapped.
#pragma once

namespace quorvel {

// Whether the current OpenGL context draws in software (Mesa's llvmpipe, softpipe or swrast):
// every pixel of every frame then costs processor time.
bool softwareRenderer();

class SubBufferPresenter {
  public:
    // Looks for the copy in the driver of the current OpenGL context (the window's, made
    // current by the caller); false when there is none.
    bool attachToCurrentContext();
    bool available() const { return m_copy != nullptr; }
    // Copies the rectangle (window pixels, top-down) of the current context's back buffer to
    // the screen. The window is `windowHeight` pixels tall.
    void show(int x, int y, int width, int height, int windowHeight) const;
    // Hands the copies to the server at once (else they wait for the next request).
    void flush() const;

  private:
    void (*m_copy)() = nullptr; // glXCopySubBufferMESA
};

} // namespace quorvel
