/*
 * Builds a menu with Undo and Redo ahead of the screen's own entries, and relabels those two when
 * their availability changes.
 */
#include "editors/edit_menu.h"

namespace quorvel {

EditMenu::EditMenu(std::initializer_list<const char*> screenEntries)
{
    m_menu.addItem("Undo");
    m_menu.addItem("Redo");
    for (const char* entry : screenEntries)
        m_menu.addItem(entry);
    setAvailable(false, false);
}

void EditMenu::setAvailable(bool canUndo, bool canRedo)
{
    if (canUndo != m_canUndo)
        m_menu.setItem(kUndo, canUndo ? "Undo" : "Nothing to undo");
    if (canRedo != m_canRedo)
        m_menu.setItem(kRedo, canRedo ? "Redo" : "Nothing to redo");
    m_canUndo = canUndo;
    m_canRedo = canRedo;
}

int EditMenu::chosen(UiInput& input)
{
    if (!m_menu.isOpen(input))
        return -1;
    const int item = m_menu.chosenItem(input);
    // The item can still be picked under its "Nothing to" label, so that pick reports -1, just as
    // a closed menu does.
    if ((item == kUndo && !m_canUndo) || (item == kRedo && !m_canRedo))
        return -1;
    return item;
}

} // namespace quorvel
