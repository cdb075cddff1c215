// The "Streamed audio export" popup: its choices with their rules as a plain record, and the
// popup's widgets built from the record and read back into it.
#pragma once

#include "exchange/audio_export.h"

#include <string>

namespace quorvel {

class Button;
class CheckBox;
class Popup;
class Slider;
struct PopupEvent;

// Bit depth index 0..4 as the sliders show it: "8 bit" .. "32 bit", "Float".
const char* bitDepthText(int index);
// The MP3 slider follows the CBR / VBR choice.
const char* mp3SliderLabel(bool cbr);
int mp3SliderMax(bool cbr);
std::string mp3ValueText(bool cbr, int value);
// FLAC has no float samples: its bit depth slider stops at 32 bit.
inline constexpr int kFlacDepthMax = 3;
inline constexpr int kWaveDepthMax = 4;

// Everything the popup lets the user choose; it lives for the run, so a second showing starts
// from the first one's choices.
struct AudioExportForm {
    int lastPattern = 0; // both pattern sliders run 0..lastPattern
    int fromPattern = 0;
    int toPattern = 0;
    int loopCount = 0;
    int format = kExportWave;
    int waveDepth = 1;
    int flacDepth = 1;
    int flacLevel = 0;
    bool mp3Cbr = false;
    int mp3Quality = 0;  // VBR 0 (best) .. 9
    int mp3Bitrate = 10; // CBR index into kMp3Bitrates (128 kbit/s)
    bool multiTrack = false;
    bool shown = false;

    // The song's pattern count at the start of a showing. A range that reached the last pattern
    // keeps reaching it, so after opening a longer song the whole of it is exported.
    void startShowing(int patternCount);

    // The two pattern sliders never cross: moving one past the other pushes it along.
    void setFromPattern(int pattern);
    void setToPattern(int pattern);
    void setLoopCount(int count);
    // The value each depth, level or MP3 slider holds (clamped); moving one also chooses its
    // format.
    void setWaveDepth(int index);
    void setFlacDepth(int index);
    void setFlacLevel(int level);
    void setMp3Value(int value);
    void setMp3Cbr(bool cbr);

    int mp3Value() const { return mp3Cbr ? mp3Bitrate : mp3Quality; }
    // What "Export" hands to the export: format, bit depth, encoder setting, range and loops.
    ExportSettings settings() const;
};

// The popup's widgets, by what they choose.
struct AudioExportWidgets {
    Slider& fromPattern;
    Slider& toPattern;
    Slider& loops;
    Slider& waveDepth;
    Slider& flacDepth;
    Slider& flacLevel;
    Slider& mp3Value;
    CheckBox& wave;
    CheckBox& flac;
    CheckBox& mp3;
    CheckBox& vbr;
    CheckBox& cbr;
    CheckBox& multiTrack;
    Button& exportButton;
    Button& cancel;
};

// The "Streamed audio export" popup bound to a form.
namespace audio_export_popup {
AudioExportWidgets build(Popup& popup, const AudioExportForm& form);
// Sets every widget from the form (after the popup's own memory was restored).
void show(AudioExportWidgets& widgets, const AudioExportForm& form);
// A check-box or slider event of the popup into the form; the widgets then show the form's rules.
void apply(AudioExportWidgets& widgets, const PopupEvent& event, AudioExportForm& form);
} // namespace audio_export_popup

} // namespace quorvel
