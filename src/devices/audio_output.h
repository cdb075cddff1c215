// The real-time output stream: starting the audio library, the settings screen's device list,
// opening and reopening the stream on a device, rate and latency, the render callback with its
// level peaks, and the suspend and reopen around audio exports.
//
// Everything here runs on the user-interface thread except the callback, which runs on the audio
// library's thread and holds the engine lock for each render.
#pragma once

#include "config/settings.h"
#include "devices/audio_backend.h"
#include "devices/audio_meters.h"
#include "engine/fm_engine.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvel {

// Host API type id -> the label the device list puts before a device name.
const char* hostApiName(int type);

// Device names arrive as UTF-8 from ALSA; bytes that are not valid UTF-8 are read as Windows-1252,
// the code page older drivers use, so every name shows as text.
std::string deviceNameText(const std::string& raw);

// L = round(2^round(log2(ms))), at least 32: the latencies DirectSound handles well.
int directSoundLatencyMs(int latencyMs);

// The audio callback's work: render `frames` stereo frames as 16-bit samples under the engine
// lock, with denormals flushed, then raise the peaks from every 8th frame. Never allocates.
void renderAudioBlock(FmEngine& engine, AudioMeters& meters, int16_t* out,
                      unsigned long frames) noexcept;

class AudioOutput {
  public:
    // `settings` is the model the settings screen binds to: its wasapiExclusive switch is read at
    // every open, and openedDevice / openedSampleRate are kept up to date for the save.
    AudioOutput(FmEngine& engine, AudioBackend& backend, Settings& settings, std::ostream& err);
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Starts the library; on failure writes its error text and "Can't initialize PortAudio" and
    // the program runs silently.
    bool start();
    // Closes the stream and stops the library.
    void shutdown();

    // The settings screen's sound-device list, and the DirectSound migration count.
    void buildOutputDeviceList(const AudioStartSettings& stored);

    // The stored device, rate and latency ("-1": the default device's own), falling back once to
    // the default device.
    void openConfiguredAudioDevice(const AudioStartSettings& stored);

    // (Re)opens the stream. Returns the rate in use, or -1: "Unsupported !" when the device
    // refuses the format (the running stream goes on), "Unable to open" when the new stream
    // failed after the old one was closed. Nothing is reopened when device, rate and latency
    // are those of the open stream, no error is shown and `force` is false.
    int openAudioDevice(int device, int sampleRate, int latencyMs, bool force);

    // The settings screen's deferred reopen: a change of device, rate or latency marks it, and
    // the first frame without the left button held reopens (a drag reopens once, on release).
    void markReopenPending() { m_pendingReopen = true; }
    void updatePendingReopen(bool leftButtonHeld, int device, int sampleRate, int latencyMs);

    // Around an export: stop and close the stream; afterwards reopen what was open before (a
    // stream that never existed is not opened by the end of an export).
    void suspendForExport();
    void resumeAfterExport();

    bool available() const { return m_available; }
    bool streaming() const { return m_backend.hasStream(); }
    uint64_t outputUnderflows() const { return m_backend.outputUnderflows(); }
    int openedDevice() const { return m_openedDevice; }
    int openedSampleRate() const { return m_openedSampleRate; }
    int openedLatency() const { return m_openedLatency; }
    int directSoundShift() const { return m_directSoundShift; }
    // The host API type of a device; -1 when the library has no information on it.
    int hostApiType(int device) const;
    const std::string& statusText() const { return m_statusText; }
    bool reopenPending() const { return m_pendingReopen; }

    // The device list: entry k names device outputDeviceIds()[k]; the selected entry follows the
    // device asked for by the last open (-1 none).
    const std::vector<std::string>& deviceNames() const { return m_deviceNames; }
    const std::vector<int>& outputDeviceIds() const { return m_outputDeviceIds; }
    int selectedDeviceEntry() const { return m_selectedEntry; }
    void selectDeviceEntry(int entry) { m_selectedEntry = entry; }

    // The parameters of the stream that was last opened (or tried).
    const AudioStreamParameters& outputParameters() const { return m_parameters; }

    AudioMeters meters;

  private:
    static void callback(void* self, int16_t* out, unsigned long frames) noexcept;
    void reportNoDevice();

    FmEngine& m_engine;
    AudioBackend& m_backend;
    Settings& m_settings;
    std::ostream& m_err;
    bool m_available = false;
    int m_openedDevice = -1;
    int m_openedSampleRate = -1;
    int m_openedLatency = 0;
    int m_directSoundShift = 0;
    std::vector<std::string> m_deviceNames;
    std::vector<int> m_outputDeviceIds;
    int m_selectedEntry = -1;
    std::string m_statusText;
    bool m_pendingReopen = false;
    bool m_suspendedStream = false;
    AudioStreamParameters m_parameters;
};

} // namespace quorvel
