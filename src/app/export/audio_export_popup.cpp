/*
 * Keeps the choices of the audio export popup consistent and mirrors them in its widgets. The form
 * is the single source of truth: build creates the widgets, show copies the form into them, and
 * apply passes a widget's event to the form and then shows the whole form again. The form's
 * setters limit their values and carry linked choices along, such as the format that belongs to a
 * moved slider. settings() finally turns the form into the values an export takes.
 */
#include "app/export/audio_export_popup.h"

#include "exchange/audio_writers.h"
#include "gui/popup.h"

#include <algorithm>

namespace quorvel {
namespace {

// Highest slider positions, not amounts. The CBR one is an index, so kMp3Bitrates needs entries 0
// to 15.
constexpr int kMp3VbrMax = 9;
constexpr int kMp3CbrMax = 15;
constexpr int kFlacLevelMax = 8;
constexpr int kLoopMax = 10;

} // namespace

// Wave and FLAC share these names, so an index means the same depth for both. An index outside the
// list takes the nearest end: 7 gives "Float", -1 gives "8 bit".
const char* bitDepthText(int index)
{
    static constexpr const char* kTexts[5] = {"8 bit", "16 bit", "24 bit", "32 bit", "Float"};
    return kTexts[std::clamp(index, 0, 4)];
}

const char* mp3SliderLabel(bool cbr)
{
    return cbr ? "Bitrate (Kbps)" : "Quality (0=best, 9=worst)";
}

int mp3SliderMax(bool cbr)
{
    return cbr ? kMp3CbrMax : kMp3VbrMax;
}

// In CBR mode the value is a position in the bitrate table and its entry is shown; in VBR mode the
// quality number is shown as it is.
std::string mp3ValueText(bool cbr, int value)
{
    if (cbr)
        return std::to_string(kMp3Bitrates[std::clamp(value, 0, kMp3CbrMax)]);
    return std::to_string(std::clamp(value, 0, kMp3VbrMax));
}

// --- The form's rules -----------------------------------------------------------------------

void AudioExportForm::startShowing(int patternCount)
{
    // A song without patterns is treated like one with a single pattern, which keeps the range 0
    // to 0 valid for the clamps below.
    const int last = std::max(patternCount - 1, 0);
    // Has to be worked out before lastPattern changes, as it asks whether the range reached the
    // end of the song as last shown. With 8 patterns and "To" at 7, growing to 12 patterns moves
    // "To" to 11; with "To" at 4 it stays 4. The first showing selects up to the end.
    const bool toEnd = !shown || toPattern >= lastPattern;
    lastPattern = last;
    shown = true;
    // "From" is limited first because it is the lower bound for "To", and std::clamp requires a
    // lower bound no greater than the upper one.
    fromPattern = std::clamp(fromPattern, 0, last);
    toPattern = toEnd ? last : std::clamp(toPattern, fromPattern, last);
}

// Keeps fromPattern <= toPattern by pushing the other end along: with 2 to 5 chosen, setting
// "From" to 7 gives 7 to 7.
void AudioExportForm::setFromPattern(int pattern)
{
    fromPattern = std::clamp(pattern, 0, lastPattern);
    toPattern = std::max(toPattern, fromPattern);
}

// The mirror case: with 4 to 6 chosen, setting "To" to 1 gives 1 to 1.
void AudioExportForm::setToPattern(int pattern)
{
    toPattern = std::clamp(pattern, 0, lastPattern);
    fromPattern = std::min(fromPattern, toPattern);
}

void AudioExportForm::setLoopCount(int count)
{
    loopCount = std::clamp(count, 0, kLoopMax);
}

// Moving a slider of a format also chooses that format, so a setting the user has just changed is
// the one that will be exported. The FLAC and MP3 setters do the same.
void AudioExportForm::setWaveDepth(int index)
{
    waveDepth = std::clamp(index, 0, kWaveDepthMax);
    format = kExportWave;
}

void AudioExportForm::setFlacDepth(int index)
{
    flacDepth = std::clamp(index, 0, kFlacDepthMax);
    format = kExportFlac;
}

void AudioExportForm::setFlacLevel(int level)
{
    flacLevel = std::clamp(level, 0, kFlacLevelMax);
    format = kExportFlac;
}

// The conditional picks the field to write, so bitrate and quality are kept apart. The limit comes
// from the same mode: 12 stays 12 as a bitrate position but becomes 9 as a quality.
void AudioExportForm::setMp3Value(int value)
{
    (mp3Cbr ? mp3Bitrate : mp3Quality) = std::clamp(value, 0, mp3SliderMax(mp3Cbr));
    format = kExportMp3;
}

// Neither value is touched, so switching to VBR and back brings the earlier bitrate position up
// again.
void AudioExportForm::setMp3Cbr(bool cbr)
{
    mp3Cbr = cbr;
    format = kExportMp3;
}

// Copies only what the chosen format uses; the values kept for the other formats stay in the form.
// Wave sets no encoderSetting and leaves it as ExportSettings initialises it.
ExportSettings AudioExportForm::settings() const
{
    ExportSettings s;
    s.format = format;
    s.fromPattern = fromPattern;
    s.toPattern = toPattern;
    s.loopCount = loopCount;
    switch (format) {
    case kExportWave:
        s.bitDepthIndex = waveDepth;
        break;
    case kExportFlac:
        s.bitDepthIndex = std::min(flacDepth, kFlacDepthMax);
        s.encoderSetting = flacLevel;
        break;
    default:
        // MP3 always encodes 16-bit samples.
        s.bitDepthIndex = 1;
        // One number carries both modes: VBR quality 2 is passed as 2, CBR position 12 as 112. The
        // ranges 0 to 9 and 100 to 115 cannot meet, so the mode can be told from the number.
        s.encoderSetting = mp3Cbr ? 100 + mp3Bitrate : mp3Quality;
        break;
    }
    return s;
}

// --- The popup ------------------------------------------------------------------------------

namespace audio_export_popup {

// Takes only the last pattern from the form. The other starting values are fixed and no box is
// checked here, so show has to run before the widgets reflect the form.
AudioExportWidgets build(Popup& popup, const AudioExportForm& form)
{
    const int w = popup.width();
    const int h = popup.height();
    const int last = form.lastPattern;
    popup.addText(20, 20, "From");
    popup.addText(236, 20, "To");
    popup.addText(148, 50, "Times");
    // Made in the order the popup's memory keeps them: the sliders, then the boxes.
    Slider& fromPattern = popup.addSlider(
        {.x = 60, .y = 20, .min = 0, .max = last, .value = 0, .width = 150, .label = "Pattern"});
    Slider& toPattern = popup.addSlider({.x = 270,
                                         .y = 20,
                                         .min = 0,
                                         .max = last,
                                         .value = last,
                                         .width = 150,
                                         .display = SliderDisplay::Number,
                                         .label = "Pattern"});
    Slider& loops = popup.addSlider(
        {.x = 60, .y = 50, .min = 0, .max = kLoopMax, .value = 0, .width = 80, .label = "Loop"});
    // Position 1 is "16 bit" in bitDepthText; the slider itself knows only the position.
    Slider& waveDepth = popup.addSlider({.x = 170,
                                         .y = 102,
                                         .min = 0,
                                         .max = kWaveDepthMax,
                                         .value = 1,
                                         .width = 130,
                                         .display = SliderDisplay::Number,
                                         .label = "Bit depth"});
    Slider& flacDepth = popup.addSlider({.x = 170,
                                         .y = 170,
                                         .min = 0,
                                         .max = kFlacDepthMax,
                                         .value = 1,
                                         .width = 130,
                                         .display = SliderDisplay::Number,
                                         .label = "Bit depth"});
    Slider& flacLevel = popup.addSlider({.x = 310,
                                         .y = 170,
                                         .min = 0,
                                         .max = kFlacLevelMax,
                                         .value = 0,
                                         .width = 200,
                                         .display = SliderDisplay::Number,
                                         .label = "Compression level"});
    // One slider serves both MP3 modes. It is made with the CBR label and the larger CBR range,
    // and show adapts it to the mode.
    Slider& mp3Value = popup.addSlider({.x = 250,
                                        .y = 264,
                                        .min = 0,
                                        .max = kMp3CbrMax,
                                        .value = 0,
                                        .width = 200,
                                        .display = SliderDisplay::Number,
                                        .label = mp3SliderLabel(true)});
    CheckBox& wave = popup.addCheckBox(20, 100, "Export as Wave");
    CheckBox& flac = popup.addCheckBox(20, 168, "Export as FLAC");
    CheckBox& mp3 = popup.addCheckBox(20, 242, "Export as MP3");
    CheckBox& vbr = popup.addCheckBox(170, 242, "VBR");
    CheckBox& cbr = popup.addCheckBox(170, 282, "CBR");
    CheckBox& multiTrack = popup.addCheckBox(445, 20, "Multi-track export");
    // Placed from the popup's right and bottom edges, so it follows a change of the popup's size.
    Button& exportButton = popup.addButton(w - 90, h - 50, "Export");
    popup.setDefaultButton(exportButton);
    // The values are matched to the members of AudioExportWidgets by position. Swapping two
    // sliders here would still compile but connect them to the wrong settings. Cancel is added
    // within the list, after every other widget.
    return {
        fromPattern, toPattern, loops,      waveDepth,    flacDepth,
        flacLevel,   mp3Value,  wave,       flac,         mp3,
        vbr,         cbr,       multiTrack, exportButton, popup.addButton(50, h - 50, "Cancel")};
}

void show(AudioExportWidgets& widgets, const AudioExportForm& form)
{
    // The ranges are set before the values, because the song may have gained or lost patterns
    // since the widgets were made.
    widgets.fromPattern.setRange(0, form.lastPattern);
    widgets.toPattern.setRange(0, form.lastPattern);
    widgets.fromPattern.setValue(form.fromPattern);
    widgets.toPattern.setValue(form.toPattern);
    widgets.loops.setValue(form.loopCount);
    widgets.waveDepth.setValue(form.waveDepth);
    // The value is only an index, so the readable depth is supplied as text each time it is set.
    widgets.waveDepth.setValueText(bitDepthText(form.waveDepth));
    widgets.flacDepth.setValue(form.flacDepth);
    widgets.flacDepth.setValueText(bitDepthText(form.flacDepth));
    widgets.flacLevel.setValue(form.flacLevel);
    Slider& mp3 = widgets.mp3Value;
    // Label, range, value and text change together with the mode; a quality of 9 under the bitrate
    // label would be read as a table position.
    mp3.setLabel(mp3SliderLabel(form.mp3Cbr));
    mp3.setRange(0, mp3SliderMax(form.mp3Cbr));
    mp3.setValue(form.mp3Value());
    mp3.setValueText(mp3ValueText(form.mp3Cbr, form.mp3Value()));

    // The checks are derived from the form and not from the boxes' own state, so no two formats
    // can appear chosen together.
    widgets.wave.checked = form.format == kExportWave;
    widgets.flac.checked = form.format == kExportFlac;
    widgets.mp3.checked = form.format == kExportMp3;
    widgets.vbr.checked = !form.mp3Cbr;
    widgets.cbr.checked = form.mp3Cbr;
    widgets.multiTrack.checked = form.multiTrack;
}

// Handles one event, from one widget. A click on a format box changes only the format, while VBR
// and CBR go through setMp3Cbr and so choose MP3 as well. Multi-track is the one independent box,
// so its own checked state is read. Events of other widgets, such as Export and Cancel, change
// nothing here.
void apply(AudioExportWidgets& widgets, const PopupEvent& event, AudioExportForm& form)
{
    // The format boxes and the VBR / CBR pair are each one choice: a click chooses its box, a
    // click on the chosen one leaves it chosen.
    if (event.from(widgets.wave))
        form.format = kExportWave;
    else if (event.from(widgets.flac))
        form.format = kExportFlac;
    else if (event.from(widgets.mp3))
        form.format = kExportMp3;
    else if (event.from(widgets.vbr))
        form.setMp3Cbr(false);
    else if (event.from(widgets.cbr))
        form.setMp3Cbr(true);
    else if (event.from(widgets.multiTrack))
        form.multiTrack = widgets.multiTrack.checked;
    else if (event.from(widgets.fromPattern))
        form.setFromPattern(widgets.fromPattern.value());
    else if (event.from(widgets.toPattern))
        form.setToPattern(widgets.toPattern.value());
    else if (event.from(widgets.loops))
        form.setLoopCount(widgets.loops.value());
    else if (event.from(widgets.waveDepth))
        form.setWaveDepth(widgets.waveDepth.value());
    else if (event.from(widgets.flacDepth))
        form.setFlacDepth(widgets.flacDepth.value());
    else if (event.from(widgets.flacLevel))
        form.setFlacLevel(widgets.flacLevel.value());
    else if (event.from(widgets.mp3Value))
        form.setMp3Value(widgets.mp3Value.value());
    else
        return;
    // Everything is shown again because one event can alter several widgets: "From" may push "To",
    // a slider may change the format, and a clicked box that was already chosen must be checked
    // again.
    show(widgets, form);
}

} // namespace audio_export_popup
} // namespace quorvel
