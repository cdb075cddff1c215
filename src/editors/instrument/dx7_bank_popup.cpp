/*
 * Fills a popup with the voices of a bank and turns its events into answers for the caller.
 * build() creates the controls, preset() selects the first voice and gives the list the keyboard,
 * and describe() rewrites the algorithm text from the current row. The row index ties everything
 * together: row v stands for entry v of the bank's parallel vectors.
 */
#include "editors/instrument/dx7_bank_popup.h"

#include "gui/popup.h"

namespace quorvel {

Dx7BankPopup Dx7BankPopup::build(Popup& popup, const Dx7BankChoice& bank)
{
    const int w = popup.width();
    const int h = popup.height();
    ListBox& voices = popup.addListBox({.x = 10,
                                        .y = 10,
                                        .visibleRows = 16,
                                        .width = 170,
                                        .textOffset = 4,
                                        .multipleSelection = false});
    for (size_t v = 0; v < bank.names.size(); ++v) {
        char number[24];
        std::snprintf(number, sizeof number, "%2zu  ", v + 1);
        voices.addItem(number + (bank.names[v].empty() ? std::string("(no name)") : bank.names[v]));
    }
    popup.addText(195, 10, "Choose a voice and play it\non the keyboard.", 13);
    sf::Text& algorithm = popup.addText(195, 60, "", 13);
    std::string warnings;
    for (const std::string& line : bank.warnings)
        warnings += (warnings.empty() ? "" : "\n") + line;
    if (!warnings.empty())
        popup.addText(10, 292, warnings, 12);
    Button& load = popup.addButton(w - 70, h - 50, "Load");
    // Enter loads the chosen voice.
    popup.setDefaultButton(load);
    // The braces fill the reference members in declaration order, voices, algorithm, load, addAll,
    // cancel, so reordering the struct means reordering this list. The struct owns none of these
    // controls.
    return {voices, algorithm, load, popup.addButton(w - 170, h - 50, "Add all"),
            popup.addButton(20, h - 50, "Cancel")};
}

void Dx7BankPopup::preset(const Dx7BankChoice& bank, UiInput& input)
{
    voices.focused = true;
    input.keyboardFocus = &voices;
    if (voices.count() > 0)
        voices.select(0, true);
    describe(bank);
}

void Dx7BankPopup::describe(const Dx7BankChoice& bank)
{
    const int v = chosen();
    // An empty list or a missing selection clears the text, so no earlier voice's description
    // stays behind.
    if (v < 0 || v >= int(bank.algorithms.size())) {
        algorithm.setString("");
        return;
    }
    std::string text = "Algorithm " + std::to_string(bank.algorithms[size_t(v)]);
    const std::string& note = bank.notes[size_t(v)];
    if (!note.empty()) {
        // Two lines of the narrow column: the note is cut after its first half's last space.
        std::string wrapped = note;
        // For a 30-character note the search runs backwards from index 19, so the last space at or
        // before it becomes the line break. Without such a space the note stays on one line.
        const size_t space = wrapped.rfind(' ', wrapped.size() / 2 + 4);
        if (space != std::string::npos)
            wrapped[space] = '\n';
        text += ":\n" + wrapped;
    }
    algorithm.setString(text);
}

Dx7BankPopup::Answer Dx7BankPopup::answer(const PopupEvent& event) const
{
    if (event.from(voices))
        return Answer::Choose;
    // Load without a selected row answers Cancel, so a Load answer means chosen() is not negative.
    if (event.from(load))
        return chosen() >= 0 ? Answer::Load : Answer::Cancel;
    if (event.from(addAll))
        return Answer::AddAll;
    if (event.from(cancel))
        return Answer::Cancel;
    return Answer::None;
}

int Dx7BankPopup::chosen() const
{
    return voices.current();
}

} // namespace quorvel
