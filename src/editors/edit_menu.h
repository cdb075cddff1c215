// The menu under the top bar's Edit button: "Undo" and "Redo" first, then the entries of the
// screen that owns it. Each screen with an undo history keeps one.
#pragma once

#include "gui/context_menu.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace quorvel {

class EditMenu {
  public:
    using Entry = std::pair<const char*, ContextMenu::Action>;

    // Undo and Redo run the screen's history; the screen's own entries follow them.
    EditMenu(ContextMenu::Action undo, ContextMenu::Action redo,
             std::initializer_list<Entry> screenEntries = {});
    // The entries point into the screen that made them: the menu stays with it.
    EditMenu(const EditMenu&) = delete;
    EditMenu& operator=(const EditMenu&) = delete;

    // The labels of Undo and Redo say when there is nothing to undo or redo; choosing them then
    // does nothing, so the entries keep their places.
    void setAvailable(bool canUndo, bool canRedo);
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }

    // While the menu is open: runs the entry a release or Enter chose this frame; true when one
    // was chosen.
    bool runChosen(UiInput& input) { return m_menu.runChosen(input); }

    ContextMenu& menu() { return m_menu; }

  private:
    ContextMenu m_menu;
    bool m_canUndo = true;
    bool m_canRedo = true;
};

} // namespace quorvel
