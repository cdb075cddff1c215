/*
 * Shows a note map as two lists that act as one, and edits it through a key press, a context menu
 * or a preset. Both lists have one entry for each note slot, and an entry's index is the slot
 * number. The edits run the same way: change the map, rebuild its display rows with
 * refreshKeyMapDisplay(), then copy those rows to the list with showKeys(). The selection is
 * stored in the map's selectedRow, so it goes along when the map is passed to an edit.
 */
#include "editors/settings/key_map_panel.h"

#include "config/key_map.h"
#include "gui/draw_batch.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/themed_text.h"

namespace quorvel {

KeyMapPanel::KeyMapPanel(NoteKeyMap& map, const IniDocument& presets)
    : notes(800, 120, 16, 90, 4, false),
      keys(894, 120, 16, 90, 4, false), presetButtons{Button(884, 410, 62, 2, kPresets[0]),
                                                      Button(884, 438, 62, 2, kPresets[1]),
                                                      Button(884, 466, 62, 2, kPresets[2])},
      m_map(map), m_presets(presets),
      m_title(themedText("Keyboard-Note Mappings", Colour::subtitle, 800, 80)),
      m_hint(themedText("Select note then press a key", Colour::blocktext, 800, 100)),
      m_presetsText(themedText("Presets :", Colour::blocktext, 800, 410))
{
    // The action holds `this`, so the panel must stay at one address while the menu can still run
    // it.
    menu.addItem("Reset this key", [this] {
        resetNoteKey(m_map);
        refreshKeyMapDisplay(m_map);
        showKeys();
    });
    // Slots in pitch order, lowest first: the three octaves read top to bottom.
    for (int r = 0; r < kNoteSlotCount; ++r) {
        notes.addItem(noteRowName(r));
        keys.addItem("");
    }
    // Comes after the loop, since showKeys() sets texts by index and needs the entries to be
    // there.
    load();
}

void KeyMapPanel::load()
{
    refreshKeyMapDisplay(m_map);
    showKeys();
    // A selectedRow outside the slots leaves the selection of both lists as it is.
    if (m_map.selectedRow >= 0 && m_map.selectedRow < kNoteSlotCount) {
        notes.select(m_map.selectedRow, true);
        keys.select(m_map.selectedRow, true);
    }
}

void KeyMapPanel::showKeys()
{
    for (int r = 0; r < kNoteSlotCount; ++r)
        if (keys.itemText(r) != m_map.keyRows[size_t(r)])
            keys.setItemText(r, m_map.keyRows[size_t(r)]);
}

void KeyMapPanel::follow(const ListBox& leader, ListBox& other)
{
    if (other.current() != leader.current())
        other.select(leader.current());
    if (other.first() != leader.first())
        other.setFirst(leader.first());
    m_map.selectedRow = leader.current();
}

void KeyMapPanel::update(UiInput& input)
{
    // While the menu is open it takes the frame alone, so a click on it cannot also change the
    // lists or press a preset beneath it.
    if (menu.isOpen(input)) {
        menu.runChosen(input);
        return;
    }
    const bool rightOnList =
        input.rightReleased && (notes.isMouseOver(input) || keys.isMouseOver(input));
    if (notes.update(input))
        follow(notes, keys);
    if (keys.update(input))
        follow(keys, notes);
    // The menu opens on the release of the right button over an entry, which the press selected
    // in both lists.
    if (rightOnList)
        menu.openAt(input, input.mouseX, input.mouseY);

    for (int i = 0; i < 3; ++i) {
        presetButtons[size_t(i)].update(input);
        if (presetButtons[size_t(i)].clicked(input)) {
            applyKeyboardPreset(m_map, m_presets, kPresets[i]);
            refreshKeyMapDisplay(m_map);
            showKeys();
        }
    }
}

bool KeyMapPanel::keyPressed(int code)
{
    if (!assignKeyToNote(m_map, code))
        return false;
    refreshKeyMapDisplay(m_map);
    showKeys();
    return true;
}

void KeyMapPanel::draw(DrawBatch& batch) const
{
    batch.addText(m_title);
    batch.addText(m_hint);
    batch.addListBox(notes);
    batch.addListBox(keys);
    batch.addText(m_presetsText);
    for (const Button& b : presetButtons)
        batch.addButton(b);
}

} // namespace quorvel
