#include "editors/song_editor.h"

#include "engine/fm_engine.h"
#include "engine/sequencer.h"

namespace quorvel {

SongEditor::SongEditor(ScreenShell& shell) : ScreenBase(shell, Colour::patternbg) {}

std::array<bool, kChannelCount> SongEditor::mutedByToggles() const
{
    bool anySolo = false;
    for (bool s : solo)
        anySolo = anySolo || s;
    std::array<bool, kChannelCount> muted{};
    for (int c = 0; c < kChannelCount; ++c)
        muted[c] = anySolo ? !solo[c] : mute[c];
    return muted;
}

void SongEditor::applyMuteSolo()
{
    const std::array<bool, kChannelCount> muted = mutedByToggles();
    FmEngine& engine = m_shell.engine();
    EngineLock guard(engine.lock);
    for (int c = 0; c < kChannelCount; ++c)
        engine.channels[c].muted = muted[c];
}

void SongEditor::goToPatternStart()
{
    FmEngine& engine = m_shell.engine();
    m_row = 0;
    EngineLock guard(engine.lock);
    if (engine.patternCount == 0)
        return;
    setPosition(engine, uint32_t(m_pattern), 0, 0);
}

void SongEditor::refreshSong()
{
    mute.fill(false);
    solo.fill(false);
    applyMuteSolo();
    FmEngine& engine = m_shell.engine();
    m_pattern = int(engine.pattern.load());
    m_row = int(engine.row.load());
}

bool SongEditor::recordMarked(int channel) const
{
    return channel >= 0 && channel < kChannelCount && record[channel];
}

void SongEditor::placeCursor(int pattern, int row, int channel)
{
    m_pattern = pattern;
    m_row = row;
    m_channel = channel;
}

void SongEditor::enterNote(int, int, int, bool) {}

} // namespace quorvel
