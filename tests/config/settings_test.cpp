/*
 * Checks how settings travel from ini files to a typed model and back, and how the window's size
 * and position are worked out. Loading takes config.ini from the data folder and the theme, sound
 * list and keyboard presets from the program folder; reading then builds the model, and saving
 * writes it through the same SettingsFiles. That object has to be carried from load to save: it
 * holds the user's comments and unknown keys, and the flag that stops a save over a file that
 * could not be read. Messages go to a stream the test supplies, so their wording can be checked.
 */
#include "../support/temp_folder.h"

#include "config/settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace quorvel {
namespace {

using test::TempFolder;

// A program folder with the resource files the settings read.
void writeResources(const TempFolder& exe)
{
    exe.write("themes/dark.ini", "[theme]\nbackground = 1,2,3\n");
    exe.write("gmlist.ini", "[melodic]\ndefault = keyboards/piano\n");
    // A code's position in a preset is its note offset: AZERTY gives key 0 offset 0, key 25 offset
    // 1 and key 4 offset 2.
    exe.write("defaultkeyboards.ini", "[defaultKeyboardMappings]\nQWERTY = 16,22,4\n"
                                      "AZERTY = 0,25,4\n");
}

TEST(Settings, FirstRunReportsTheMissingFileUsesDefaultsAndSavesAMarkedFile)
{
    TempFolder data, exe;
    writeResources(exe);
    SettingsFiles files;
    std::ostringstream err;
    loadSettingsFiles(files, data.folder(), exe.folder(), err);
    // Comparing the whole stream also shows that the resource files loaded without a message.
    EXPECT_EQ(err.str(),
              "Can't load " + data.folder() + "config.ini (No such file or directory)\n");
    // An absent file has nothing to protect, so the later save may create it. The flag is set for
    // a file that exists but cannot be read.
    EXPECT_FALSE(files.settingsIniKept);
    EXPECT_EQ(files.themeIni.value("theme", "background", ""), "1,2,3");

    const Settings s = readSettings(files, "fr");
    EXPECT_TRUE(s.windowMaximized);
    EXPECT_EQ(s.defaultPatternSize, 128);
    EXPECT_EQ(s.defaultSongVolume, 60);
    EXPECT_EQ(s.notePreviewReverb, 14);
    EXPECT_EQ(s.theme, "dark.ini");
    EXPECT_EQ(s.defaultPreloadedSound, "keyboards/piano");
    // First start: the preset of the keyboard layout, here AZERTY's A, Z, E.
    EXPECT_EQ(noteForKey(s.keyMap, 0), 0);
    EXPECT_EQ(noteForKey(s.keyMap, 25), 1);
    // Key 16 is the first of the QWERTY preset, so a note here would mean the wrong preset was
    // applied.
    EXPECT_EQ(noteForKey(s.keyMap, 16), -1);

    std::ostringstream saveErr;
    ASSERT_TRUE(saveSettings(files, s, data.folder(), saveErr));
    EXPECT_EQ(saveErr.str(), "");
    IniDocument saved;
    ASSERT_TRUE(saved.loadFile(data.folder() + "config.ini").ok);
    // This marks the first start as done, so the next one reads the stored map and not the
    // layout's preset.
    EXPECT_EQ(saved.value("config", "firstStart", ""), "0");
    // With no config.ini the version reads as "1.4", yet the save writes 1.7: the value read is
    // not copied back.
    EXPECT_EQ(saved.value("config", "lastRunVersion", ""), "1.7");
    EXPECT_EQ(saved.value("keyboardMappings", "1", ""), "0"); // code 0 (A) + 1
}

TEST(Settings, SecondStartReadsTheStoredMapWhateverTheLayout)
{
    SettingsFiles files;
    // Stored keys are key codes plus one, so 19 is code 18 and 20 is code 19.
    ASSERT_TRUE(files.settingsIni
                    .loadText("[config]\nfirstStart = 0\n[keyboardMappings]\n"
                              "19 = 7\n20 = x\n")
                    .ok);
    // The preset is loaded on purpose: if it were applied despite firstStart = 0, key 0 would get
    // a note and the last check would fail.
    ASSERT_TRUE(files.keyboardPresetsIni.loadText("[defaultKeyboardMappings]\nAZERTY = 0\n").ok);
    const Settings s = readSettings(files, "fr");
    EXPECT_EQ(noteForKey(s.keyMap, 18), 7); // S
    EXPECT_EQ(noteForKey(s.keyMap, 19), 0); // not a number: offset 0
    EXPECT_EQ(noteForKey(s.keyMap, 0), -1); // the preset is not applied
}

TEST(Settings, AnUnknownKeyAndACommentSurviveASave)
{
    TempFolder data, exe;
    writeResources(exe);
    data.write("config.ini", "; mine\r\n[config]\r\nmyOwnKey = keep me\r\ntheme = dark.ini\r\n");
    SettingsFiles files;
    std::ostringstream err;
    loadSettingsFiles(files, data.folder(), exe.folder(), err);
    EXPECT_EQ(err.str(), "");
    ASSERT_TRUE(saveSettings(files, readSettings(files, "us"), data.folder(), err));
    const std::string text = data.read("config.ini");
    // rfind with position 0 is a prefix test. Keys the save adds come after these lines and are
    // not compared here.
    EXPECT_EQ(
        text.rfind("; mine\r\n\r\n\r\n[config]\r\nmyOwnKey = keep me\r\ntheme = dark.ini\r\n", 0),
        0u)
        << text;
}

// The whole file for a known model written into an empty document: sections in the order the
// save sequence first adds them, keys in save order, CR LF, the keyboard map's 110 entries.
TEST(Settings, SavedBytesForAKnownModel)
{
    TempFolder data;
    SettingsFiles files;
    // Fields not set below keep the model's own defaults, which is where values such as
    // defaultNoteVolume = 70 in the expected text come from.
    Settings s;
    s.windowWidth = 1024;
    s.windowHeight = 700;
    s.windowMaximized = false;
    s.defaultPatternSize = 64;
    s.patternZoom = 1.25; // stored 13: halves away from zero
    s.lastSongFolder = "/home/u/songs";
    s.wasapiExclusive = true;
    // The device and rate that were opened are what the save writes, as soundDeviceId and
    // sampleRate.
    s.openedDevice = 2;
    s.openedSampleRate = 44100;
    s.desiredLatency = 100;
    // A maximum of 3 with one entry still writes three slots, the unused ones empty.
    s.recentSongs.max = 3;
    s.recentSongs.entries = {"/a.qrvs"};
    // The index is the key code plus one, which leaves entry 0 for code -1, a key that cannot be
    // identified.
    s.keyMap.entries[17] = 0;   // code 16, Q
    s.keyMap.entries[101] = 35; // code 100
    std::ostringstream err;
    ASSERT_TRUE(saveSettings(files, s, data.folder(), err)) << err.str();

    std::string expected =
        "[window]\r\nwidth = 1024\r\nheight = 700\r\nmaximized = 0\r\n\r\n\r\n"
        "[config]\r\ndefaultPatternSize = 64\r\nrowsPerQuarterNote = 8\r\n"
        "patternRowHighlight = 4\r\nopenLastFileAtStart = 1\r\npreserveUnquantizedNotes = 1\r\n"
        "defaultNoteVolume = 70\r\nnotePreviewReverb = 14\r\n"
        "defaultPreloadedSound = keyboards/piano\r\ndefaultSongVolume = 60\r\neditingStep = 0\r\n"
        "lastRunVersion = 1.7\r\npatternZoomLevel = 13\r\ntheme = dark.ini\r\n"
        "lastSongFolder = /home/u/songs\r\nlastInstrumentFolder = \r\nwasapiExclusive = 1\r\n"
        "firstStart = 0\r\nsoundDeviceId = 2\r\nsampleRate = 44100\r\ndesiredLatency = 100\r\n"
        "\r\n\r\n[recentSongs]\r\nmax = 3\r\n0 = /a.qrvs\r\n1 = \r\n2 = \r\n\r\n\r\n"
        "[keyboardMappings]\r\n";
    // Entries 0 to 109 stand for codes -1 to 108. Unmapped keys are written as -1 instead of being
    // left out.
    for (int i = 0; i < 110; ++i)
        expected += std::to_string(i) + " = " + (i == 17 ? "0" : i == 101 ? "35" : "-1") + "\r\n";
    EXPECT_EQ(data.read("config.ini"), expected);
}

TEST(Settings, FailedWriteIsReportedAndKeepsThePreviousFile)
{
    TempFolder data;
    SettingsFiles files;
    std::ostringstream err;
    // The parent folder does not exist and the save does not create it, so writing must fail and
    // say which path it tried.
    EXPECT_FALSE(saveSettings(files, Settings{}, data.folder() + "missing/", err));
    EXPECT_NE(err.str().find("Can't save " + data.folder() + "missing/config.ini"),
              std::string::npos)
        << err.str();
    std::ostringstream noFolder;
    EXPECT_FALSE(saveSettings(files, Settings{}, "", noFolder));
    EXPECT_NE(noFolder.str().find("Can't save config.ini"), std::string::npos);
}

TEST(Settings, MissingResourceFilesEachGiveTheirMessage)
{
    TempFolder data, exe;
    // config.ini is present, so no message about it is expected. The theme name comes from this
    // file, which is why it has to be loaded before the theme.
    data.write("config.ini", "[config]\ntheme = nosuch.ini\n");
    SettingsFiles files;
    std::ostringstream err;
    loadSettingsFiles(files, data.folder(), exe.folder(), err);
    // One missing resource does not stop the others from being tried: three messages, in loading
    // order.
    EXPECT_EQ(err.str(), "Can't load theme file (" + exe.folder() +
                             "themes/nosuch.ini)\n"
                             "Can't load gmlist.ini\nCan't load defaultkeyboards.ini\n");
    // Without presets the first start maps no key.
    const Settings s = readSettings(files, "us");
    // These are the 110 codes the key map has entries for.
    for (int code = -1; code < 109; ++code)
        EXPECT_EQ(noteForKey(s.keyMap, code), -1);
}

TEST(Settings, AThemeNameThatLeavesTheThemesFolderIsNotLoaded)
{
    TempFolder data, exe;
    writeResources(exe);
    // The file exists and parses, so the failure below must come from the name leaving the folder
    // and not from a missing file.
    exe.write("secret.ini", "[theme]\nbackground = 9\n");
    data.write("config.ini", "[config]\ntheme = ../secret.ini\n");
    SettingsFiles files;
    std::ostringstream err;
    loadSettingsFiles(files, data.folder(), exe.folder(), err);
    EXPECT_EQ(err.str(), "Can't load theme file (" + exe.folder() + "themes/../secret.ini)\n");
    EXPECT_FALSE(files.themeIni.has("theme", "background"));
}

TEST(Settings, ValuesAreClampedToTheirControlsAndTextReadsAsZero)
{
    SettingsFiles files;
    ASSERT_TRUE(files.settingsIni
                    .loadText("[config]\ndefaultPatternSize = 1000\n"
                              "defaultSongVolume = abc\nrowsPerQuarterNote = -4\n"
                              "desiredLatency = 999\npatternZoomLevel = 15\n"
                              "openLastFileAtStart = 0\n")
                    .ok);
    // Text is converted first and clamped afterwards. "abc" therefore becomes 0, which is within
    // the volume's range, and not the default 60, while -4 rows is raised to 1 and 1000 is cut to
    // 256.
    const Settings s = readSettings(files, "us");
    EXPECT_EQ(s.defaultPatternSize, 256);
    EXPECT_EQ(s.defaultSongVolume, 0);
    EXPECT_EQ(s.rowsPerQuarterNote, 1);
    EXPECT_EQ(s.desiredLatency, 256);
    EXPECT_DOUBLE_EQ(s.patternZoom, 1.5);
    EXPECT_FALSE(s.openLastFileAtStart);
}

TEST(Settings, DeviceKeysHaveOneDefaultForTheOpenAndAnotherForTheScreen)
{
    SettingsFiles files;
    // Absent keys read as -1 for opening the device, while the list and the settings screen get
    // values they can show: device 0, 48000 Hz and 70 ms.
    const AudioStartSettings start = readAudioStartSettings(files.settingsIni);
    EXPECT_EQ(start.device, -1);
    EXPECT_EQ(start.sampleRate, -1);
    EXPECT_EQ(start.latencyMs, -1);
    EXPECT_EQ(start.listedDevice, 0);
    EXPECT_TRUE(start.migrateDirectSound); // no lastRunVersion reads as "1.4"
    const Settings s = readSettings(files, "us");
    EXPECT_EQ(s.soundDeviceId, 0);
    EXPECT_EQ(s.sampleRate, 48000);
    EXPECT_EQ(s.desiredLatency, 70);
    EXPECT_EQ(s.lastRunVersion, "1.4");

    ASSERT_TRUE(
        files.settingsIni.loadText("[config]\nlastRunVersion = 1.7\nsoundDeviceId = 3\n").ok);
    const AudioStartSettings later = readAudioStartSettings(files.settingsIni);
    EXPECT_FALSE(later.migrateDirectSound);
    // Once the key is stored, both readings agree on it.
    EXPECT_EQ(later.device, 3);
    EXPECT_EQ(later.listedDevice, 3);
}

TEST(Settings, SampleRateSliderIndex)
{
    // The slider runs from index 0 to 5, and a rate it does not offer falls back to index 3. That
    // includes -1, which is how an absent rate reads when the device is opened.
    EXPECT_EQ(sampleRateIndex(24000), 0);
    EXPECT_EQ(sampleRateIndex(44100), 2);
    EXPECT_EQ(sampleRateIndex(96000), 5);
    EXPECT_EQ(sampleRateIndex(22050), 3); // not offered: the initial 48000
    EXPECT_EQ(sampleRateIndex(-1), 3);
}

// The window is made at 1366 x 768 where the window library puts it (half off a 768-pixel
// screen); the placement puts every window on the screen, centred with the size it will have.
TEST(Settings, WindowPlacement)
{
    // The first fields are the input, and resize, w, h, x and y are the expected placement.
    struct Case {
        const char* what;
        bool maximized;
        int storedW, storedH, desktopW, desktopH;
        bool resize;
        int w, h, x, y;
    };
    // The position is half of what the desktop has left over: (1920 - 800) / 2 = 560 and (1080 -
    // 600) / 2 = 240. A stored size of 0 x 0 means the window's own 1366 x 768, cut to the desktop
    // if that is smaller. A resize is asked for just where the result differs from the size the
    // window already has.
    const Case cases[] = {
        {"a stored size", false, 800, 600, 1920, 1080, true, 800, 600, 560, 240},
        {"no stored size: the window's own", false, 0, 0, 1920, 1080, false, 1366, 768, 277, 156},
        {"first start on a screen of its size", true, 0, 0, 1366, 768, false, 1366, 768, 0, 0},
        {"first start on a smaller screen", true, 0, 0, 1280, 720, true, 1280, 720, 0, 0},
        {"maximised keeps the stored size under it", true, 1000, 700, 1920, 1080, true, 1000, 700,
         460, 190},
    };
    for (const Case& c : cases) {
        Settings s;
        s.windowMaximized = c.maximized;
        s.windowWidth = c.storedW;
        s.windowHeight = c.storedH;
        // The last two arguments are the size the window was made with.
        const WindowPlacement p = windowPlacement(s, c.desktopW, c.desktopH, 1366, 768);
        EXPECT_EQ(p.maximized, c.maximized) << c.what;
        EXPECT_EQ(p.resize, c.resize) << c.what;
        EXPECT_EQ(p.width, c.w) << c.what;
        EXPECT_EQ(p.height, c.h) << c.what;
        EXPECT_EQ(p.x, c.x) << c.what;
        EXPECT_EQ(p.y, c.y) << c.what;
    }

    // Both sides must come close to the desktop's. In width, 20 pixels less passes and 40 less
    // does not; in height, 70 less passes and 80 less does not.
    EXPECT_TRUE(windowCountsAsMaximized(1900, 1010, 1920, 1080));
    EXPECT_FALSE(windowCountsAsMaximized(1880, 1010, 1920, 1080));
    EXPECT_FALSE(windowCountsAsMaximized(1900, 1000, 1920, 1080));
}

// Stored sizes no display can take (an X error, an abort in the X library, a 736 MB window)
// stopped every start; each becomes a size the 1920 x 1080 desktop shows, kept for the next save.
TEST(Settings, StoredWindowSizesAreBroughtToTheScreenBeforeTheWindowIsMade)
{
    struct Case {
        const char* what;
        const char* width;
        const char* height;
        int expectWidth, expectHeight;
    };
    // A pair with an unusable side is dropped as a whole and becomes 0, 0, meaning no stored size:
    // 65536, -5, 0 and "wide" all end there, even beside a valid height of 600. Sizes that are
    // usable but do not fit are adjusted side by side, so 1024 x 5000 keeps its width and becomes
    // 1024 x 1080.
    const Case cases[] = {
        {"a size that fits", "800", "600", 800, 600},
        {"wider than X allows", "65536", "600", 0, 0},
        {"both at X's limit", "32767", "32767", 1920, 1080},
        {"negative", "-5", "600", 0, 0},
        {"below the minimum", "10", "10", kMinWindowWidth, kMinWindowHeight},
        {"taller than the screen", "1024", "5000", 1024, 1080},
        {"one side only", "1024", "0", 0, 0},
        {"not a number", "wide", "600", 0, 0},
        {"the default", "0", "0", 0, 0},
    };
    for (const Case& c : cases) {
        SettingsFiles files;
        ASSERT_TRUE(files.settingsIni
                        .loadText(std::string("[window]\nwidth = ") + c.width +
                                  "\nheight = " + c.height + "\nmaximized = 0\n")
                        .ok);
        // Not const, because the placement writes the adjusted size back into the model. Reading
        // has no desktop size to work with, so 32767 can become 1920 no earlier than in the next
        // call.
        Settings s = readSettings(files, "us");
        const WindowPlacement p = windowPlacement(s, 1920, 1080, 1366, 768);
        EXPECT_EQ(s.windowWidth, c.expectWidth) << c.what;
        EXPECT_EQ(s.windowHeight, c.expectHeight) << c.what;
        // With no stored size the placement uses the window's own, while the model keeps 0.
        EXPECT_EQ(p.width, c.expectWidth != 0 ? c.expectWidth : 1366) << c.what;
        EXPECT_EQ(p.height, c.expectHeight != 0 ? c.expectHeight : 768) << c.what;
        // A negative position would put the title bar or the left edge off the screen.
        EXPECT_GE(p.x, 0) << c.what;
        EXPECT_GE(p.y, 0) << c.what;

        TempFolder data;
        std::ostringstream err;
        ASSERT_TRUE(saveSettings(files, s, data.folder(), err)) << err.str();
        IniDocument saved;
        ASSERT_TRUE(saved.loadFile(data.folder() + "config.ini").ok);
        // The default of -1 makes an absent key fail here, where a default of 0 would match the
        // cases that expect 0.
        EXPECT_EQ(saved.integer("window", "width", "-1"), c.expectWidth) << c.what;
        EXPECT_EQ(saved.integer("window", "height", "-1"), c.expectHeight) << c.what;
    }
}

// A config.ini that is there but cannot be read holds the user's settings: the run says so once
// and the shutdown leaves the file alone, where it used to write the defaults over it.
TEST(Settings, AnUnreadableSettingsFileIsKeptAndNotOverwritten)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this pointer type. An ASSERT_ inside one leaves the
        // lambda and not the test.
        void (*make)(const std::string& path);
        const char* reason;
    };
    // An ordinary open of a FIFO for reading waits for a writer, so the file's type has to be
    // checked before its contents are read.
    const Case cases[] = {
        {"a folder", [](const std::string& p) { std::filesystem::create_directory(p); },
         "Is a directory"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
         "not a regular file"},
        {"over 16 MB",
         [](const std::string& p) {
             // 16 << 20 is 16,777,216 semicolons, and the section line adds 9 bytes, which puts
             // the file just over the limit. The temporary stream is closed at the end of the
             // statement, so the data is on disk before loading starts.
             std::ofstream(p, std::ios::binary) << "[config]\n" << std::string(16 << 20, ';');
         },
         "too large"},
    };
    for (const Case& c : cases) {
        TempFolder data, exe;
        writeResources(exe);
        const std::string path = data.folder() + "config.ini";
        c.make(path);
        SettingsFiles files;
        std::ostringstream err;
        loadSettingsFiles(files, data.folder(), exe.folder(), err);
        // The flag is what ties the load to the save further down: the save relies on it to leave
        // the file alone.
        EXPECT_TRUE(files.settingsIniKept) << c.what;
        EXPECT_EQ(err.str().rfind("Can't load " + path + " (", 0), 0u) << err.str();
        EXPECT_NE(err.str().find(c.reason), std::string::npos) << err.str();
        EXPECT_NE(err.str().find("kept"), std::string::npos) << err.str();
        const std::string said = err.str();
        // One line break means one message: the resource files are present and add none.
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;

        // Sizes are taken for regular files alone, since file_size reports an error for a FIFO and
        // has no portable meaning for a folder.
        const auto before = std::filesystem::status(path).type();
        const auto size =
            before == std::filesystem::file_type::regular ? std::filesystem::file_size(path) : 0;
        std::ostringstream saveErr;
        // The save returns false but prints nothing, because the user was told when the settings
        // were loaded.
        EXPECT_FALSE(saveSettings(files, readSettings(files, "us"), data.folder(), saveErr));
        EXPECT_EQ(saveErr.str(), "") << "said once, at start-up";
        // A rename can replace a FIFO with a regular file without any error, so the type is
        // compared as well as the result of the save.
        EXPECT_EQ(std::filesystem::status(path).type(), before) << c.what;
        if (before == std::filesystem::file_type::regular) {
            EXPECT_EQ(std::filesystem::file_size(path), size) << c.what;
        }
    }
}

TEST(Settings, PatternZoomIsClampedLikeEveryOtherNumber)
{
    // Zoom is stored in tenths, so "12" is 1.2, and the result is held between 0.7 and 1.5.
    for (const auto& [stored, zoom] :
         {std::pair{"12", 1.2}, {"0", 0.7}, {"-40", 0.7}, {"99999", 1.5}, {"15", 1.5}}) {
        SettingsFiles files;
        ASSERT_TRUE(
            files.settingsIni.loadText(std::string("[config]\npatternZoomLevel = ") + stored).ok);
        // Most tenths have no exact binary form, so the comparison allows a few units of rounding
        // in the last place.
        EXPECT_DOUBLE_EQ(readSettings(files, "us").patternZoom, zoom) << stored;
    }
}

} // namespace
} // namespace quorvel
