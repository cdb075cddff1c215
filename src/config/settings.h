// The settings model: every value of config.ini that the program reads, with its default, as the
// settings screen and the side panel show it; and the four ini documents loaded at start-up.
// Values are read into the model once when the screens are built and collected from it by
// saveSettings at shutdown; nothing is written in between.
#pragma once

#include "config/ini_document.h"
#include "config/key_map.h"
#include "config/recent_songs.h"
#include "config/version.h"

#include <iosfwd>
#include <string>

namespace quorvel {

// The version this program writes as lastRunVersion; "1.4" marks settings whose device indices
// still need the DirectSound migration of the audio output.
inline constexpr const char* kSettingsVersion = kProgramVersion;

struct SettingsFiles {
    IniDocument settingsIni;        // dataDir + "config.ini", written at shutdown
    IniDocument themeIni;           // exeDir + "themes/" + theme
    IniDocument gmListIni;          // exeDir + "gmlist.ini"
    IniDocument keyboardPresetsIni; // exeDir + "defaultkeyboards.ini"
    // config.ini is there but could not be read (no permission, too large, not a regular file):
    // saveSettings leaves it untouched rather than replace the user's settings by defaults.
    bool settingsIniKept = false;
};

// patternZoomLevel in tenths: the pattern editor's zoom runs from 0.7 to 1.5.
inline constexpr int kMinPatternZoomLevel = 7;
inline constexpr int kMaxPatternZoomLevel = 15;

struct Settings {
    // [window]
    int windowWidth = 0;
    int windowHeight = 0;
    bool windowMaximized = true;

    // [config]
    int defaultPatternSize = 128; // 1..256
    int defaultSongVolume = 60;   // 0..99
    int rowsPerQuarterNote = 8;   // 1..32
    int patternRowHighlight = 4;  // 1..8
    bool openLastFileAtStart = true;
    bool preserveUnquantizedNotes = true;
    int defaultNoteVolume = 70; // side panel, 0..99
    int editingStep = 0;        // side panel, 0..16
    int notePreviewReverb = 14; // 0..99
    std::string defaultPreloadedSound = "keyboards/piano";
    bool wasapiExclusive = false;
    std::string lastRunVersion = "1.4"; // as read; kSettingsVersion is written
    double patternZoom = 1.0;           // patternZoomLevel / 10
    std::string theme = "dark.ini";
    std::string lastSongFolder;
    std::string lastInstrumentFolder;
    // The settings screen's device list, rate and latency sliders.
    int soundDeviceId = 0;
    int sampleRate = 48000;
    int desiredLatency = 70;      // 0..256 ms
    std::string firstStart = "1"; // as read; "0" is written

    // What the open stream uses, written as soundDeviceId and sampleRate; the audio output copies
    // them here after every successful open. -1: no stream was opened in this run.
    int openedDevice = -1;
    int openedSampleRate = -1;

    NoteKeyMap keyMap;
    RecentSongs recentSongs;
};

// The rates the settings screen offers, by slider index.
inline constexpr int kOfferedSampleRates[6] = {24000, 32000, 44100, 48000, 88200, 96000};
// The slider index of a stored rate; 3 (48000 Hz) for a rate that is not offered.
int sampleRateIndex(int sampleRate);

// The stream the audio output opens at start-up: these keys have other defaults for the device
// open than for the settings screen ("-1": the default device, its rate, its latency).
struct AudioStartSettings {
    int device = -1;
    int sampleRate = -1;
    int latencyMs = -1;
    bool migrateDirectSound = false; // lastRunVersion is "1.4"
    int listedDevice = 0;            // soundDeviceId as the device list reads it
};

// Start-up: loads config.ini from dataDir and the theme, gmlist.ini and defaultkeyboards.ini from
// exeDir, writing one line to `err` for each file that cannot be loaded; loading goes on after
// every failure and a document that failed stays empty.
void loadSettingsFiles(SettingsFiles& files, const std::string& dataDir, const std::string& exeDir,
                       std::ostream& err);

// The settings screen's construction: every value with its default, clamped to the range of the
// control that shows it; the key map from the settings, or on the first start the preset that
// fits `keyboardLayout` (an XKB layout code such as "fr"); the recent songs.
Settings readSettings(const SettingsFiles& files, std::string_view keyboardLayout);

AudioStartSettings readAudioStartSettings(const IniDocument& settingsIni);

// Puts the model into settingsIni in the save order and writes dataDir + "config.ini" through a
// temporary file. A failure is written to `err` and returns false; the previous file is kept.
bool saveSettings(SettingsFiles& files, const Settings& settings, const std::string& dataDir,
                  std::ostream& err);

// Where the window goes at start and at what size: the stored size, or without one the size the
// window was made with, each side at most the desktop's; centred on the desktop, the top left
// never off it. A maximised window is placed the same way first, so that it is on the screen
// even where nothing maximises it (no window manager) and un-maximises to a sensible place.
struct WindowPlacement {
    bool maximized = false;
    bool resize = false; // the size differs from the window's present one
    int width = 0, height = 0;
    int x = 0, y = 0;
};
// The smallest window a stored size gives, and the largest side anything can ask of an X server.
inline constexpr int kMinWindowWidth = 640;
inline constexpr int kMinWindowHeight = 400;
inline constexpr int kMaxWindowSide = 32767;
// Brings the stored window size to one the display can show before the window is made: each side
// clamped between the minimum and the desktop; a side that is no size at all (negative, beyond
// kMaxWindowSide, or zero beside a non-zero side) makes both the default 0 ("not stored"). The
// corrected keys stay in the model, so the next save writes them. True when anything changed.
bool correctWindowKeys(Settings& settings, int desktopWidth, int desktopHeight);
// correctWindowKeys, then where the window of `windowWidth` x `windowHeight` pixels goes.
WindowPlacement windowPlacement(Settings& settings, int desktopWidth, int desktopHeight,
                                int windowWidth, int windowHeight);
// What saveSettings stores as "maximized" for a window of this size.
bool windowCountsAsMaximized(int width, int height, int desktopWidth, int desktopHeight);

} // namespace quorvel
