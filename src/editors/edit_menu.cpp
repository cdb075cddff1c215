/*
 * Builds a screen's menu and relabels its first two entries as the undo history changes, with each
 * callback checking the stored flags before it runs.
 */
#include "editors/edit_menu.h"

namespace quorvel {

EditMenu::EditMenu(ContextMenu::Action undo, ContextMenu::Action redo,
                   std::initializer_list<Entry> screenEntries)
{
    m_menu.addItem("Undo", [this, undo = std::move(undo)] {
        if (m_canUndo && undo)
            undo();
    });
    m_menu.addItem("Redo", [this, redo = std::move(redo)] {
        if (m_canRedo && redo)
            redo();
    });
    for (const Entry& entry : screenEntries)
        m_menu.addItem(entry.first, entry.second);
    // Both flags start as true, so this first call sees a change in each and puts up the "Nothing
    // to" labels.
    setAvailable(false, false);
}

void EditMenu::setAvailable(bool canUndo, bool canRedo)
{
    // The first two entries are Undo and Redo.
    if (canUndo != m_canUndo)
        m_menu.setItem(0, canUndo ? "Undo" : "Nothing to undo");
    if (canRedo != m_canRedo)
        m_menu.setItem(1, canRedo ? "Redo" : "Nothing to redo");
    m_canUndo = canUndo;
    m_canRedo = canRedo;
}

} // namespace quorvel
