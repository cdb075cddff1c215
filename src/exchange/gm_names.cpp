#include "exchange/gm_names.h"

#include <cctype>
#include <string>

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

std::string squeezed(const char* text)
{
    std::string out;
    for (; text && *text; ++text)
        if (std::isalnum(static_cast<unsigned char>(*text)))
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(*text)));
    return out;
}

int bestMatch(const char* name, const char* const* names, int count)
{
    const std::string text = squeezed(name);
    if (text.empty())
        return -1;
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < count; ++i) {
        const std::string candidate = squeezed(names[i]);
        // Exact equality first, else the longest name found inside the instrument's name, else
        // the longest instrument name found inside a program name (a library "Piano" finds
        // "Acoustic Grand Piano").
        if (candidate == text)
            return i;
        size_t length = 0;
        if (text.find(candidate) != std::string::npos)
            length = candidate.size() * 2;
        else if (text.size() >= 4 && candidate.find(text) != std::string::npos)
            length = text.size();
        if (length > bestLength) {
            bestLength = length;
            best = i;
        }
    }
    return best;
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
    return bestMatch(name, kPrograms, 128);
}

int gmDrumEntryMatching(const char* name)
{
    // The export's drum entries cover notes 23..84.
    return bestMatch(name, kDrums, 62);
}

} // namespace quorvel
