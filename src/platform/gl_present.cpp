/*
 * Copies a rectangle of the back buffer to the window through GLX_MESA_copy_sub_buffer, and tells
 * from the GL renderer string whether drawing is done in software. attachToCurrentContext has to
 * succeed first, since show does nothing without the function pointer it stores. Display, drawable
 * and context are those current on the calling thread.
 */
#include "platform/gl_present.h"

#include <GL/glx.h>
#include <cstring>
#include <initializer_list>

namespace quorvel {

namespace {

using CopySubBuffer = void (*)(Display*, GLXDrawable, int x, int y, int width, int height);

bool hasExtension(const char* list, const char* name)
{
    const std::size_t length = std::strlen(name);
    // A hit counts only as a whole word, so a longer extension name containing this one is passed
    // over.
    for (const char* p = list; p && (p = std::strstr(p, name)) != nullptr; p += length)
        if ((p == list || p[-1] == ' ') && (p[length] == ' ' || p[length] == '\0'))
            return true;
    return false;
}

} // namespace

bool softwareRenderer()
{
    if (!glXGetCurrentContext())
        return false;
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!renderer)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(renderer, name))
            return true;
    return false;
}

bool SubBufferPresenter::attachToCurrentContext()
{
    m_copy = nullptr;
    Display* display = glXGetCurrentDisplay();
    if (!display || !glXGetCurrentContext())
        return false;
    if (!hasExtension(glXQueryExtensionsString(display, DefaultScreen(display)),
                      "GLX_MESA_copy_sub_buffer"))
        return false;
    // A non-null pointer here does not prove support, hence the extension check before it.
    m_copy = glXGetProcAddressARB(reinterpret_cast<const GLubyte*>("glXCopySubBufferMESA"));
    return m_copy != nullptr;
}

// With windowHeight 600, y 10 and height 50, the copy starts at row 540.
void SubBufferPresenter::show(int x, int y, int width, int height, int windowHeight) const
{
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable drawable = glXGetCurrentDrawable();
    if (!m_copy || !display || !drawable || width <= 0 || height <= 0)
        return;
    // The copy counts rows from the bottom.
    reinterpret_cast<CopySubBuffer>(m_copy)(display, drawable, x, windowHeight - (y + height),
                                            width, height);
}

void SubBufferPresenter::flush() const
{
    if (Display* display = glXGetCurrentDisplay())
        XFlush(display);
}

} // namespace quorvel
