#include "exchange/gm_names.h"

#include <cctype>
#include <string>
#include <utility>
#include <vector>

namespace quorvel {
namespace {

const char* const kPrograms[128] = {
    "Acoustic Grand Piano",
    "Bright Acoustic Piano",
    "Electric Grand Piano",
    "Honky-tonk Piano",
    "Electric Piano 1",
    "Electric Piano 2",
    "Harpsichord",
    "Clavi",
    "Celesta",
    "Glockenspiel",
    "Music Box",
    "Vibraphone",
    "Marimba",
    "Xylophone",
    "Tubular Bells",
    "Dulcimer",
    "Drawbar Organ",
    "Percussive Organ",
    "Rock Organ",
    "Church Organ",
    "Reed Organ",
    "Accordion",
    "Harmonica",
    "Tango Accordion",
    "Acoustic Guitar (nylon)",
    "Acoustic Guitar (steel)",
    "Electric Guitar (jazz)",
    "Electric Guitar (clean)",
    "Electric Guitar (muted)",
    "Overdriven Guitar",
    "Distortion Guitar",
    "Guitar harmonics",
    "Acoustic Bass",
    "Electric Bass (finger)",
    "Electric Bass (pick)",
    "Fretless Bass",
    "Slap Bass 1",
    "Slap Bass 2",
    "Synth Bass 1",
    "Synth Bass 2",
    "Violin",
    "Viola",
    "Cello",
    "Contrabass",
    "Tremolo Strings",
    "Pizzicato Strings",
    "Orchestral Harp",
    "Timpani",
    "String Ensemble 1",
    "String Ensemble 2",
    "SynthStrings 1",
    "SynthStrings 2",
    "Choir Aahs",
    "Voice Oohs",
    "Synth Voice",
    "Orchestra Hit",
    "Trumpet",
    "Trombone",
    "Tuba",
    "Muted Trumpet",
    "French Horn",
    "Brass Section",
    "SynthBrass 1",
    "SynthBrass 2",
    "Soprano Sax",
    "Alto Sax",
    "Tenor Sax",
    "Baritone Sax",
    "Oboe",
    "English Horn",
    "Bassoon",
    "Clarinet",
    "Piccolo",
    "Flute",
    "Recorder",
    "Pan Flute",
    "Blown Bottle",
    "Shakuhachi",
    "Whistle",
    "Ocarina",
    "Lead 1 (square)",
    "Lead 2 (sawtooth)",
    "Lead 3 (calliope)",
    "Lead 4 (chiff)",
    "Lead 5 (charang)",
    "Lead 6 (voice)",
    "Lead 7 (fifths)",
    "Lead 8 (bass + lead)",
    "Pad 1 (new age)",
    "Pad 2 (warm)",
    "Pad 3 (polysynth)",
    "Pad 4 (choir)",
    "Pad 5 (bowed)",
    "Pad 6 (metallic)",
    "Pad 7 (halo)",
    "Pad 8 (sweep)",
    "FX 1 (rain)",
    "FX 2 (soundtrack)",
    "FX 3 (crystal)",
    "FX 4 (atmosphere)",
    "FX 5 (brightness)",
    "FX 6 (goblins)",
    "FX 7 (echoes)",
    "FX 8 (sci-fi)",
    "Sitar",
    "Banjo",
    "Shamisen",
    "Koto",
    "Kalimba",
    "Bag pipe",
    "Fiddle",
    "Shanai",
    "Tinkle Bell",
    "Agogo",
    "Steel Drums",
    "Woodblock",
    "Taiko Drum",
    "Melodic Tom",
    "Synth Drum",
    "Reverse Cymbal",
    "Guitar Fret Noise",
    "Breath Noise",
    "Seashore",
    "Bird Tweet",
    "Telephone Ring",
    "Helicopter",
    "Applause",
    "Gunshot",
};

// Notes 23..87.
const char* const kDrums[65] = {
    "MC-500 Beep 2",
    "Concert Snare Drum",
    "Snare Roll",
    "Finger Snap 2",
    "High Q",
    "Slap",
    "Scratch Push",
    "Scratch Pull",
    "Sticks",
    "Square Click",
    "Metronome Click",
    "Metronome Bell",
    "Acoustic Bass Drum",
    "Bass Drum 1",
    "Side Stick",
    "Acoustic Snare",
    "Hand Clap",
    "Electric Snare",
    "Low Floor Tom",
    "Closed Hi Hat",
    "High Floor Tom",
    "Pedal Hi-Hat",
    "Low Tom",
    "Open Hi-Hat",
    "Low-Mid Tom",
    "Hi-Mid Tom",
    "Crash Cymbal 1",
    "High Tom",
    "Ride Cymbal 1",
    "Chinese Cymbal",
    "Ride Bell",
    "Tambourine",
    "Splash Cymbal",
    "Cowbell",
    "Crash Cymbal 2",
    "Vibraslap",
    "Ride Cymbal 2",
    "Hi Bongo",
    "Low Bongo",
    "Mute Hi Conga",
    "Open Hi Conga",
    "Low Conga",
    "High Timbale",
    "Low Timbale",
    "High Agogo",
    "Low Agogo",
    "Cabasa",
    "Maracas",
    "Short Whistle",
    "Long Whistle",
    "Short Guiro",
    "Long Guiro",
    "Claves",
    "Hi Wood Block",
    "Low Wood Block",
    "Mute Cuica",
    "Open Cuica",
    "Mute Triangle",
    "Open Triangle",
    "Shaker",
    "Jingle Bell",
    "Bell Tree",
    "Castanets",
    "Mute Surdo",
    "Open Surdo",
};

const char* const kXgDrums[12] = {
    "Other percussion", "Seq Click",  "Brush Tap",
    "Brush Swirl",      "Brush Slap", "Brush Swirl W/Attack",
    "Snare Roll",       "Castanet",   "Soft Snare",
    "Sticks",           "Soft Kick",  "Open Rim Shot",
};

// --- Matching by words ------------------------------------------------------------------------
// Names are compared word by word: "Finger Bass" is "Electric Bass (finger)", not the first
// program that happens to contain the letters "bass". Words are lower-case runs of letters or of
// digits; a plural "s" is dropped, "high" reads as "hi", and in drum names a "kick" is a bass drum
// and a "hihat" a hi hat.

using Words = std::vector<std::string>;

Words wordsOf(const char* text, bool drumWords)
{
    Words words;
    std::string word;
    auto flush = [&] {
        if (word.empty())
            return;
        if (word.size() > 3 && word.back() == 's' && word[word.size() - 2] != 's')
            word.pop_back();
        if (word == "high")
            word = "hi";
        if (drumWords && word == "kick") {
            words.insert(words.end(), {"bass", "drum"});
        } else if (drumWords && word == "hihat") {
            words.insert(words.end(), {"hi", "hat"});
        } else {
            words.push_back(word);
        }
        word.clear();
    };
    for (; text && *text; ++text) {
        const auto c = static_cast<unsigned char>(*text);
        const bool digit = std::isdigit(c) != 0;
        if (!std::isalnum(c)) {
            flush();
            continue;
        }
        if (!word.empty() && (std::isdigit(static_cast<unsigned char>(word.back())) != 0) != digit)
            flush();
        word += static_cast<char>(std::tolower(c));
    }
    flush();
    return words;
}

bool isNumber(const std::string& word)
{
    return !word.empty() && std::isdigit(static_cast<unsigned char>(word[0]));
}

// Equal words, or a word that begins another of at least three letters ("clavi" and "clavinet",
// "sax" and "saxophone"). Numbers only equal numbers.
bool sameWord(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    if (isNumber(a) || isNumber(b))
        return false;
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    return shorter.size() >= 3 && longer.compare(0, shorter.size(), shorter) == 0;
}

bool holds(const Words& words, const std::string& word)
{
    for (const std::string& w : words)
        if (sameWord(w, word))
            return true;
    return false;
}

bool holdsExactly(const Words& words, const std::string& word)
{
    for (const std::string& w : words)
        if (w == word)
            return true;
    return false;
}

// The General MIDI families of eight programs and the words that name them: "Bass" alone is a
// bass, "Strings" an ensemble.
const char* const kFamilyWords[16] = {
    "piano keyboard key rhodes",             // 0-7 piano
    "mallet glock vibe bell",                // 8-15 chromatic percussion
    "organ",                                 // 16-23
    "guitar gtr",                            // 24-31
    "bass",                                  // 32-39
    "violin viola cello contrabass",         // 40-47 strings
    "ensemble string choir voice orchestra", // 48-55
    "brass horn trumpet trombone tuba",      // 56-63
    "sax reed oboe clarinet bassoon",        // 64-71
    "flute pipe recorder whistle",           // 72-79
    "lead",                                  // 80-87
    "pad",                                   // 88-95
    "fx atmosphere",                         // 96-103
    "ethnic",                                // 104-111
    "percussive",                            // 112-119
    "sfx",                                   // 120-127
};

bool familyNamed(const Words& words, int family)
{
    for (const std::string& word : wordsOf(kFamilyWords[family], false))
        if (holds(words, word))
            return true;
    return false;
}

// How well a candidate's name fits the instrument's words: each of its words found counts 100
// (60 when only the beginning matches, so "Harp" is the harp and not the harpsichord), each of
// its other words (numbers aside) costs 10. Nothing found scores 0.
int wordScore(const Words& instrument, const Words& candidate)
{
    int found = 0, score = 0;
    for (const std::string& word : candidate) {
        if (holdsExactly(instrument, word)) {
            ++found;
            score += 100;
        } else if (holds(instrument, word)) {
            ++found;
            score += 60;
        } else if (!isNumber(word)) {
            score -= 10;
        }
    }
    return found ? score : 0;
}

// The best program and its score: words first; a family named by the instrument adds 50, and a
// bare family name ("Piano", "Organ") goes to the family's first, most typical program.
std::pair<int, int> bestProgram(const char* name)
{
    const Words words = wordsOf(name, false);
    int best = -1, bestScore = 0;
    for (int p = 0; p < 128; ++p) {
        int score = wordScore(words, wordsOf(kPrograms[p], false));
        if (familyNamed(words, p / 8))
            score += 50 + (p % 8 == 0 ? 15 : 0);
        if (score > bestScore) {
            best = p;
            bestScore = score;
        }
    }
    return {best, bestScore};
}

// The drum entries of the export: notes 23..84. The General MIDI notes from 35 are tried first,
// so a tie goes to them rather than to the extra notes below ("Snare" is the acoustic snare, not
// the snare roll of note 25).
std::pair<int, int> bestDrum(const char* name)
{
    const Words words = wordsOf(name, true);
    int best = -1, bestScore = 0;
    for (int i = 0; i < 62; ++i) {
        const int entry = (i + 12) % 62;
        const int score = wordScore(words, wordsOf(kDrums[entry], true));
        if (score > bestScore) {
            best = entry;
            bestScore = score;
        }
    }
    return {best, bestScore};
}

} // namespace

const char* gmProgramName(int program)
{
    return program >= 0 && program < 128 ? kPrograms[program] : nullptr;
}

const char* gmDrumName(int note, bool xg)
{
    if (note < 23 || note > 87)
        return nullptr;
    if (xg && note <= 34)
        return kXgDrums[note - 23];
    return kDrums[note - 23];
}

int gmProgramMatching(const char* name)
{
    return bestProgram(name).first;
}

int gmDrumEntryMatching(const char* name)
{
    return bestDrum(name).first;
}

int gmDrumEntryIfDrum(const char* name)
{
    const auto [entry, drumScore] = bestDrum(name);
    return drumScore > bestProgram(name).second ? entry : -1;
}

} // namespace quorvel
