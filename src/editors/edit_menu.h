// The menu under the top bar's Edit button: "Undo" and "Redo" first, then the entries of the
// screen that owns it. Each screen with an undo history keeps one.
#pragma once

#include "gui/context_menu.h"

#include <initializer_list>

namespace quorvel {

class EditMenu {
  public:
    static constexpr int kUndo = 0;
    static constexpr int kRedo = 1;
    static constexpr int kFirstScreenEntry = 2;

    explicit EditMenu(std::initializer_list<const char*> screenEntries);

    // The labels of Undo and Redo say when there is nothing to undo or redo; choosing them then
    // does nothing, so the entries keep their places.
    void setAvailable(bool canUndo, bool canRedo);
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }

    // While the menu is open: the entry a release chose this frame (kUndo, kRedo or
    // kFirstScreenEntry + i), -1 when none. Undo and Redo are not reported while unavailable.
    int chosen(UiInput& input);

    ContextMenu& menu() { return m_menu; }

  private:
    ContextMenu m_menu;
    bool m_canUndo = true;
    bool m_canRedo = true;
};

} // namespace quorvel
