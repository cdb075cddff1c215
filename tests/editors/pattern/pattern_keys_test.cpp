// The pattern screen's key-to-operation mapping, read without a window.
#include "editors/pattern/pattern_keys.h"

#include <SFML/Window/Keyboard.hpp>
#include <gtest/gtest.h>

namespace quorvel {
namespace {

// The modifiers travel inside the event, so the mapping can be tested without any keyboard state.
// Both default to false, which makes press(K::E) the plain letter and press(K::E, false, true) the
// same letter with Shift.
ScreenEvent press(sf::Keyboard::Key key, bool control = false, bool shift = false)
{
    ScreenEvent e;
    e.type = ScreenEvent::Type::KeyPressed;
    e.key = key;
    e.control = control;
    e.shift = shift;
    return e;
}

TEST(PatternKeys, TheGridsKeysAndWhatTheyLeaveToTheCursorAndTheNotes)
{
    using K = sf::Keyboard;
    using Op = PatternKeyOp;
    // What one key event must map to. Semitones is 0 for each operation except Transpose, and
    // handled tells whether the grid consumes the key or leaves it to others.
    struct Case {
        ScreenEvent event;
        Op op;
        int semitones;
        bool handled;
    };
    // The same key appears with different modifiers on purpose: Ctrl+F searches, Shift+F
    // transposes by -1 and F3 searches again. E transposes by 12 with Shift but is left alone
    // without it. Shift by itself is not enough, as Shift+Q stays unhandled.
    const Case cases[] = {
        {press(K::A, true), Op::SelectAll, 0, true},
        {press(K::C, true), Op::Copy, 0, true},
        {press(K::X, true), Op::Cut, 0, true},
        {press(K::V, true), Op::Paste, 0, true},
        {press(K::F, true), Op::Search, 0, true},
        {press(K::Z, true), Op::Undo, 0, true},
        {press(K::Y, true), Op::Redo, 0, true},
        {press(K::F3), Op::SearchAgain, 0, true},
        {press(K::Equal), Op::NoteOff, 0, true},
        {press(K::Equal, false, true), Op::NoteOff, 0, true},
        {press(K::Delete), Op::DeleteSelection, 0, true},
        {press(K::Add), Op::StepUp, 0, true},
        {press(K::Subtract), Op::StepDown, 0, true},
        // Shift with the letter in the same event transposes.
        {press(K::D, false, true), Op::Transpose, -12, true},
        {press(K::E, false, true), Op::Transpose, 12, true},
        {press(K::F, false, true), Op::Transpose, -1, true},
        {press(K::R, false, true), Op::Transpose, 1, true},
        // Left to note entry and the cursor.
        {press(K::E), Op::None, 0, false},
        {press(K::Q, false, true), Op::None, 0, false},
        {press(K::Down, true), Op::None, 0, false},
        {press(K::Up), Op::None, 0, false},
    };
    for (const Case& c : cases) {
        const PatternKeyAction a = patternEditKeyAction(c.event);
        EXPECT_EQ(a.op, c.op) << c.event.key << " ctrl " << c.event.control;
        EXPECT_EQ(a.semitones, c.semitones) << c.event.key;
        EXPECT_EQ(a.handled, c.handled) << c.event.key;
    }
}

TEST(PatternKeys, TheFocusedListTakesEveryKey)
{
    using K = sf::Keyboard;
    // The list gives the grid's shortcuts its own operations: Ctrl+C is ListCopy here and Copy in
    // the grid.
    EXPECT_EQ(patternListKeyAction(press(K::C, true)).op, PatternKeyOp::ListCopy);
    EXPECT_EQ(patternListKeyAction(press(K::D, true)).op, PatternKeyOp::ListDuplicate);
    EXPECT_EQ(patternListKeyAction(press(K::V, true)).op, PatternKeyOp::ListPaste);
    EXPECT_EQ(patternListKeyAction(press(K::X, true)).op, PatternKeyOp::ListCut);
    EXPECT_EQ(patternListKeyAction(press(K::Delete)).op, PatternKeyOp::ListDelete);
    // A plain E gives None in both mappings, but the grid reports it unhandled and the list
    // handled. Callers therefore have to look at handled, not just at op.
    const PatternKeyAction other = patternListKeyAction(press(K::E));
    EXPECT_EQ(other.op, PatternKeyOp::None);
    EXPECT_TRUE(other.handled) << "the list keeps keys it does nothing with";
}

} // namespace
} // namespace quorvel
