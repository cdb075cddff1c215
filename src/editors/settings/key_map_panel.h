// The settings screen's "Keyboard-Note Mappings": the 36 note slots beside the keys that play
// them, scrolling and selecting together. While either list has the keyboard, a pressed key takes
// the selected slot; the context menu's "Reset this key" unmaps the slot; the preset buttons load
// a layout.
#pragma once

#include "gui/button.h"
#include "gui/context_menu.h"
#include "gui/list_box.h"

#include <SFML/Graphics/Text.hpp>

#include <array>

namespace quorvel {

class DrawBatch;
class IniDocument;
struct NoteKeyMap;

class KeyMapPanel {
  public:
    static constexpr const char* kPresets[3] = {"AZERTY", "QWERTY", "QWERTZ"};

    KeyMapPanel(NoteKeyMap& map, const IniDocument& presets);

    // The key list from the map's rows, the selection from its selected row.
    void load();
    void update(UiInput& input);
    // A key pressed while a list is active; true when the map changed.
    bool keyPressed(int code);
    // Either list has the keyboard: keys assign instead of playing.
    bool active() const { return notes.focused || keys.focused; }
    void draw(DrawBatch& batch) const;

    ListBox notes;
    ListBox keys;
    std::array<Button, 3> presetButtons;
    ContextMenu menu;

  private:
    void showKeys();
    void follow(const ListBox& leader, ListBox& other);

    NoteKeyMap& m_map;
    const IniDocument& m_presets;
    sf::Text m_title;
    sf::Text m_hint;
    sf::Text m_presetsText;
};

} // namespace quorvel
