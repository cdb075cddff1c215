// The settings screen: the MIDI input, the sound device with its rate and latency, the import and
// start-up options, the row highlight, the note-preview reverb, the theme and the computer
// keyboard's note map. The controls show and edit the settings model the start-up read; device
// choices take effect at once, the theme at the next start, and the file is written at shutdown.
#pragma once

#include "editors/screen_base.h"
#include "editors/settings/audio_device_panel.h"
#include "editors/settings/defaults_panel.h"
#include "editors/settings/key_map_panel.h"
#include "editors/settings/midi_panel.h"
#include "editors/settings/settings_screen_host.h"

namespace quorvel {

class AudioOutput;
class IniDocument;
class MidiInput;
struct Settings;

struct SettingsEditorParts {
    Settings& settings;
    const IniDocument& keyboardPresets;
    AudioOutput* audio = nullptr; // null without an audio library
    MidiInput* midi = nullptr;    // null without a MIDI library
    SettingsScreenHost& host;
};

class SettingsEditor : public ScreenBase {
  public:
    SettingsEditor(ScreenShell& shell, const SettingsEditorParts& parts);

    void draw() override;
    void update() override;
    // Reloads every control from the model and the device lists.
    void activate() override;
    void handleEvent(const ScreenEvent& event) override;

    MidiPanel midi;
    AudioDevicePanel audio;
    DefaultsPanel defaults;
    KeyMapPanel keyMap;

  protected:
    bool allowNotes() const override;

  private:
    SettingsScreenHost& m_host;
};

} // namespace quorvel
