/*
 * Copies, pastes and removes whole instrument records in the engine's song. Copy fills a clipboard
 * that paste later writes over another slot; both touch the records under the engine's lock. Paste
 * and removal mark the song modified, but only once they have succeeded.
 */
#include "editors/instr_editor.h"

#include "engine/fm_engine.h"
#include "engine/voice.h"

namespace quorvel {

InstrEditor::InstrEditor(ScreenShell& shell) : ScreenBase(shell, Colour::blockbg)
{
    // Added in the order of MenuItem, whose values are the positions of these entries.
    m_instrumentMenu.addItem("Copy");
    m_instrumentMenu.addItem("Paste");
    m_instrumentMenu.addItem("Remove");
}

bool InstrEditor::copyInstrument(int index)
{
    FmEngine& engine = m_shell.engine();
    EngineLock guard(engine.lock);
    if (index < 0 || index >= engine.instrumentCount || index >= int(engine.instruments.size()))
        return false;
    m_clipboard = engine.instruments[index];
    m_clipboardFilled = true;
    return true;
}

bool InstrEditor::pasteInstrument(int index)
{
    if (!m_clipboardFilled)
        return false;
    FmEngine& engine = m_shell.engine();
    {
        EngineLock guard(engine.lock);
        if (index < 0 || index >= engine.instrumentCount || index >= int(engine.instruments.size()))
            return false;
        // Validation and the change notice follow under the same lock, so the engine is told about
        // a checked record.
        engine.instruments[index] = m_clipboard;
        validateInstrument(engine.instruments[index]);
        instrumentChanged(engine, index);
    }
    m_shell.setSongModified(true);
    return true;
}

bool InstrEditor::removeInstrumentAt(int index)
{
    FmEngine& engine = m_shell.engine();
    if (index < 0 || index >= engine.instrumentCount)
        return false;
    removeInstrument(engine, index);
    m_shell.setSongModified(true);
    return true;
}

} // namespace quorvel
