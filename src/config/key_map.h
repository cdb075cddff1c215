// The computer-keyboard note map: which key plays which of 36 note offsets (three octaves above
// the side panel's octave), its presets, its editing on the settings screen and the key names.
// Key codes are SFML 2.5's sf::Keyboard::Key values (A = 0 ... Pause = 100, -1 unknown), which is
// how config.ini and defaultkeyboards.ini store them.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace quorvel {

class IniDocument;

inline constexpr int kKeyCodeCount = 110; // codes -1 .. 108
inline constexpr int kNoteSlotCount = 36; // offsets shown on the settings screen
// The largest offset a stored map may give a key: no note lies above MIDI note 127. Larger stored
// values (and negative ones) read as unmapped.
inline constexpr int kMaxKeyOffset = 127;
inline constexpr int kKeyUp = 73;
inline constexpr int kKeyDown = 74;

struct NoteKeyMap {
    // entry (code + 1): -1 plays nothing, 0..35 the offset (larger preset offsets also play).
    std::array<int, kKeyCodeCount> entries;
    // Row r of the settings screen's key list: the name of a key that plays offset r, or "".
    std::array<std::string, kNoteSlotCount> keyRows;
    // The row selected in the note list (and the key list, which follows it).
    int selectedRow = 0;

    NoteKeyMap() { entries.fill(-1); }
};

// The note offset a key plays, or -1 (also for codes outside the map).
int noteForKey(const NoteKeyMap& map, int code);

// "A".."Z", "0".."9", "Escape" ... "NP 0" ... "F15", "Paues", "!"; "Unknown" for -1 and for
// codes without a name.
std::string keyName(int code);

// The label of note row r: "C" .. "B", then with " +1 oct", then with "+2 oct".
std::string noteRowName(int row);

// Fills the map from a preset text: the first code ends at the first ",", the others are separated
// by runs of space, "," and "."; the k-th code plays offset k. Codes outside -1..108 are skipped.
void applyPresetText(NoteKeyMap& map, std::string_view text);

// applyPresetText with [defaultKeyboardMappings][name] of defaultkeyboards.ini ("" when absent).
void applyKeyboardPreset(NoteKeyMap& map, const IniDocument& presets, std::string_view name);

// The pressed key takes the selected row's note; the keys that had it take the pressed key's old
// note. Up and Down belong to the lists and change nothing, and so does any key while no row is
// selected. Returns true when the map changed.
bool assignKeyToNote(NoteKeyMap& map, int code);

// Every key that plays the selected row's note plays nothing.
void resetNoteKey(NoteKeyMap& map);

// Rebuilds keyRows; when several keys share an offset the highest code is shown.
void refreshKeyMapDisplay(NoteKeyMap& map);

// Entry i from [keyboardMappings][i] (default "-1"), as every start after the first reads them.
void readKeyMap(NoteKeyMap& map, const IniDocument& settingsIni);
void writeKeyMap(const NoteKeyMap& map, IniDocument& settingsIni);

// The layout code of XKB group `group` in a layout list such as "us,fr" (variants in brackets
// dropped); the first layout when the group does not exist.
std::string layoutCodeForGroup(std::string_view layouts, int group);

// The preset for the first start: "fr"/"be" AZERTY, "de"/"at"/"ch" QWERTZ, "es" QWERTY-Spain,
// "ca" QWERTY-Canada, anything else QWERTY.
const char* presetForLayout(std::string_view layoutCode);

} // namespace quorvel
