#include "gui/resources.h"

#include <SFML/Graphics/Image.hpp>
#include <SFML/Window/Window.hpp>

#include <cstdio>

namespace quorvel {

UiResources& uiResources()
{
    static UiResources instance;
    return instance;
}

bool loadResources(const std::string& themesDir, const std::string& iconset, sf::Window* window)
{
    UiResources& r = uiResources();
    bool fonts = true;
    // SFML reports its own reason on standard error; ours names what the program lacks.
    for (auto [font, name] : {std::pair{&r.interfaceFont, "roboto.ttf"},
                              std::pair{&r.condensedFont, "roboto_condensed.ttf"},
                              std::pair{&r.iconFont, "materialicons.ttf"}}) {
        if (!font->loadFromFile(themesDir + name)) {
            std::fputs("Can't load font file\n", stderr);
            fonts = false;
        }
    }
    r.fontsLoaded = fonts;

    sf::Image image;
    r.atlasLoaded = image.loadFromFile(themesDir + iconset) && r.atlas.loadFromImage(image);
    if (!r.atlasLoaded) {
        std::fputs("Can't load GUI icons\n", stderr);
    } else {
        r.atlas.setSmooth(false);
        if (window) {
            // The icon region copied as it is (no alpha blending) over opaque black.
            sf::Image icon;
            icon.create(32, 32, sf::Color::Black);
            icon.copy(image, 0, 0, atlas::kWindowIcon, false);
            window->setIcon(32, 32, icon.getPixelsPtr());
        }
    }
    std::fflush(stderr);
    return fonts && r.atlasLoaded;
}

} // namespace quorvel
