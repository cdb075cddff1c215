// Theme files are edited by hand and shared: any bytes load as a theme without a fault, every
// colour is either the one the file gives in a readable form or the built-in dark theme's, the
// report counts exactly the replaced ones, and the piano roll's colours stay bounded.
#include "config/ini_document.h"
#include "gui/theme.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniDocument doc;
    if (!doc.loadText(bytes).ok)
        return 0;
    Theme theme;
    const ThemeReport report =
        theme.load([&](std::string_view section, std::string_view key, std::string_view fallback) {
            return doc.value(section, key, fallback);
        });
    int replaced = 0;
    for (int i = 0; i < kColourCount; ++i) {
        const Colour colour = static_cast<Colour>(i);
        const std::string text = doc.value("theme", colourKey(colour), "");
        const sf::Color expected = colourReadable(text) ? parseColour(text) : builtInColour(colour);
        if (theme[colour] != expected)
            std::abort();
        replaced += colourReadable(text) ? 0 : 1;
    }
    if (report.replaced != replaced || (replaced > 0) == report.firstKey.empty())
        std::abort();
    if (theme.pianoRollColours.size() > 256)
        std::abort();
    return 0;
}
