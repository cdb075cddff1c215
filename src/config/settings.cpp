/*
 * Carries settings from the ini documents into the Settings model at start-up and back into
 * config.ini at shutdown, and works out the window's size and place from them. loadSettingsFiles
 * has to run first: readSettings and readAudioStartSettings work on the documents it fills, and
 * its settingsIniKept flag later decides whether saveSettings may write the file. Numbers are
 * clamped on reading where a control has a fixed range; the window size passes through unclamped
 * until the desktop size is known and correctWindowKeys can judge it.
 */
#include "config/settings.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <ostream>

namespace quorvel {

namespace {

// A theme name is a file below themes/; one that would leave that folder is not loaded.
bool staysInThemes(const std::string& name)
{
    // An empty name would point at the folder itself, and a leading slash marks an absolute path.
    if (name.empty() || name.front() == '/')
        return false;
    size_t start = 0;
    // Checks the name one slash-separated part at a time: "a/../b.ini" is refused, while "..b.ini"
    // passes because the whole part must be two dots. A trailing slash leaves start equal to the
    // size, which compare still accepts as an empty part.
    while (start <= name.size()) {
        const size_t end = std::min(name.find('/', start), name.size());
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    // The four-iterator form of std::equal also compares lengths, so "1" and "1.4" differ without
    // reading past the shorter text. The casts are needed because tolower is undefined for
    // negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

} // namespace

void loadSettingsFiles(SettingsFiles& files, const std::string& dataDir, const std::string& exeDir,
                       std::ostream& err)
{
    // Every message is one line: the start-up messages of several files must stay readable.
    const std::string configPath = dataDir + "config.ini";
    files.settingsIniKept = false;
    // Without a folder no load is tried, since the bare name "config.ini" would be looked up in
    // the current directory.
    const IniResult loaded = dataDir.empty() ? IniResult{false, "no settings folder", 0}
                                             : files.settingsIni.loadFile(configPath);
    if (!loaded.ok) {
        // Emptied so that the lookups after this, starting with the theme name, fall back to their
        // defaults.
        files.settingsIni.clear();
        // A missing file is a first start; one that is there but cannot be read holds the user's
        // settings, which the defaults of this run must not replace at shutdown.
        files.settingsIniKept = !dataDir.empty() && loaded.error != ENOENT;
        err << "Can't load " << configPath << " (" << loaded.reason << ")";
        if (files.settingsIniKept)
            err << "; it is kept as it is and this run's settings will not be saved";
        err << '\n';
    }

    // The name comes out of the settings document, so this has to follow the loading of
    // config.ini.
    const std::string themeName = files.settingsIni.value("config", "theme", "dark.ini");
    const std::string themePath = exeDir + "themes/" + themeName;
    // The name is checked before the load, so a refused path is never opened; both cases end with
    // an empty theme document and the same message.
    if (!staysInThemes(themeName) || !files.themeIni.loadFile(themePath).ok) {
        files.themeIni.clear();
        err << "Can't load theme file (" << themePath << ")\n";
    }
    if (!files.gmListIni.loadFile(exeDir + "gmlist.ini").ok)
        err << "Can't load gmlist.ini\n";
    if (!files.keyboardPresetsIni.loadFile(exeDir + "defaultkeyboards.ini").ok)
        err << "Can't load defaultkeyboards.ini\n";
}

Settings readSettings(const SettingsFiles& files, std::string_view keyboardLayout)
{
    const IniDocument& ini = files.settingsIni;
    // The fallback is text because it stands in for a missing ini value, and it is clamped like a
    // stored one.
    auto number = [&](const char* key, const char* fallback, int low, int high) {
        return std::clamp(ini.integer("config", key, fallback), low, high);
    };
    // Any non-zero number switches the flag on, so a hand-written 2 counts as 1.
    auto flag = [&](const char* key, const char* fallback) {
        return ini.integer("config", key, fallback) != 0;
    };

    Settings s;
    // Taken as stored, even when negative or too large; 0 means no size is stored.
    s.windowWidth = ini.integer("window", "width", "0");
    s.windowHeight = ini.integer("window", "height", "0");
    s.windowMaximized = ini.integer("window", "maximized", "1") != 0;

    s.defaultPatternSize = number("defaultPatternSize", "128", 1, 256);
    s.defaultSongVolume = number("defaultSongVolume", "60", 0, 99);
    s.rowsPerQuarterNote = number("rowsPerQuarterNote", "8", 1, 32);
    s.patternRowHighlight = number("patternRowHighlight", "4", 1, 8);
    s.openLastFileAtStart = flag("openLastFileAtStart", "1");
    s.preserveUnquantizedNotes = flag("preserveUnquantizedNotes", "1");
    s.defaultNoteVolume = number("defaultNoteVolume", "70", 0, 99);
    s.editingStep = number("editingStep", "0", 0, 16);
    s.notePreviewReverb = number("notePreviewReverb", "14", 0, 99);
    s.defaultPreloadedSound = ini.value("config", "defaultPreloadedSound", "keyboards/piano");
    s.wasapiExclusive = flag("wasapiExclusive", "0");
    s.lastRunVersion = ini.value("config", "lastRunVersion", "1.4");
    // Clamped in tenths before the division: a stored 20 becomes 15 and gives 1.5. Dividing by
    // 10.0 keeps the fraction that an integer division would lose.
    s.patternZoom =
        number("patternZoomLevel", "10", kMinPatternZoomLevel, kMaxPatternZoomLevel) / 10.0;
    s.theme = ini.value("config", "theme", "dark.ini");
    s.lastSongFolder = ini.value("config", "lastSongFolder", "");
    s.lastInstrumentFolder = ini.value("config", "lastInstrumentFolder", "");
    s.soundDeviceId = ini.integer("config", "soundDeviceId", "0");
    s.sampleRate = ini.integer("config", "sampleRate", "48000");
    s.desiredLatency = number("desiredLatency", "70", 0, 256);
    s.firstStart = ini.value("config", "firstStart", "1");

    // A missing key reads as "1" and so takes the preset. Any other text, including the "0" that
    // saveSettings writes, takes the stored key map.
    if (!sameIgnoringCase(s.firstStart, "1"))
        readKeyMap(s.keyMap, ini);
    else
        applyKeyboardPreset(s.keyMap, files.keyboardPresetsIni, presetForLayout(keyboardLayout));

    loadRecentSongs(s.recentSongs, ini);
    return s;
}

int sampleRateIndex(int sampleRate)
{
    // The bound must match the length of kOfferedSampleRates, and the 3 returned below must stay
    // the index of 48000 if rates are added or moved.
    for (int i = 0; i < 6; ++i)
        if (kOfferedSampleRates[i] == sampleRate)
            return i;
    return 3;
}

AudioStartSettings readAudioStartSettings(const IniDocument& ini)
{
    AudioStartSettings a;
    // The same key is read twice with different fallbacks: when it is absent, device is -1 while
    // listedDevice is 0, the value the settings screen shows.
    a.device = ini.integer("config", "soundDeviceId", "-1");
    a.sampleRate = ini.integer("config", "sampleRate", "-1");
    a.latencyMs = ini.integer("config", "desiredLatency", "-1");
    // Call this before saveSettings, which puts the current version into the same document and
    // would make this false. A missing key counts as "1.4".
    a.migrateDirectSound = sameIgnoringCase(ini.value("config", "lastRunVersion", "1.4"), "1.4");
    a.listedDevice = ini.integer("config", "soundDeviceId", "0");
    return a;
}

bool saveSettings(SettingsFiles& files, const Settings& s, const std::string& dataDir,
                  std::ostream& err)
{
    // The document is updated in full even when the file is not written in the end, so it holds
    // the new values after a false return too.
    IniDocument& ini = files.settingsIni;
    ini.setInteger("window", "width", s.windowWidth);
    ini.setInteger("window", "height", s.windowHeight);
    ini.setInteger("window", "maximized", s.windowMaximized ? 1 : 0);

    ini.setInteger("config", "defaultPatternSize", s.defaultPatternSize);
    ini.setInteger("config", "rowsPerQuarterNote", s.rowsPerQuarterNote);
    ini.setInteger("config", "patternRowHighlight", s.patternRowHighlight);
    ini.setInteger("config", "openLastFileAtStart", s.openLastFileAtStart ? 1 : 0);
    ini.setInteger("config", "preserveUnquantizedNotes", s.preserveUnquantizedNotes ? 1 : 0);
    ini.setInteger("config", "defaultNoteVolume", s.defaultNoteVolume);
    ini.setInteger("config", "notePreviewReverb", s.notePreviewReverb);
    ini.setValue("config", "defaultPreloadedSound", s.defaultPreloadedSound);
    ini.setInteger("config", "defaultSongVolume", s.defaultSongVolume);
    ini.setInteger("config", "editingStep", s.editingStep);
    // The constant is written, not s.lastRunVersion, which keeps the version found at start-up.
    ini.setValue("config", "lastRunVersion", kSettingsVersion);
    // Halves away from zero, so a zoom of 1.25 is stored as 13 and not as the even 12.
    ini.setInteger("config", "patternZoomLevel", static_cast<int>(std::lround(s.patternZoom * 10)));
    ini.setValue("config", "theme", s.theme);
    ini.setValue("config", "lastSongFolder", s.lastSongFolder);
    ini.setValue("config", "lastInstrumentFolder", s.lastInstrumentFolder);
    ini.setInteger("config", "wasapiExclusive", s.wasapiExclusive ? 1 : 0);
    // From the next start on, readSettings takes the key map from this document, so the map has to
    // be saved along with this key.
    ini.setValue("config", "firstStart", "0");

    ini.setInteger("recentSongs", "max", s.recentSongs.max);
    writeKeyMap(s.keyMap, ini);

    // Stores what the stream really opened with, not soundDeviceId and sampleRate of the model. If
    // no stream was opened both are -1, the same values readAudioStartSettings gives for absent
    // keys.
    ini.setInteger("config", "soundDeviceId", s.openedDevice);
    ini.setInteger("config", "sampleRate", s.openedSampleRate);
    ini.setInteger("config", "desiredLatency", s.desiredLatency);

    writeRecentSongs(s.recentSongs, ini);

    const std::string path = dataDir + "config.ini";
    // Said at start-up: the file that could not be read stays as it is.
    if (files.settingsIniKept)
        return false;
    // Checked before saving, because an empty folder would make the path a plain "config.ini" in
    // the current directory.
    if (dataDir.empty()) {
        err << "Can't save config.ini: no settings folder\n";
        return false;
    }
    const IniResult saved = ini.saveFile(path);
    if (!saved.ok) {
        err << "Can't save " << path << " (" << saved.reason << ")\n";
        return false;
    }
    return true;
}

bool correctWindowKeys(Settings& s, int desktopWidth, int desktopHeight)
{
    // Gives 0 for a side that is not stored, -1 for one that is no size, and otherwise the clamped
    // side. The minimum wins over a smaller desktop: for widths, 3000 on a 1920 desktop gives
    // 1920, 300 gives 640, and on a 600 desktop the result is 640.
    auto side = [](int stored, int minimum, int screen) {
        if (stored == 0)
            return 0;
        if (stored < 0 || stored > kMaxWindowSide)
            return -1;
        return std::min(std::max(stored, minimum), std::max(screen, minimum));
    };
    int width = side(s.windowWidth, kMinWindowWidth, desktopWidth);
    int height = side(s.windowHeight, kMinWindowHeight, desktopHeight);
    // A size is both sides or none: one that falls back takes the other with it.
    if (width < 0 || height < 0 || (width == 0) != (height == 0))
        width = height = 0;
    // Compared before the model is overwritten, as the old values are gone afterwards.
    const bool changed = width != s.windowWidth || height != s.windowHeight;
    s.windowWidth = width;
    s.windowHeight = height;
    return changed;
}

WindowPlacement windowPlacement(Settings& s, int desktopWidth, int desktopHeight, int windowWidth,
                                int windowHeight)
{
    // Afterwards both sides are zero or neither is, so width and height below come from the same
    // source, stored or present.
    correctWindowKeys(s, desktopWidth, desktopHeight);
    // Limits the present size from above and does not raise a small window to the minimum.
    const auto fit = [](int size, int screen, int minimum) {
        return std::min(size, std::max(screen, minimum));
    };
    WindowPlacement p;
    p.maximized = s.windowMaximized;
    p.width = s.windowWidth != 0 ? s.windowWidth : fit(windowWidth, desktopWidth, kMinWindowWidth);
    p.height =
        s.windowHeight != 0 ? s.windowHeight : fit(windowHeight, desktopHeight, kMinWindowHeight);
    p.resize = p.width != windowWidth || p.height != windowHeight;
    // A 1280 wide window on a 1920 desktop starts at 320. One wider than the desktop, say 640 on
    // 600, would start at -20 and is moved to 0.
    p.x = std::max(0, (desktopWidth - p.width) / 2);
    p.y = std::max(0, (desktopHeight - p.height) / 2);
    return p;
}

bool windowCountsAsMaximized(int width, int height, int desktopWidth, int desktopHeight)
{
    // Both sides must pass, and the limits themselves do not count: on a 1920 x 1080 desktop the
    // window needs at least 1881 x 1001.
    return width > desktopWidth - 40 && height > desktopHeight - 80;
}

} // namespace quorvel
