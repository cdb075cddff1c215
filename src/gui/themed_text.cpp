/*
 * Builds a positioned sf::Text that refers to the shared interfaceFont, so the font must outlive
 * it.
 */
#include "gui/themed_text.h"

namespace quorvel {

sf::Text themedText(const std::string& text, Colour colour, float x, float y, unsigned size)
{
    sf::Text t(sf::String::fromUtf8(text.begin(), text.end()), uiResources().interfaceFont, size);
    t.setFillColor(theme()[colour]);
    t.setPosition(x, y);
    return t;
}

} // namespace quorvel
