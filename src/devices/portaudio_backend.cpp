// PortAudio behind AudioBackend.
#include "devices/audio_backend.h"
#include "devices/audio_thread_priority.h"
#include "devices/library_messages.h"

#include <portaudio.h>

#include <atomic>

namespace quorvel {

namespace {

// The head of PortAudio's WASAPI stream-info record (pa_win_wasapi.h, which Linux builds do not
// ship). Only a WASAPI host reads it, so here it is passed on and never looked at.
struct WasapiStreamInfo {
    unsigned long size = sizeof(WasapiStreamInfo);
    PaHostApiTypeId hostApiType = paWASAPI;
    unsigned long version = 1;
    unsigned long flags = 1; // exclusive
    void* channelMask = nullptr;
    void* hostProcessorOutput = nullptr;
    void* hostProcessorInput = nullptr;
    int threadPriority = 0;
};

class PortAudioBackend final : public AudioBackend {
  public:
    ~PortAudioBackend() override
    {
        if (m_stream)
            Pa_CloseStream(m_stream);
    }

    int initialize() override
    {
        silenceSoundLibraryMessages();
        return Pa_Initialize();
    }
    void terminate() override { Pa_Terminate(); }
    std::string errorText(int code) const override { return Pa_GetErrorText(code); }

    int deviceCount() const override { return Pa_GetDeviceCount(); }

    std::optional<AudioDeviceInfo> deviceInfo(int index) const override
    {
        if (index < 0 || index >= Pa_GetDeviceCount())
            return std::nullopt;
        const PaDeviceInfo* info = Pa_GetDeviceInfo(index);
        if (!info)
            return std::nullopt;
        AudioDeviceInfo out;
        out.name = info->name ? info->name : "";
        const PaHostApiInfo* host = Pa_GetHostApiInfo(info->hostApi);
        out.hostApiType = host ? static_cast<int>(host->type) : 0;
        out.hostApiLabel = host && host->name ? host->name : "";
        out.maxOutputChannels = info->maxOutputChannels;
        out.defaultSampleRate = info->defaultSampleRate;
        out.defaultHighOutputLatency = info->defaultHighOutputLatency;
        return out;
    }

    int defaultOutputDevice() const override
    {
        const PaDeviceIndex d = Pa_GetDefaultOutputDevice();
        return d == paNoDevice ? -1 : d;
    }

    int isFormatSupported(const AudioStreamParameters& params, double rate) const override
    {
        WasapiStreamInfo wasapi;
        const PaStreamParameters out = toPa(params, wasapi);
        const PaError r = Pa_IsFormatSupported(nullptr, &out, rate);
        return r == paFormatIsSupported ? 0 : r;
    }

    int openStream(const AudioStreamParameters& params, double rate, AudioRenderFunction render,
                   void* user) override
    {
        m_render = render;
        m_user = user;
        const PaStreamParameters out = toPa(params, m_wasapi);
        PaStream* stream = nullptr;
        const PaError r = Pa_OpenStream(&stream, nullptr, &out, rate, paFramesPerBufferUnspecified,
                                        paNoFlag, &PortAudioBackend::callback, this);
        if (r != paNoError)
            return r;
        m_stream = stream;
        return 0;
    }

    int startStream() override { return m_stream ? Pa_StartStream(m_stream) : paBadStreamPtr; }
    int stopStream() override { return m_stream ? Pa_StopStream(m_stream) : paBadStreamPtr; }
    int abortStream() override { return m_stream ? Pa_AbortStream(m_stream) : paBadStreamPtr; }
    int closeStream() override
    {
        if (!m_stream)
            return paBadStreamPtr;
        const PaError r = Pa_CloseStream(m_stream);
        m_stream = nullptr;
        return r;
    }
    bool hasStream() const override { return m_stream != nullptr; }
    uint64_t outputUnderflows() const override
    {
        return m_underflows.load(std::memory_order_relaxed);
    }

  private:
    static PaStreamParameters toPa(const AudioStreamParameters& params, WasapiStreamInfo& wasapi)
    {
        PaStreamParameters out{};
        out.device = params.device;
        out.channelCount = 2;
        out.sampleFormat = paInt16;
        out.suggestedLatency = params.suggestedLatency;
        wasapi = WasapiStreamInfo{};
        out.hostApiSpecificStreamInfo = params.wasapiExclusive ? &wasapi : nullptr;
        return out;
    }

    // The audio thread. Input and timing are not used; of the status flags, a late buffer is
    // counted so that a run can say whether the device ever went short. The library starts the
    // thread at the scheduling of the one that opened the stream; its first callback asks for
    // real-time scheduling, once per thread (each start of a stream makes a new one).
    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags flags,
                        void* self) noexcept
    {
        static thread_local bool priorityAsked = false;
        if (!priorityAsked) {
            priorityAsked = true;
            raiseToAudioPriority();
        }
        auto* backend = static_cast<PortAudioBackend*>(self);
        if (flags & paOutputUnderflow)
            backend->m_underflows.fetch_add(1, std::memory_order_relaxed);
        backend->m_render(backend->m_user, static_cast<int16_t*>(output), frames);
        return paContinue;
    }

    PaStream* m_stream = nullptr;
    AudioRenderFunction m_render = nullptr;
    void* m_user = nullptr;
    std::atomic<uint64_t> m_underflows{0};
    WasapiStreamInfo m_wasapi; // lives as long as the stream that may read it
};

} // namespace

std::unique_ptr<AudioBackend> portaudioBackend()
{
    return std::make_unique<PortAudioBackend>();
}

} // namespace quorvel
