// A text in the interface font and a theme colour, placed: the titles and labels the screens draw
// beside their widgets.
#pragma once

#include "gui/resources.h"
#include "gui/theme.h"

#include <SFML/Graphics/Text.hpp>

#include <string>

namespace quorvel {

sf::Text themedText(const std::string& text, Colour colour, float x = 0, float y = 0,
                    unsigned size = kTextSize);

} // namespace quorvel
