/*
 * Lets the user pick the output device, sample rate, latency and exclusive mode, and keeps the
 * widgets in step with the audio output. The constructor and load fill the widgets from the
 * settings and the device names; update, run each frame, writes changes back and reopens the
 * stream. List, rate and latency changes just mark a reopen as pending, while the exclusive switch
 * opens the device at once. Without an audio output the list stays empty and update does nothing.
 */
#include "editors/settings/audio_device_panel.h"

#include "config/settings.h"
#include "devices/audio_output.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/themed_text.h"

namespace quorvel {

AudioDevicePanel::AudioDevicePanel(Settings& settings, AudioOutput* audio)
    : devices(420, 100, 10, 360, 0, false),
      sampleRate(420, 280, 0, 5, 3, 170, 0, "Sample Rate (hz)"),
      latency(420, 300, 0, 256, 70, 170, 0, "Desired latency (ms)"),
      exclusive(420, 325, "Exclusive mode"), m_settings(settings), m_audio(audio),
      m_title(themedText("Sound device", Colour::subtitle, 420, 80)),
      m_status(themedText("", Colour::blocktext, 600, 282))
{
    load();
}

void AudioDevicePanel::load()
{
    devices.clear();
    if (m_audio)
        for (const std::string& name : m_audio->deviceNames())
            devices.addItem(name);
    // No list entry has this number, so a later update takes over the output's own selection after
    // the list was refilled.
    m_shownEntry = -2;
    // The rate of the open stream once there is one: the stored rate is only where it started.
    sampleRate.setValue(sampleRateIndex(
        m_settings.openedSampleRate > 0 ? m_settings.openedSampleRate : m_settings.sampleRate));
    showRate();
    latency.setValue(m_settings.desiredLatency);
    exclusive.checked = m_settings.wasapiExclusive;
    refreshExclusive();
}

// The slider holds an index into kOfferedSampleRates, not a rate, so its range must stay within
// that table.
int AudioDevicePanel::selectedRate() const
{
    return kOfferedSampleRates[sampleRate.value()];
}

// Translates the list position into a device id: with ids {4, 7}, entry 1 gives 7. Gives -1
// without an output, with an empty list or when no id matches the entry.
int AudioDevicePanel::selectedDevice() const
{
    if (!m_audio || devices.count() == 0)
        return -1;
    const std::vector<int>& ids = m_audio->outputDeviceIds();
    const int entry = devices.current();
    return entry >= 0 && entry < int(ids.size()) ? ids[size_t(entry)] : -1;
}

void AudioDevicePanel::showRate()
{
    sampleRate.setValueText(std::to_string(selectedRate()));
}

void AudioDevicePanel::refreshExclusive()
{
    // Only a WASAPI host has an exclusive mode; on ALSA, JACK or PulseAudio the switch would do
    // nothing, so it is not shown.
    bool offered = false;
    if (m_audio) {
        const std::vector<int>& ids = m_audio->outputDeviceIds();
        const int entry = devices.current();
        if (entry >= 0 && entry < int(ids.size()))
            offered = m_audio->hostApiType(ids[size_t(entry)]) == kHostWasapi;
    }
    exclusive.visible = offered;
}

bool AudioDevicePanel::update(UiInput& input)
{
    if (!m_audio)
        return false;
    // The audio output selects the entry of the device it opened (or was asked for).
    if (m_audio->selectedDeviceEntry() != m_shownEntry && !m_audio->reopenPending()) {
        m_shownEntry = m_audio->selectedDeviceEntry();
        if (m_shownEntry >= 0 && m_shownEntry < devices.count())
            devices.select(m_shownEntry, true);
        refreshExclusive();
    }

    // Read after the sync above, so that a selection made by the code is not taken for the user's
    // choice.
    const int entry = devices.current();
    devices.update(input);
    if (devices.count() > 0 && devices.current() != entry) {
        m_audio->selectDeviceEntry(devices.current());
        m_shownEntry = devices.current();
        m_audio->markReopenPending();
        refreshExclusive();
    }
    if (sampleRate.update(input)) {
        m_settings.sampleRate = selectedRate();
        showRate();
        m_audio->markReopenPending();
    }
    if (latency.update(input)) {
        m_settings.desiredLatency = latency.value();
        m_audio->markReopenPending();
    }
    bool reopened = false;
    // Waits for the mouse button to be released: dragging the latency from 70 to 90 marks many
    // changes but reopens once, with 90. With no device selected the request stays pending.
    if (m_audio->reopenPending() && !input.leftHeld && selectedDevice() >= 0) {
        m_audio->updatePendingReopen(false, selectedDevice(), selectedRate(), latency.value());
        reopened = true;
    }
    if (exclusive.update(input)) {
        m_settings.wasapiExclusive = exclusive.checked;
        if (selectedDevice() >= 0)
            m_audio->openAudioDevice(selectedDevice(), selectedRate(), latency.value(), true);
        reopened = true;
    }
    m_status.setString(m_audio->statusText());
    return reopened;
}

void AudioDevicePanel::draw(DrawBatch& batch) const
{
    batch.addText(m_title);
    batch.addListBox(devices);
    batch.addSlider(sampleRate);
    batch.addSlider(latency);
    if (exclusive.visible)
        batch.addCheckBox(exclusive);
    batch.addText(m_status);
}

} // namespace quorvel
