/*
 * Joins four panels into one screen and shares each frame's input among them. activate() reloads
 * them from the model and the devices, update() hands them the input one after another, and draw()
 * collects them into a single batch. While the mouse is over the side panel, only the sound device
 * panel may still be updated.
 */
#include "editors/settings/settings_editor.h"

#include "config/settings.h"
#include "gui/draw_batch.h"
#include "gui/ui_input.h"

namespace quorvel {

namespace {
// At a logical width of 1280, an x above 1065 counts as the side panel.
constexpr int kSidePanelWidth = 215;
}

SettingsEditor::SettingsEditor(ScreenShell& shell, const SettingsEditorParts& parts)
    : ScreenBase(shell, Colour::blockbg), midi(parts.midi), audio(parts.settings, parts.audio),
      defaults(parts.settings), keyMap(parts.settings.keyMap, parts.keyboardPresets),
      m_host(parts.host)
{
}

void SettingsEditor::activate()
{
    midi.load();
    audio.load();
    defaults.load();
    keyMap.load();
}

void SettingsEditor::update()
{
    UiInput& input = m_shell.input();
    // A pending reopen still happens when the button is let go over the side panel.
    if (input.mouseX > input.logicalWidth - kSidePanelWidth) {
        if (!input.leftHeld)
            audio.update(input);
        return;
    }
    if (defaults.update(input))
        m_host.rowHighlightChanged(defaults.rowHighlight.value());
    midi.update(input);
    keyMap.update(input);
    audio.update(input);
}

void SettingsEditor::handleEvent(const ScreenEvent& event)
{
    if (event.type == ScreenEvent::Type::KeyPressed && keyMap.active())
        keyMap.keyPressed(event.key);
    ScreenBase::handleEvent(event);
}

bool SettingsEditor::allowNotes() const
{
    // Typed letters belong to the theme's name or to the key map while either has the keyboard.
    return !defaults.theme.focused() && !keyMap.active();
}

void SettingsEditor::draw()
{
    DrawBatch& batch = m_shell.batch();
    batch.reset();
    addBackground(batch);
    midi.draw(batch);
    audio.draw(batch);
    defaults.draw(batch);
    keyMap.draw(batch);
    m_shell.flushBatch();
}

} // namespace quorvel
