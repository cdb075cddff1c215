#include "editors/song_settings/song_settings_editor.h"

#include "editors/song_settings/song_settings.h"
#include "engine/fm_engine.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/themed_text.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// The side panel's width: the screen ignores the mouse over it.
constexpr int kSidePanelWidth = 215;

} // namespace

SongSettingsEditor::SongSettingsEditor(ScreenShell& shell)
    : ScreenBase(shell, Colour::blockbg), tempo(50, 50, 0, 255, 120, 200, 0, "Tempo (BPM)"),
      globalVolume(300, 50, 0, 99, 60, 200, 0, "Global Volume"),
      reverb(550, 50, 0, 40, 4, 200, 0, "Room reverberation"),
      roomSize(550, 80, 1, 40, 5, 200, 0, "Room size"),
      transpose(800, 50, -12, 12, 0, 200, 0, "Transpose (semitones)"),
      rowsPerBeat(140, 100, 1, 32, 8, 100, 0, ""), title(100, 160, 63, false, 1, 483, "Title :"),
      author(100, 190, 63, false, 1, 483, "Author :"),
      comments(100, 220, 255, true, 7, 483, "Comments :"),
      m_quarterNoteText(themedText("1 quarter note =", Colour::blocktext, 20, 100)),
      m_rowsText(themedText("rows", Colour::blocktext, 245, 100))
{
    // The three boxes start at one x, their labels ending before it, so they read as a form
    // rather than three lines of different indents.
    float widest = 0;
    for (const TextInput* field : {&title, &author, &comments})
        widest = std::max(widest, field->labelText().getLocalBounds().width);
    for (TextInput* field : {&title, &author, &comments}) {
        const float label = field->labelText().getLocalBounds().width;
        field->place(100 + int(std::lround(widest - label)), int(field->box().getPosition().y));
    }
    // The running tempo starts from the slider, so a song without one plays at 120.
    m_shell.engine().tempo = uint8_t(tempo.value());
    activate();
}

void SongSettingsEditor::activate()
{
    const FmEngine& engine = m_shell.engine();
    title.setText(songText(engine.title, sizeof engine.title));
    author.setText(songText(engine.author, sizeof engine.author));
    comments.setText(songText(engine.comments, sizeof engine.comments));
    for (TextInput* field : {&title, &author, &comments})
        field->moveCaretToEnd();
    const SongMixValues mix = readSongMix(engine);
    globalVolume.setValue(mix.globalVolume);
    rowsPerBeat.setValue(mix.rowsPerBeat);
    tempo.setValue(engine.songTempo);
    transpose.setValue(mix.transpose);
    reverb.setValue(mix.reverb);
    roomSize.setValue(roomSizeSliderValue(engine));
    m_tempoPending = false;
}

void SongSettingsEditor::update()
{
    UiInput& input = m_shell.input();
    FmEngine& engine = m_shell.engine();
    // A tempo drag let go over the side panel is still applied.
    const bool overSidePanel = input.mouseX > input.logicalWidth - kSidePanelWidth;
    if (!overSidePanel && tempo.update(input))
        m_tempoPending = true;
    const bool released = input.leftReleased || !input.leftHeld || input.wheelY != 0;
    if (m_tempoPending && released) {
        writeSongTempo(engine, tempo.value());
        m_tempoPending = false;
        m_shell.setSongModified(true);
    }
    if (overSidePanel)
        return;

    bool mixChanged = globalVolume.update(input);
    mixChanged = rowsPerBeat.update(input) || mixChanged;
    mixChanged = transpose.update(input) || mixChanged;
    mixChanged = reverb.update(input) || mixChanged;
    if (mixChanged) {
        writeSongMix(
            engine, {globalVolume.value(), rowsPerBeat.value(), transpose.value(), reverb.value()});
        m_shell.setSongModified(true);
    }

    bool textChanged = title.update(input);
    textChanged = author.update(input) || textChanged;
    textChanged = comments.update(input) || textChanged;
    if (textChanged) {
        writeSongTexts(engine, title.text(), author.text(), comments.text());
        m_shell.setSongModified(true);
    }

    // A slider reports every frame of a drag; the lines are re-sliced (and their tail cleared)
    // only when the size really moved.
    if (roomSize.update(input) && roomSize.value() != roomSizeSliderValue(engine)) {
        writeRoomSize(engine, roomSize.value());
        m_shell.setSongModified(true);
    }
}

bool SongSettingsEditor::allowNotes() const
{
    return !title.focused() && !author.focused() && !comments.focused();
}

void SongSettingsEditor::draw()
{
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    addBackground(batch);
    for (const Slider* s : {&tempo, &globalVolume, &reverb, &roomSize, &transpose, &rowsPerBeat})
        batch.addSlider(*s);
    for (const TextInput* field : {&title, &author, &comments})
        batch.addTextInput(*field);
    batch.addText(m_quarterNoteText);
    batch.addText(m_rowsText);
    m_shell.flushBatch();
}

} // namespace quorvel
