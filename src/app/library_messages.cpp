#include "app/library_messages.h"

#include <SFML/System/Err.hpp>

#include <iostream>

namespace quorvel {

bool isLibraryNoise(std::string_view line)
{
    // Printed when the driver offers no swap control (software OpenGL, many virtual machines):
    // nothing to act on, since the frame loop sleeps to the display's rate itself.
    return line.starts_with("Setting vertical sync not supported");
}

LineFilterBuffer::~LineFilterBuffer()
{
    if (!m_line.empty())
        endLine();
}

LineFilterBuffer::int_type LineFilterBuffer::overflow(int_type c)
{
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ch == '\n')
        endLine();
    else
        m_line.push_back(ch);
    return c;
}

std::streamsize LineFilterBuffer::xsputn(const char* s, std::streamsize n)
{
    for (std::streamsize i = 0; i < n; ++i)
        overflow(traits_type::to_int_type(s[i]));
    return n;
}

int LineFilterBuffer::sync()
{
    m_out.flush();
    return 0;
}

void LineFilterBuffer::endLine()
{
    if (!isLibraryNoise(m_line))
        m_out << m_line << '\n';
    m_line.clear();
}

void filterLibraryMessages()
{
    // Never destroyed: the window library may still write while its own statics go away.
    static LineFilterBuffer* const buffer = new LineFilterBuffer(std::cerr);
    sf::err().rdbuf(buffer);
}

} // namespace quorvel
