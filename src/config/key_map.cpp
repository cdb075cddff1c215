/*
 * Keeps the table from key codes to note offsets and converts it to and from preset text and the
 * settings document. A code lives in slot code + 1, so that code -1 has slot 0, and an entry of -1
 * means the key plays nothing. The entries are the source of truth: each function that changes
 * them finishes by rebuilding the key names shown per note row, and new code that edits entries
 * must do the same. The last functions choose a preset name from a keyboard layout list.
 */
#include "config/key_map.h"

#include "config/ini_document.h"

namespace quorvel {

namespace {

// Names of codes 36..101 (SFML order from Escape); 0..35 are letters and digits.
constexpr const char* kNamedKeys[] = {
    "Escape",  "LControl", "LShift",    "LAlt",     "LSystem", "RControl", "RShift", "RAlt",
    "RSystem", "Menu",     "LBracket",  "RBracket", ";",       ",",        ".",      "'",
    "/",       "\\",       "~",         "=",        "-",       "Space",    "Return", "Back",
    "Tab",     "Page Up",  "Page Down", "End",      "Home",    "Insert",   "Delete", "+",
    "-",       "*",        "/",         "Left",     "Right",   "UP",       "Down",   "NP 0",
    "NP 1",    "NP 2",     "NP 3",      "NP 4",     "NP 5",    "NP 6",     "NP 7",   "NP 8",
    "NP 9",    "F1",       "F2",        "F3",       "F4",      "F5",       "F6",     "F7",
    "F8",      "F9",       "F10",       "F11",      "F12",     "F13",      "F14",    "F15",
    "Paues",   "!",
};
constexpr int kFirstNamedKey = 36;
constexpr int kNamedKeyCount = static_cast<int>(sizeof kNamedKeys / sizeof kNamedKeys[0]);
static_assert(kFirstNamedKey + kNamedKeyCount == 102, "names run from Escape (36) to 101");

constexpr const char* kPitchNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                         "F#", "G",  "G#", "A",  "A#", "B"};

bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == '.';
}

// Code 16 writes slot 17. Codes without a slot are ignored, and when a preset names the same code
// twice the later offset wins.
void assignCode(NoteKeyMap& map, std::string_view code, int offset)
{
    if (code.empty())
        return;
    const int value = parseDecimal(code);
    if (value >= -1 && value < kKeyCodeCount - 1)
        map.entries[static_cast<size_t>(value + 1)] = offset;
}

} // namespace

// A code outside the table gives -1, the same answer as an unmapped key, so callers need one test
// for both.
int noteForKey(const NoteKeyMap& map, int code)
{
    if (code < -1 || code >= kKeyCodeCount - 1)
        return -1;
    return map.entries[static_cast<size_t>(code + 1)];
}

std::string keyName(int code)
{
    if (code >= 0 && code <= 25)
        return std::string(1, static_cast<char>('A' + code));
    if (code >= 26 && code <= 35)
        return std::string(1, static_cast<char>('0' + code - 26));
    // Code 57 gives index 21, "Space". The table's order is therefore part of the mapping, and a
    // name can't be inserted or moved alone.
    if (code >= kFirstNamedKey && code < kFirstNamedKey + kNamedKeyCount)
        return kNamedKeys[code - kFirstNamedKey];
    return "Unknown";
}

std::string noteRowName(int row)
{
    if (row < 0 || row >= kNoteSlotCount)
        return {};
    std::string name = kPitchNames[row % 12];
    if (row >= 24)
        name += "+2 oct";
    else if (row >= 12)
        name += " +1 oct";
    return name;
}

void applyPresetText(NoteKeyMap& map, std::string_view text)
{
    // Keys that the preset does not mention lose their note, and empty text leaves the whole map
    // unmapped.
    map.entries.fill(-1);
    // The first code is ended by "," alone; a preset that begins "16 22" is one code "16 22",
    // which reads as 16 like any other text that starts with digits.
    const size_t firstEnd = text.find(',');
    assignCode(map, text.substr(0, firstEnd), 0);
    int offset = 1;
    size_t i = firstEnd == std::string_view::npos ? text.size() : firstEnd + 1;
    while (i < text.size()) {
        while (i < text.size() && isSeparator(text[i]))
            ++i;
        const size_t start = i;
        while (i < text.size() && !isSeparator(text[i]))
            ++i;
        // Repeated separators use up no offset: "16,,22" gives offsets 0 and 1. A code that
        // assignCode rejects does use one, so the notes after it keep their places.
        if (i > start)
            assignCode(map, text.substr(start, i - start), offset++);
    }
    refreshKeyMapDisplay(map);
}

void applyKeyboardPreset(NoteKeyMap& map, const IniDocument& presets, std::string_view name)
{
    applyPresetText(map, presets.value("defaultKeyboardMappings", name, ""));
}

// Swaps notes rather than overwriting: keys that held the selected note take the pressed key's old
// one. If A plays 0, S plays 2 and row 2 is selected, pressing A leaves A on 2 and S on 0. A false
// return leaves the map unchanged.
bool assignKeyToNote(NoteKeyMap& map, int code)
{
    // Without a selected row there is no note to give: every unmapped key equals -1 and would
    // otherwise take the pressed key's old note.
    const int row = map.selectedRow;
    if (row < 0 || row >= kNoteSlotCount)
        return false;
    if (code == kKeyUp || code == kKeyDown || code < -1 || code >= kKeyCodeCount - 1)
        return false;
    int& entry = map.entries[static_cast<size_t>(code + 1)];
    // entry refers into the array that the loop rewrites, so its old value is copied first.
    const int old = entry;
    for (int& e : map.entries)
        if (e == row)
            e = old;
    entry = row;
    refreshKeyMapDisplay(map);
    return true;
}

void resetNoteKey(NoteKeyMap& map)
{
    if (map.selectedRow < 0 || map.selectedRow >= kNoteSlotCount)
        return;
    for (int& e : map.entries)
        if (e == map.selectedRow)
            e = -1;
    refreshKeyMapDisplay(map);
}

void refreshKeyMapDisplay(NoteKeyMap& map)
{
    // Clearing first empties the rows that have lost their key; the loop below only fills rows
    // that have one.
    for (std::string& row : map.keyRows)
        row.clear();
    for (int i = 0; i < kKeyCodeCount; ++i) {
        const int offset = map.entries[static_cast<size_t>(i)];
        // When several keys play one note, the highest code is the one shown. An offset beyond the
        // rows stays in the entries but has no name on display.
        if (offset >= 0 && offset < kNoteSlotCount)
            map.keyRows[static_cast<size_t>(offset)] = keyName(i - 1);
    }
}

void readKeyMap(NoteKeyMap& map, const IniDocument& settingsIni)
{
    // The stored offset is checked here, before anything adds the octave to it: a value near
    // INT_MAX in a hand-edited file would overflow that sum.
    for (int i = 0; i < kKeyCodeCount; ++i) {
        // The ini key is the slot number, not the key code: "1" holds the note of code 0.
        // writeKeyMap uses the same numbering, and the two must change together.
        const int offset = settingsIni.integer("keyboardMappings", std::to_string(i), "-1");
        map.entries[static_cast<size_t>(i)] = offset >= 0 && offset <= kMaxKeyOffset ? offset : -1;
    }
    refreshKeyMapDisplay(map);
}

void writeKeyMap(const NoteKeyMap& map, IniDocument& settingsIni)
{
    // Unmapped keys are written too, as -1, so that they replace a note stored earlier. Only the
    // document changes here; saving it is up to the caller.
    for (int i = 0; i < kKeyCodeCount; ++i)
        settingsIni.setInteger("keyboardMappings", std::to_string(i),
                               map.entries[static_cast<size_t>(i)]);
}

// Picks one entry of a comma-separated list and strips its variant: "us,de(nodeadkeys),fr" with
// group 1 gives "de".
std::string layoutCodeForGroup(std::string_view layouts, int group)
{
    std::string_view chosen;
    size_t start = 0;
    for (int g = 0;; ++g) {
        const size_t end = layouts.find(',', start);
        const std::string_view item = layouts.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // The first item is taken at once as the fallback, so a negative group or one past the end
        // of the list yields it.
        if (g == 0 || g == group)
            chosen = item;
        if (g == group || end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const size_t bracket = chosen.find_first_of("(:");
    if (bracket != std::string_view::npos)
        chosen = chosen.substr(0, bracket);
    // Trimming comes after the cut, so the space left in "de (x)" goes too.
    while (!chosen.empty() && chosen.front() == ' ')
        chosen.remove_prefix(1);
    while (!chosen.empty() && chosen.back() == ' ')
        chosen.remove_suffix(1);
    return std::string(chosen);
}

// The match is exact and in lower case; an empty or unlisted code gets "QWERTY".
const char* presetForLayout(std::string_view code)
{
    if (code == "fr" || code == "be")
        return "AZERTY";
    if (code == "de" || code == "at" || code == "ch")
        return "QWERTZ";
    if (code == "es")
        return "QWERTY-Spain";
    if (code == "ca")
        return "QWERTY-Canada";
    return "QWERTY";
}

} // namespace quorvel
