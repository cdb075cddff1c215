/*
 * Builds the texts an effect popup shows for a letter and value, including what they mean at the
 * cursor's place in the song. effectSurroundings() first walks up the channel to gather the nearby
 * notes and the instrument in force; effectPopupText() then picks the letter's row from a fixed
 * table and appends a part worked out from the value, those surroundings or both. The two are
 * separate, so one set of surroundings can serve many values while a slider moves, as long as the
 * cursor and the song stay the same.
 */
#include "editors/pattern/effect_texts.h"

#include "engine/effects.h"
#include "engine/fm_engine.h"
#include "engine/song.h"
#include "gui/note_name.h"

#include <algorithm>
#include <cstring>

namespace quorvel {

namespace {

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
    // 128 to 191 reads as slow and 192 up as quick; on the falling side 64 to 126 is slow and 0 to
    // 63 quick.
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
    // One value carries two settings: 0 to 40 is the reverberation itself, and 41 to 80 stands for
    // room sizes 1 to 40. Anything above 80 reads as size 40.
    if (v > 40)
        return "Room size : " + std::to_string(std::clamp(v - 40, 1, 40));
    return "Room reverberation : " + std::to_string(v);
}

std::string arpeggioText(int v, int base)
{
    // The low nibble is listed before the high one: 71 is 4 x 16 + 7, so the lines are the base,
    // +7 and +4. A negative base means no note was found, and the offsets are shown without names.
    const int hi = v / 16;
    const int lo = v % 16;
    std::string s = "\xE2\x80\xA2 ";
    if (base < 0) {
        s += "Base note\n\xE2\x80\xA2 note+" + std::to_string(lo) + "\n\xE2\x80\xA2 note+" +
             std::to_string(hi);
        return s;
    }
    s += std::string(noteName(base)) + " (base)\n\xE2\x80\xA2 ";
    // The named note stops at 127, but the bracketed offset stays as entered: base 120 with 15
    // names note 127 and still shows 15.
    s += std::string(noteName(std::min(127, base + lo))) + " (" + std::to_string(lo) +
         ")\n\xE2\x80\xA2 ";
    s += std::string(noteName(std::min(127, base + hi))) + " (" + std::to_string(hi) + ") ";
    return s;
}

std::string instrumentControlText(const EffectSurroundings& around)
{
    const int t = around.controlTarget;
    std::string s = around.instrumentName;
    // The target packs the control in its low five bits and the operator, counted from 1, above
    // them. 69 is 2 x 32 + 5, so it names control 5 of operator 2; targets up to 31 are global.
    if (t > 31)
        return s + "\nSet Operator " + std::to_string((t / 32) % 8) + " : " +
               operatorControlName(t % 32);
    return s + "\nSet Global " + globalControlName(t % 32);
}

// What the popup says of each effect, keyed by its letter: the description (followed by what
// the value and the song around the cursor make of it), the words under the slider, the slider's
// label and whether the value scale picture shows.
enum class Detail { None, Arpeggio, SlideNotes, InstrumentControl, VolumeSlide, PanSlide, Reverb };

struct EffectWording {
    char letter;
    const char* description;
    Detail detail;
    const char* scale;
    const char* label;
    bool picture;
};

// Rows with a Detail end in an open phrase or a line break, because effectPopupText() appends
// straight after it. Y must stay last, since that row also serves letters that match none.
constexpr EffectWording kWordings[] = {
    {'A', "Play a fast triplet arpeggio :\n", Detail::Arpeggio, "", "Arpeggio notes", false},
    {'B', "Jump to another pattern", Detail::None, "", "Pattern number", false},
    {'C', "Jump to another row", Detail::None, "", "Row number", false},
    {'D', "Play the note with precise timing (1/8ths of a row)", Detail::None,
     "No delay\tMax delay", "", true},
    {'E', "Pitch slide up", Detail::None, kSlowFast, "Speed", true},
    {'F', "Pitch slide down", Detail::None, kSlowFast, "Speed", true},
    {'G', "Pitch slide between ", Detail::SlideNotes, kSlowFast, "Speed", true},
    {'H', "Add vibrato", Detail::None, "", "Speed", false},
    {'I', "Set the pitch bend wheel (-2/+2 semitones range)", Detail::None, "-2\t0\t+2", "", true},
    {'J', "Add tremolo", Detail::None, "", "Speed", false},
    {'K', "Current instrument : ", Detail::InstrumentControl, "", "Value", true},
    {'M', "Set the channel volume", Detail::None, kQuietLoud, "Volume", true},
    {'N', "Smooth channel volume slide :\n", Detail::VolumeSlide, kDecreaseIncrease, "", true},
    {'P', "Smooth panning slide :\n", Detail::PanSlide, "To left\tNo change\tTo right",
     "Speed/direction", true},
    {'Q', "Quickly repeat the note on the same row", Detail::None, "", "Times per row", true},
    {'R', "Set the channel's reverb amount", Detail::None, "No reverb\tMax reverb", "Amount", true},
    {'S', "Set reverb parameters :\n", Detail::Reverb, "", "Value", true},
    {'T', "Set the tempo (BPM)", Detail::None, kSlowFast, "Tempo", true},
    {'V', "Set the global volume", Detail::None, kQuietLoud, "Volume", true},
    {'W', "Smooth global volume slide :\n", Detail::VolumeSlide, kDecreaseIncrease, "", true},
    {'X', "Set channel panning", Detail::None, "Left\tCenter\tRight", "Pan", true},
    {'Y', "Place a marker that will trigger a callback function", Detail::None, "", "Marker ID",
     false},
};
// This compares counts, so adding an effect to the engine's table stops the build until a row is
// added here; the letters themselves have to be matched by hand.
static_assert(sizeof(kWordings) / sizeof(kWordings[0]) == kEffectCount,
              "every effect of the engine's table has its wording");

} // namespace

const char* globalControlName(int index)
{
    // The remainder of a target can reach 31, so an index beyond the names gives an empty text
    // instead of reading past the table.
    return index >= 0 && index < kInstrumentControlCount ? kInstrumentControlNames[index] : "";
}

const char* operatorControlName(int index)
{
    return index >= 0 && index < kOperatorControlCount ? kOperatorControlNames[index] : "";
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
        // A cursor row past the pattern's end starts at its last row, and earlier patterns are
        // read from their last row up.
        for (int r = p == int(pattern) ? std::min(row, rows - 1) : rows - 1; r >= 0; --r) {
            const PatternCell& c =
                engine.patternData[size_t(p)][size_t(r) * kChannelCount + size_t(channel)];
            // Values from kNoteOff up are not pitches and are skipped. The first note met is where
            // a slide ends and the next one up is where it starts: with 48 in row 0 and 52 in row
            // 4, a cursor on row 6 gives slideTo 52 and slideFrom 48.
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
    // Copied before slideTo may be reset below, so an arpeggio still has its base when the channel
    // holds a single note.
    around.baseNote = around.slideTo;
    if (around.slideFrom < 0)
        around.slideTo = -1; // a glissando names both notes or neither
    if (instrument < 0 && engine.instrumentCount == 0)
        return around;
    // A missing or out-of-range number falls back to the first instrument. The size test below is
    // still needed: a cell can name an instrument while the list is empty.
    if (instrument < 0 || instrument >= engine.instrumentCount)
        instrument = 0;
    if (size_t(instrument) < engine.instruments.size()) {
        const Instrument& ins = engine.instruments[size_t(instrument)];
        // The length is bounded by the array, so a name that fills it without a terminating zero
        // is not read past its end.
        around.instrumentName.assign(ins.name, strnlen(ins.name, sizeof(ins.name)));
        around.controlTarget = ins.controlTarget;
    }
    return around;
}

EffectPopupText effectPopupText(char letter, int v, const EffectSurroundings& around)
{
    const EffectWording* w = &kWordings[kEffectCount - 1]; // a letter of no effect reads as Y
    for (const EffectWording& candidate : kWordings)
        if (candidate.letter == letter)
            w = &candidate;
    EffectPopupText t;
    t.description = w->description;
    t.scale = w->scale;
    t.label = w->label;
    t.pictureShown = w->picture;
    switch (w->detail) {
    case Detail::Arpeggio:
        t.description += arpeggioText(v, around.baseNote);
        break;
    case Detail::SlideNotes:
        // The earlier note is named first, so the text follows the direction of the slide.
        t.description += around.slideFrom >= 0 && around.slideTo >= 0
                             ? std::string(noteName(around.slideFrom)) + " and " +
                                   std::string(noteName(around.slideTo))
                             : std::string("two notes");
        break;
    case Detail::InstrumentControl:
        t.description += instrumentControlText(around);
        break;
    case Detail::VolumeSlide:
        t.description += slideText(v);
        break;
    case Detail::PanSlide:
        t.description += panSlideText(v);
        break;
    case Detail::Reverb:
        t.description += reverbText(v);
        break;
    case Detail::None:
        break;
    }
    // Looked up by the chosen row's letter, not the one passed in, so a letter that fell back to Y
    // also gets Y's slider range.
    const EffectInfo* info = effectInfo(uint8_t(w->letter));
    t.twoSliders = info && info->twoValues;
    t.maximum = info ? info->maximum : 255;
    return t;
}

} // namespace quorvel
