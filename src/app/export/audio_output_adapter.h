// The program's audio output stream in the part an export gives it: closed while the export
// renders, reopened afterwards on the device, rate and latency it had.
#pragma once

#include "exchange/audio_export.h"

namespace quorvel {

class AudioOutput;

class AudioOutputExportControl final : public ExportAudioControl {
  public:
    // `output` may be null (the audio library did not start): the export then touches no stream.
    explicit AudioOutputExportControl(AudioOutput* output) : m_output(output) {}
    void suspendAudio() override;
    void reopenAudio() override;

  private:
    AudioOutput* m_output;
};

} // namespace quorvel
