// "DX7 bank": the voices of a DX7 bank in a list. The instrument editor puts the chosen voice into
// the current instrument while the popup is open, so the keyboards play it; "Load" keeps it,
// "Add all" appends the whole bank as new instruments, "Cancel" leaves everything as it was.
#pragma once

#include "engine/instrument.h"

#include <string>
#include <vector>

namespace sf {
class Text;
}

namespace quorvel {

class Button;
class ListBox;
class Popup;
struct PopupEvent;
struct UiInput;

// A bank as the popup offers it: the converted voices with their names and what their routing
// cannot hold, and the file's warnings (a wrong checksum, clamped values).
struct Dx7BankChoice {
    std::string path;
    std::vector<Instrument> voices;
    std::vector<std::string> names;
    std::vector<int> algorithms;    // 1..32
    std::vector<std::string> notes; // "" when the routing is the DX7's
    std::vector<std::string> warnings;
};

struct Dx7BankPopup {
    enum class Answer { None, Choose, Load, AddAll, Cancel };

    ListBox& voices;
    sf::Text& algorithm; // the chosen voice's algorithm and its routing note
    Button& load;
    Button& addAll;
    Button& cancel;

    static Dx7BankPopup build(Popup& popup, const Dx7BankChoice& bank);
    // The first voice chosen, the list taking the arrow keys.
    void preset(const Dx7BankChoice& bank, UiInput& input);
    // Shows the algorithm of the chosen voice.
    void describe(const Dx7BankChoice& bank);
    Answer answer(const PopupEvent& event) const;
    int chosen() const;
};

} // namespace quorvel
