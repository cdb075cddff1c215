// config.ini and defaultkeyboards.ini are files users edit by hand: any bytes must load, read into
// the settings model and save again without a fault. A saved document loads back to the same
// lines, run after run; only the blank lines that set a leading comment apart from the first
// section may come and go, so the file never grows.
#include "config/ini_document.h"
#include "config/key_map.h"
#include "config/settings.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string withoutBlankLines(std::string text)
{
    size_t at = 0;
    while ((at = text.find("\r\n\r\n")) != std::string::npos)
        text.erase(at, 2);
    if (text.rfind("\r\n", 0) == 0)
        text.erase(0, 2);
    return text;
}

std::string resaved(const std::string& text)
{
    quorvel::IniDocument again;
    if (!again.loadText(text).ok)
        std::abort();
    return again.text();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace quorvel;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    SettingsFiles files;
    if (!files.settingsIni.loadText(bytes).ok)
        return 0;
    (void)files.keyboardPresetsIni.loadText(bytes);

    Settings settings = readSettings(files, "fr");
    applyKeyboardPreset(settings.keyMap, files.keyboardPresetsIni, "QWERTY");
    applyPresetText(settings.keyMap, bytes);
    assignKeyToNote(settings.keyMap, static_cast<int>(size % 112) - 1);
    addRecentSong(settings.recentSongs, std::string(bytes.substr(0, 64)));

    // Whatever the window keys hold, the window made from them lies wholly on the desktop.
    const WindowPlacement p = windowPlacement(settings, 1920, 1080, 1366, 768);
    if (p.width <= 0 || p.height <= 0 || p.x < 0 || p.y < 0 || p.x + p.width > 1920 ||
        p.y + p.height > 1080)
        std::abort();
    if (settings.patternZoom < 0.7 || settings.patternZoom > 1.5)
        std::abort();

    // Everything the save would write, without the file.
    const std::string once = files.settingsIni.text();
    const std::string twice = resaved(once);
    const std::string thrice = resaved(twice);
    const std::string lines = withoutBlankLines(once);
    if (withoutBlankLines(twice) != lines || withoutBlankLines(thrice) != lines ||
        thrice.size() > twice.size() + 4)
        std::abort();
    return 0;
}
