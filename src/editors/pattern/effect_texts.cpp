#include "editors/pattern/effect_texts.h"

#include "engine/fm_engine.h"
#include "engine/song.h"
#include "gui/note_name.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

const char* const kEffectListItems[kEffectListSize] = {
    "A - Arpeggio",
    "B - Pattern jump",
    "C - Row jump",
    "D - Delay",
    "E - Portamento up",
    "F - Portamento down",
    "G - Glissando",
    "H - Vibrato",
    "I - Pitch bend",
    "J - Tremolo",
    "K - Instrument control",
    "M - Channel volume",
    "N - Channel volume slide",
    "P - Panning slide",
    "Q - Retrigger note",
    "R - Channel reverb",
    "S - Global reverb params",
    "T - Tempo",
    "V - Global volume",
    "W - Global volume slide",
    "X - Channel panning",
    "Y - Sync marker",
};

namespace {

constexpr const char* kGlobalControls[8] = {"Volume",       "Transpose", "Tuning",
                                            "LFO Speed",    "LFO Delay", "LFO Attack",
                                            "LFO Waveform", "LFO Offset"};
constexpr const char* kOperatorControls[17] = {
    "Volume",      "Muted",       "Waveform",          "Multiplier", "Frequency", "Quartertones",
    "Fine tuning", "Env Delay",   "Env Initial Level", "Env Attack", "Env Hold",  "Env Decay",
    "Env Sustain", "Env Release", "Env Loop",          "LFO FM",     "LFO AM"};

// The words under the value scale, apart at tabs: the first under its low end, the last under
// its high end, a third under its middle.
constexpr const char* kSlowFast = "Slow\tFast";
constexpr const char* kQuietLoud = "Quiet\tLoud";
constexpr const char* kDecreaseIncrease = "Decrease\tNo change\tIncrease";

// The volume slides of N and W: 127 holds, above rises, below falls, faster away from 127.
std::string slideText(int v)
{
    if (v == 127)
        return "No change";
    if (v > 127)
        return std::string("Increase ") + (v < 192 ? "slowly" : "quickly");
    return std::string("Decrease ") + (v < 64 ? "quickly" : "slowly");
}

std::string panSlideText(int v)
{
    if (v == 127)
        return "No change";
    if (v > 127)
        return std::string("To right, ") + (v < 192 ? "slow" : "fast");
    return std::string("To left, ") + (v < 64 ? "fast" : "slow");
}

std::string reverbText(int v)
{
    if (v > 40)
        return "Room size : " + std::to_string(std::clamp(v - 40, 1, 40));
    return "Room reverberation : " + std::to_string(v);
}

std::string arpeggioText(int v, int base)
{
    const int hi = v / 16;
    const int lo = v % 16;
    std::string s = "Play a fast triplet arpeggio :\n\xE2\x80\xA2 ";
    if (base < 0) {
        s += "Base note\n\xE2\x80\xA2 note+" + std::to_string(lo) + "\n\xE2\x80\xA2 note+" +
             std::to_string(hi);
        return s;
    }
    s += std::string(noteName(base)) + " (base)\n\xE2\x80\xA2 ";
    s += std::string(noteName(std::min(127, base + lo))) + " (" + std::to_string(lo) +
         ")\n\xE2\x80\xA2 ";
    s += std::string(noteName(std::min(127, base + hi))) + " (" + std::to_string(hi) + ") ";
    return s;
}

std::string instrumentControlText(const EffectSurroundings& around)
{
    const int t = around.controlTarget;
    std::string s = "Current instrument : " + around.instrumentName;
    if (t > 31)
        return s + "\nSet Operator " + std::to_string((t / 32) % 8) + " : " +
               operatorControlName(t % 32);
    return s + "\nSet Global " + globalControlName(t % 32);
}

} // namespace

const char* globalControlName(int index)
{
    return index >= 0 && index < 8 ? kGlobalControls[index] : "";
}

const char* operatorControlName(int index)
{
    return index >= 0 && index < 17 ? kOperatorControls[index] : "";
}

EffectSurroundings effectSurroundings(const FmEngine& engine, uint32_t pattern, int row,
                                      int channel)
{
    EffectSurroundings around;
    if (channel < 0 || channel >= kChannelCount || pattern >= engine.patternCount)
        return around;
    int instrument = -1;
    // Walks up from the cursor row, through the rows of earlier patterns, collecting the two
    // nearest notes and the nearest instrument number.
    for (int p = int(pattern); p >= 0 && (around.slideFrom < 0 || instrument < 0); --p) {
        const int rows = int(engine.patternRows[size_t(p)]);
        for (int r = p == int(pattern) ? std::min(row, rows - 1) : rows - 1; r >= 0; --r) {
            const PatternCell& c =
                engine.patternData[size_t(p)][size_t(r) * kChannelCount + size_t(channel)];
            if (c.note < kNoteOff) {
                if (around.slideTo < 0)
                    around.slideTo = c.note;
                else if (around.slideFrom < 0)
                    around.slideFrom = c.note;
            }
            if (instrument < 0 && c.instrument != kEmpty)
                instrument = c.instrument;
            if (around.slideFrom >= 0 && instrument >= 0)
                break;
        }
    }
    around.baseNote = around.slideTo;
    if (around.slideFrom < 0)
        around.slideTo = -1; // a glissando names both notes or neither
    if (instrument < 0 && engine.instrumentCount == 0)
        return around;
    if (instrument < 0 || instrument >= engine.instrumentCount)
        instrument = 0;
    if (size_t(instrument) < engine.instruments.size()) {
        const Instrument& ins = engine.instruments[size_t(instrument)];
        around.instrumentName.assign(ins.name, strnlen(ins.name, sizeof(ins.name)));
        around.controlTarget = ins.controlTarget;
    }
    return around;
}

EffectPopupText effectPopupText(char letter, int v, const EffectSurroundings& around)
{
    EffectPopupText t;
    t.pictureShown = true;
    switch (letter) {
    case 'A':
        t.description = arpeggioText(v, around.baseNote);
        t.label = "Arpeggio notes";
        t.pictureShown = false;
        break;
    case 'B':
        t.description = "Jump to another pattern";
        t.label = "Pattern number";
        t.pictureShown = false;
        break;
    case 'C':
        t.description = "Jump to another row";
        t.label = "Row number";
        t.pictureShown = false;
        break;
    case 'D':
        t.description = "Play the note with precise timing (1/8ths of a row)";
        t.scale = "No delay\tMax delay";
        break;
    case 'E':
    case 'F':
        t.description = letter == 'E' ? "Pitch slide up" : "Pitch slide down";
        t.scale = kSlowFast;
        t.label = "Speed";
        break;
    case 'G':
        t.description = around.slideFrom >= 0 && around.slideTo >= 0
                            ? "Pitch slide between " + std::string(noteName(around.slideFrom)) +
                                  " and " + std::string(noteName(around.slideTo))
                            : "Pitch slide between two notes";
        t.scale = kSlowFast;
        t.label = "Speed";
        break;
    case 'H':
    case 'J':
        t.description = letter == 'H' ? "Add vibrato" : "Add tremolo";
        t.label = "Speed";
        t.twoSliders = true;
        t.maximum = 15;
        t.pictureShown = false;
        break;
    case 'I':
        t.description = "Set the pitch bend wheel (-2/+2 semitones range)";
        t.scale = "-2\t0\t+2";
        break;
    case 'K':
        t.description = instrumentControlText(around);
        t.label = "Value";
        break;
    case 'M':
        t.description = "Set the channel volume";
        t.scale = kQuietLoud;
        t.label = "Volume";
        break;
    case 'N':
        t.description = "Smooth channel volume slide :\n" + slideText(v);
        t.scale = kDecreaseIncrease;
        break;
    case 'P':
        t.description = "Smooth panning slide :\n" + panSlideText(v);
        t.scale = "To left\tNo change\tTo right";
        t.label = "Speed/direction";
        break;
    case 'Q':
        t.description = "Quickly repeat the note on the same row";
        t.label = "Times per row";
        t.maximum = 8;
        break;
    case 'R':
        t.description = "Set the channel's reverb amount";
        t.scale = "No reverb\tMax reverb";
        t.label = "Amount";
        break;
    case 'S':
        t.description = "Set reverb parameters :\n" + reverbText(v);
        t.label = "Value";
        break;
    case 'T':
        t.description = "Set the tempo (BPM)";
        t.scale = kSlowFast;
        t.label = "Tempo";
        break;
    case 'V':
        t.description = "Set the global volume";
        t.scale = kQuietLoud;
        t.label = "Volume";
        break;
    case 'W':
        t.description = "Smooth global volume slide :\n" + slideText(v);
        t.scale = kDecreaseIncrease;
        break;
    case 'X':
        t.description = "Set channel panning";
        t.scale = "Left\tCenter\tRight";
        t.label = "Pan";
        break;
    default: // 'Y'
        t.description = "Place a marker that will trigger a callback function";
        t.label = "Marker ID";
        t.pictureShown = false;
        break;
    }
    return t;
}

} // namespace quorvel
