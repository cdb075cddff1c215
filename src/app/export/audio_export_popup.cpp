#include "app/export/audio_export_popup.h"

#include "exchange/audio_writers.h"
#include "gui/popup.h"

#include <algorithm>

namespace quorvel {
namespace {

constexpr int kMp3VbrMax = 9;
constexpr int kMp3CbrMax = 15;
constexpr int kFlacLevelMax = 8;
constexpr int kLoopMax = 10;

enum SliderIndex { kFrom, kTo, kLoop, kWaveDepth, kFlacDepth, kFlacLevel, kMp3 };
enum CheckIndex { kWave, kFlac, kMp3Box, kVbr, kCbr, kMultiTrack };

} // namespace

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

std::string mp3ValueText(bool cbr, int value)
{
    if (cbr)
        return std::to_string(kMp3Bitrates[std::clamp(value, 0, kMp3CbrMax)]);
    return std::to_string(std::clamp(value, 0, kMp3VbrMax));
}

// --- The form's rules -----------------------------------------------------------------------

void AudioExportForm::startShowing(int patternCount)
{
    const int last = std::max(patternCount - 1, 0);
    const bool toEnd = !shown || toPattern >= lastPattern;
    lastPattern = last;
    shown = true;
    fromPattern = std::clamp(fromPattern, 0, last);
    toPattern = toEnd ? last : std::clamp(toPattern, fromPattern, last);
}

void AudioExportForm::setFromPattern(int pattern)
{
    fromPattern = std::clamp(pattern, 0, lastPattern);
    toPattern = std::max(toPattern, fromPattern);
}

void AudioExportForm::setToPattern(int pattern)
{
    toPattern = std::clamp(pattern, 0, lastPattern);
    fromPattern = std::min(fromPattern, toPattern);
}

void AudioExportForm::setLoopCount(int count)
{
    loopCount = std::clamp(count, 0, kLoopMax);
}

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

void AudioExportForm::setMp3Value(int value)
{
    (mp3Cbr ? mp3Bitrate : mp3Quality) = std::clamp(value, 0, mp3SliderMax(mp3Cbr));
    format = kExportMp3;
}

void AudioExportForm::setMp3Cbr(bool cbr)
{
    mp3Cbr = cbr;
    format = kExportMp3;
}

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
        s.encoderSetting = mp3Cbr ? 100 + mp3Bitrate : mp3Quality;
        break;
    }
    return s;
}

// --- The popup ------------------------------------------------------------------------------

namespace audio_export_popup {

void build(Popup& popup, const AudioExportForm& form)
{
    const int w = popup.width();
    const int h = popup.height();
    const int last = form.lastPattern;
    popup.addText(20, 20, "From");
    popup.addSlider(60, 20, 0, last, 0, 150, 0, "Pattern");
    popup.addText(236, 20, "To");
    popup.addSlider(270, 20, 0, last, last, 150, 0, "Pattern");
    popup.addSlider(60, 50, 0, kLoopMax, 0, 80, 0, "Loop");
    popup.addText(148, 50, "Times");
    popup.addSlider(170, 102, 0, kWaveDepthMax, 1, 130, 0, "Bit depth");
    popup.addSlider(170, 170, 0, kFlacDepthMax, 1, 130, 0, "Bit depth");
    popup.addSlider(310, 170, 0, kFlacLevelMax, 0, 200, 0, "Compression level");
    popup.addSlider(250, 264, 0, kMp3CbrMax, 0, 200, 0, mp3SliderLabel(true));

    popup.addCheckBox(20, 100, "Export as Wave");
    popup.addCheckBox(20, 168, "Export as FLAC");
    popup.addCheckBox(20, 242, "Export as MP3");
    popup.addCheckBox(170, 242, "VBR");
    popup.addCheckBox(170, 282, "CBR");
    popup.addCheckBox(445, 20, "Multi-track export");

    popup.setDefaultButton(popup.addButton(w - 90, h - 50, "Export"));
    popup.addButton(50, h - 50, "Cancel");
}

void show(Popup& popup, const AudioExportForm& form)
{
    popup.slider(kFrom).setRange(0, form.lastPattern);
    popup.slider(kTo).setRange(0, form.lastPattern);
    popup.slider(kFrom).setValue(form.fromPattern);
    popup.slider(kTo).setValue(form.toPattern);
    popup.slider(kLoop).setValue(form.loopCount);
    popup.slider(kWaveDepth).setValue(form.waveDepth);
    popup.slider(kWaveDepth).setValueText(bitDepthText(form.waveDepth));
    popup.slider(kFlacDepth).setValue(form.flacDepth);
    popup.slider(kFlacDepth).setValueText(bitDepthText(form.flacDepth));
    popup.slider(kFlacLevel).setValue(form.flacLevel);
    Slider& mp3 = popup.slider(kMp3);
    mp3.setLabel(mp3SliderLabel(form.mp3Cbr));
    mp3.setRange(0, mp3SliderMax(form.mp3Cbr));
    mp3.setValue(form.mp3Value());
    mp3.setValueText(mp3ValueText(form.mp3Cbr, form.mp3Value()));

    popup.checkBox(kWave).checked = form.format == kExportWave;
    popup.checkBox(kFlac).checked = form.format == kExportFlac;
    popup.checkBox(kMp3Box).checked = form.format == kExportMp3;
    popup.checkBox(kVbr).checked = !form.mp3Cbr;
    popup.checkBox(kCbr).checked = form.mp3Cbr;
    popup.checkBox(kMultiTrack).checked = form.multiTrack;
}

void apply(Popup& popup, const PopupEvent& event, AudioExportForm& form)
{
    if (event.type == PopupEvent::Type::CheckBox) {
        // The format boxes and the VBR / CBR pair are each one choice: a click chooses its box,
        // a click on the chosen one leaves it chosen.
        switch (event.index) {
        case kWave:
            form.format = kExportWave;
            break;
        case kFlac:
            form.format = kExportFlac;
            break;
        case kMp3Box:
            form.format = kExportMp3;
            break;
        case kVbr:
            form.setMp3Cbr(false);
            break;
        case kCbr:
            form.setMp3Cbr(true);
            break;
        case kMultiTrack:
            form.multiTrack = popup.checkBox(kMultiTrack).checked;
            break;
        default:
            break;
        }
    } else if (event.type == PopupEvent::Type::Slider) {
        const int value = popup.slider(event.index).value();
        switch (event.index) {
        case kFrom:
            form.setFromPattern(value);
            break;
        case kTo:
            form.setToPattern(value);
            break;
        case kLoop:
            form.setLoopCount(value);
            break;
        case kWaveDepth:
            form.setWaveDepth(value);
            break;
        case kFlacDepth:
            form.setFlacDepth(value);
            break;
        case kFlacLevel:
            form.setFlacLevel(value);
            break;
        case kMp3:
            form.setMp3Value(value);
            break;
        default:
            break;
        }
    } else {
        return;
    }
    show(popup, form);
}

} // namespace audio_export_popup
} // namespace quorvel
