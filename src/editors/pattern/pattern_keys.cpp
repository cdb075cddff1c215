/*
 * Turns a key event into an operation code plus a flag telling whether the key is used up. Two
 * stateless functions do it, one for the pattern list and one for the grid, and nothing is carried
 * out here. They differ on keys they don't know: the list swallows them, while the grid leaves
 * them to its caller.
 */
#include "editors/pattern/pattern_keys.h"

#include <SFML/Window/Keyboard.hpp>

namespace quorvel {
namespace {

PatternKeyAction handled(PatternKeyOp op, int semitones = 0)
{
    return {op, semitones, true};
}

} // namespace

PatternKeyAction patternListKeyAction(const ScreenEvent& event)
{
    if (event.control) {
        switch (event.key) {
        case sf::Keyboard::C:
            return handled(PatternKeyOp::ListCopy);
        case sf::Keyboard::D:
            return handled(PatternKeyOp::ListDuplicate);
        case sf::Keyboard::V:
            return handled(PatternKeyOp::ListPaste);
        case sf::Keyboard::X:
            return handled(PatternKeyOp::ListCut);
        default:
            break;
        }
    }
    // The Ctrl switch breaks out instead of returning, so Ctrl+Delete deletes the list entry just
    // as Delete does.
    if (event.key == sf::Keyboard::Delete)
        return handled(PatternKeyOp::ListDelete);
    // An unknown key still counts as handled, with the operation None.
    return handled(PatternKeyOp::None);
}

PatternKeyAction patternEditKeyAction(const ScreenEvent& event)
{
    if (event.control) {
        switch (event.key) {
        case sf::Keyboard::A:
            return handled(PatternKeyOp::SelectAll);
        case sf::Keyboard::C:
            return handled(PatternKeyOp::Copy);
        case sf::Keyboard::X:
            return handled(PatternKeyOp::Cut);
        case sf::Keyboard::V:
            return handled(PatternKeyOp::Paste);
        case sf::Keyboard::F:
            return handled(PatternKeyOp::Search);
        case sf::Keyboard::Z:
            return handled(PatternKeyOp::Undo);
        case sf::Keyboard::Y:
            return handled(PatternKeyOp::Redo);
        default:
            // Returning here keeps Ctrl out of the tables below: Ctrl+Delete and Ctrl+Shift+D come
            // back unhandled.
            return {};
        }
    }
    switch (event.key) {
    case sf::Keyboard::Equal:
        return handled(PatternKeyOp::NoteOff);
    case sf::Keyboard::Delete:
        return handled(PatternKeyOp::DeleteSelection);
    case sf::Keyboard::Add:
        return handled(PatternKeyOp::StepUp);
    case sf::Keyboard::Subtract:
        return handled(PatternKeyOp::StepDown);
    case sf::Keyboard::F3:
        return handled(PatternKeyOp::SearchAgain);
    default:
        break;
    }
    // The keys above ignore Shift, so Shift with Equal still gives NoteOff; a plain D, E, F or R
    // ends here unhandled.
    if (!event.shift)
        return {};
    switch (event.key) {
    case sf::Keyboard::D:
        return handled(PatternKeyOp::Transpose, -12);
    case sf::Keyboard::E:
        return handled(PatternKeyOp::Transpose, 12);
    case sf::Keyboard::F:
        return handled(PatternKeyOp::Transpose, -1);
    case sf::Keyboard::R:
        return handled(PatternKeyOp::Transpose, 1);
    default:
        return {};
    }
}

} // namespace quorvel
