// The interface's fonts and icon atlas, loaded once at start-up from the themes folder.
#pragma once

#include <SFML/Graphics/Font.hpp>
#include <SFML/Graphics/Rect.hpp>
#include <SFML/Graphics/Texture.hpp>

#include <string>

namespace sf {
class Window;
}

namespace quorvel {

inline constexpr unsigned kTextSize = 14;

struct UiResources {
    sf::Font interfaceFont; // roboto.ttf: every text unless said otherwise
    sf::Font condensedFont; // roboto_condensed.ttf: pattern cells
    sf::Font iconFont;      // materialicons.ttf: one code point per icon button
    sf::Texture atlas;      // the theme's iconset, not smoothed
    bool fontsLoaded = false;
    bool atlasLoaded = false;
};

// The one set of resources of the run.
UiResources& uiResources();

// Atlas regions the toolkit and the shell use (left, top, width, height in pixels).
namespace atlas {
inline const sf::IntRect kCheckMark{0, 0, 24, 22};
inline const sf::IntRect kWindowIcon{228, 64, 32, 32};
inline const sf::IntRect kAboutPicture{260, 0, 256, 256};
inline const sf::IntRect kEffectScale{270, 257, 257, 18};
} // namespace atlas

// Loads the three fonts and the atlas from themesDir (ending in "/"); writes "Can't load font
// file" or "Can't load GUI icons" to standard error for what fails and goes on. With a window,
// sets its 32 x 32 icon from the atlas. Returns true when everything loaded.
bool loadResources(const std::string& themesDir, const std::string& iconset, sf::Window* window);

} // namespace quorvel
