// A patch rendered the way the library is measured: one note at a MIDI velocity, mapped to a cell
// volume as the General MIDI import maps it, held two seconds and released for two more. Shared by
// the measuring tool and the resource tests, so both hear the same thing.
#pragma once

#include "patch_text.h"
#include "sound_measures.h"

namespace quorvel::tools {

inline constexpr float kMeasureHoldSeconds = 2.0f;
inline constexpr float kMeasureTailSeconds = 2.0f;

// The note a patch is measured at: a drum-note entry at 60, as an imported song plays it; others
// at the middle of the patch's test notes.
int measureNote(const Patch& patch, bool percussion);

Sound renderAtVelocity(const Patch& patch, int note, int velocity);

// The notes every melodic program is compared at across the keyboard, and the bounds of a pass:
// brightness within a factor of 1.5 of the reference's, the same envelope class, balance in the
// mix within 3 dB and at least 12 dB between velocity 127 and 32.
inline constexpr int kKeyboardNotes[] = {36, 48, 60, 72};
inline constexpr int kKeyboardNoteCount = 4;
inline constexpr float kBrightnessFactor = 1.5f;
inline constexpr float kBalanceToleranceDb = 3;
inline constexpr float kVelocityRangeDb = 12;

// The General MIDI reference's figures for one program or drum note of gmlist.ini, measured with
// fluidsynth and Debian's FluidR3 soundfont by quorvel_measure_library --table; the programs
// also at each of kKeyboardNotes.
struct ReferenceFigures {
    bool percussion = false;
    int number = 0;
    std::string path;
    float centroidHz = 0, attackSeconds = 0, releaseSeconds = 0, balanceDb = 0, v64Db = 0,
          v32Db = 0, onsetDb = 0, level05Db = 0, level15Db = 0;
    struct AtNote {
        float centroidHz = 0, balanceDb = 0, onsetDb = 0, level15Db = 0;
        EnvelopeClass envelope = EnvelopeClass::Held;
    };
    bool hasNotes = false;
    AtNote notes[kKeyboardNoteCount];
};

// The rows of a reference table; lines it cannot read are left out.
std::vector<ReferenceFigures> readReferenceFigures(const std::string& text);

} // namespace quorvel::tools
