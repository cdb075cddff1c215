// The settings screen's "Sound device" group: the output devices with their host names, the
// sample rate in hertz, the latency, and "Exclusive mode" where the device's host has one. A
// change of device, rate or latency reopens the stream once the mouse button is up, so a drag
// reopens it once.
#pragma once

#include "gui/check_box.h"
#include "gui/list_box.h"
#include "gui/slider.h"

#include <SFML/Graphics/Text.hpp>

namespace quorvel {

class AudioOutput;
class DrawBatch;
struct Settings;

class AudioDevicePanel {
  public:
    // `audio` is null when the program has no audio output at all.
    AudioDevicePanel(Settings& settings, AudioOutput* audio);

    // Device names and the selection from the audio output, the sliders from the settings.
    void load();
    // Returns true when a reopen was asked for this frame (released after a change, or the
    // exclusive switch toggled).
    bool update(UiInput& input);
    void draw(DrawBatch& batch) const;

    // The rate the sample-rate slider shows.
    int selectedRate() const;
    // The device the list's selection names, or -1.
    int selectedDevice() const;

    ListBox devices;
    Slider sampleRate;
    Slider latency;
    CheckBox exclusive;

  private:
    void showRate();
    void refreshExclusive();

    Settings& m_settings;
    AudioOutput* m_audio;
    sf::Text m_title;
    sf::Text m_status;
    int m_shownEntry = -2;
};

} // namespace quorvel
