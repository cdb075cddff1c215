/*
 * Keeps eight controls in step with the settings model. load() copies the model into the controls
 * and update() copies a control back in the frame it reports a change, so the panel holds no
 * pending edits and needs no apply step. The settings object is kept by reference and has to
 * outlive the panel. The row highlight is handled apart from the rest: its unit text follows the
 * slider, and its change is reported to the caller.
 */
#include "editors/settings/defaults_panel.h"

#include "config/settings.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/themed_text.h"

namespace quorvel {

DefaultsPanel::DefaultsPanel(Settings& settings)
    : preserveUnquantized(14, 310, "Preserve unquantized notes"),
      rowsPerQuarterNote(14, 350, 1, 32, 8, 150, 0, "1 quarter note ="),
      patternSize(14, 380, 1, 256, 128, 200, 0, "Pattern size"),
      songVolume(14, 410, 0, 99, 60, 200, 0, "Song volume"),
      reopenLastSong(14, 510, "Reopen last song"), rowHighlight(210, 590, 1, 8, 4, 40, 0, ""),
      previewReverb(420, 480, 0, 99, 14, 200, 0, "Note preview reverb"),
      theme(420, 400, 20, false, 1, -1, "Theme file : themes/"),
      m_settings(settings), m_titles{themedText("MIDI import", Colour::subtitle, 14, 280),
                                     themedText("At startup", Colour::subtitle, 14, 480),
                                     themedText("Display", Colour::subtitle, 14, 560)},
      m_quarterNoteRows(themedText("rows", Colour::blocktext, 200, 350)),
      m_highlightLabel(themedText("Highlight pattern rows every", Colour::blocktext, 14, 590)),
      m_highlightUnit(themedText("rows", Colour::blocktext, 255, 590)),
      m_themeNote(themedText("(restart Quorvel to apply changes)", Colour::blocktext, 420, 422))
{
    // The values passed to the controls above last only until here; load() puts the model's own in
    // their place.
    load();
}

void DefaultsPanel::load()
{
    preserveUnquantized.checked = m_settings.preserveUnquantizedNotes;
    rowsPerQuarterNote.setValue(m_settings.rowsPerQuarterNote);
    patternSize.setValue(m_settings.defaultPatternSize);
    songVolume.setValue(m_settings.defaultSongVolume);
    reopenLastSong.checked = m_settings.openLastFileAtStart;
    rowHighlight.setValue(m_settings.patternRowHighlight);
    previewReverb.setValue(m_settings.notePreviewReverb);
    theme.setText(m_settings.theme);
    theme.moveCaretToEnd();
    // Comes after the slider is set, because the unit text is made from the slider and not from
    // the setting.
    showHighlightUnit();
}

void DefaultsPanel::showHighlightUnit()
{
    m_highlightUnit.setString(rowHighlight.value() == 1 ? "rows (disabled)" : "rows");
}

bool DefaultsPanel::update(UiInput& input)
{
    Settings& s = m_settings;
    if (theme.update(input))
        s.theme = theme.text();
    if (preserveUnquantized.update(input))
        s.preserveUnquantizedNotes = preserveUnquantized.checked;
    if (reopenLastSong.update(input))
        s.openLastFileAtStart = reopenLastSong.checked;
    if (rowsPerQuarterNote.update(input))
        s.rowsPerQuarterNote = rowsPerQuarterNote.value();
    if (patternSize.update(input))
        s.defaultPatternSize = patternSize.value();
    if (songVolume.update(input))
        s.defaultSongVolume = songVolume.value();
    if (previewReverb.update(input))
        s.notePreviewReverb = previewReverb.value();
    // This block returns from update(), so it has to stay last: a control handled below it would
    // miss its input in that frame. The comparison with the model drops a reported change that
    // ends on the value already stored, and it must come before the assignment or it would see no
    // difference.
    if (rowHighlight.update(input) && rowHighlight.value() != s.patternRowHighlight) {
        s.patternRowHighlight = rowHighlight.value();
        showHighlightUnit();
        return true;
    }
    return false;
}

void DefaultsPanel::draw(DrawBatch& batch) const
{
    for (const sf::Text& t : m_titles)
        batch.addText(t);
    batch.addCheckBox(preserveUnquantized);
    batch.addSlider(rowsPerQuarterNote);
    batch.addText(m_quarterNoteRows);
    batch.addSlider(patternSize);
    batch.addSlider(songVolume);
    batch.addCheckBox(reopenLastSong);
    batch.addText(m_highlightLabel);
    batch.addSlider(rowHighlight);
    batch.addText(m_highlightUnit);
    batch.addSlider(previewReverb);
    batch.addTextInput(theme);
    batch.addText(m_themeNote);
}

} // namespace quorvel
