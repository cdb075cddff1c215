/*
 * Passes the export's suspend and reopen calls to the audio output, if there is one.
 */
#include "app/export/audio_output_adapter.h"

#include "devices/audio_output.h"

namespace quorvel {

void AudioOutputExportControl::suspendAudio()
{
    if (m_output)
        m_output->suspendForExport();
}

void AudioOutputExportControl::reopenAudio()
{
    if (m_output)
        m_output->resumeAfterExport();
}

} // namespace quorvel
