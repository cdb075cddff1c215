// The audio library as the audio output uses it: a thin interface over PortAudio, so that the
// device logic (lists, index migration, format checks, reopen rules) runs against any set of
// devices in tests, and the real library only behind portaudioBackend().
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace quorvel {

// PortAudio's host API type ids.
enum HostApiType : int {
    kHostDirectSound = 1,
    kHostMme = 2,
    kHostAlsa = 8,
    kHostWasapi = 13,
};

struct AudioDeviceInfo {
    std::string name; // as the library gives it
    int hostApiType = 0;
    int maxOutputChannels = 0;
    double defaultSampleRate = 0;
    double defaultHighOutputLatency = 0; // seconds
    std::string hostApiLabel;            // the library's own name of the host API
};

// Output stream parameters: always 2 channels of interleaved 16-bit signed samples.
struct AudioStreamParameters {
    int device = -1;
    double suggestedLatency = 0;  // seconds
    bool wasapiExclusive = false; // the WASAPI stream-info record with the exclusive flag
};

// Renders `frames` stereo frames into `out`; runs on the library's audio thread.
using AudioRenderFunction = void (*)(void* user, int16_t* out, unsigned long frames) noexcept;

class AudioBackend {
  public:
    virtual ~AudioBackend() = default;
    // 0 on success, else an error code for errorText.
    virtual int initialize() = 0;
    virtual void terminate() = 0;
    virtual std::string errorText(int code) const = 0;

    virtual int deviceCount() const = 0; // negative: an error, no devices
    virtual std::optional<AudioDeviceInfo> deviceInfo(int index) const = 0;
    virtual int defaultOutputDevice() const = 0; // -1 when there is none

    // 0 when the device takes the parameters at this rate.
    virtual int isFormatSupported(const AudioStreamParameters& params, double sampleRate) const = 0;

    // The one stream. openStream returns 0 on success; the others act on the open stream.
    virtual int openStream(const AudioStreamParameters& params, double sampleRate,
                           AudioRenderFunction render, void* user) = 0;
    virtual int startStream() = 0;
    virtual int stopStream() = 0;  // lets queued buffers play out
    virtual int abortStream() = 0; // drops them
    virtual int closeStream() = 0;
    virtual bool hasStream() const = 0;
    // Callbacks the host marked as late: the device ran out of samples before them. Counted over
    // every stream this backend opened.
    virtual uint64_t outputUnderflows() const = 0;
};

std::unique_ptr<AudioBackend> portaudioBackend();

} // namespace quorvel
