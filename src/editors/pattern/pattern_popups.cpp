// Sections: building the kinds; presets after the memory is restored; rules and confirmations;
// the effect popup's refresh.
#include "editors/pattern/pattern_popups.h"

#include "engine/fm_engine.h"
#include "gui/popup.h"
#include "gui/resources.h"

#include <cstdlib>
#include <string>

namespace quorvel {
namespace {

// Indexed by the number of semitones, so position 7 is the perfect fifth; the 25 entries cover 0
// to 24, the reach of the "Transpose" slider in either direction.
constexpr const char* kIntervals[25] = {"Perfect unison",
                                        "Minor second",
                                        "Major second",
                                        "Minor third",
                                        "Major third",
                                        "Perfect fourth",
                                        "Tritone",
                                        "Perfect fifth",
                                        "Minor sixth",
                                        "Major sixth",
                                        "Minor seventh",
                                        "Major seventh",
                                        "Perfect octave",
                                        "Minor ninth",
                                        "Major ninth",
                                        "Minor tenth",
                                        "Major tenth",
                                        "Perfect eleventh",
                                        "Augmented eleventh",
                                        "Perfect twelfth",
                                        "Minor thirteenth",
                                        "Major thirteenth",
                                        "Minor fourteenth",
                                        "Major fourteenth",
                                        "Double octave"};

// Search and replace: widget indices in creation order.
namespace sr {
// These numbers must follow the order of the addCheckBox calls in build(): five search boxes,
// "Replace with" as 5, "Transposed note" as 6, then the five replace boxes from 7. The search and
// replace groups must each stay consecutive and in the same field order, because confirmSearch()
// reaches them as kNote + i and kReplaceNote + i.
constexpr int kNote = 0, kVolume = 1, kInstrument = 2, kEffect = 3, kEffectValue = 4;
constexpr int kReplaceWith = 5, kTransposed = 6, kReplaceNote = 7, kReplaceVolume = 8,
              kReplaceInstrument = 9, kReplaceEffect = 10, kReplaceEffectValue = 11;
// The three scope boxes follow each other in the order of SearchScope, since confirmSearch() casts
// the offset from this index straight to the enum.
constexpr int kScopeSong = 12; // then pattern, selection
// Sliders
constexpr int kNoteSlider = 0, kVolumeSlider = 1, kEffectValueSlider = 2, kSemitoneSlider = 3,
              kReplaceNoteSlider = 4, kReplaceVolumeSlider = 5, kReplaceEffectValueSlider = 6;
// Lists
constexpr int kInstrumentList = 0, kEffectList = 1, kReplaceInstrumentList = 2,
              kReplaceEffectList = 3;
} // namespace sr

// Gives "index name", such as "3 Bass". The index must lie below instrumentCount(), as it is used
// on the vector without a check.
std::string instrumentItem(const FmEngine& engine, int index)
{
    const Instrument& ins = engine.instruments[size_t(index)];
    size_t n = 0;
    // The name is a fixed array that may be filled to its last byte without a terminator, so the
    // length test comes before the read.
    while (n < sizeof(ins.name) && ins.name[n])
        ++n;
    return std::to_string(index) + " " + std::string(ins.name, n);
}

// Without an engine the lists simply come out empty. The smaller of the stored count and the
// vector's size is taken, so that no list item refers to an instrument outside the vector.
int instrumentCount(const FmEngine* engine)
{
    if (!engine)
        return 0;
    return std::min<int>(engine->instrumentCount, int(engine->instruments.size()));
}

// Turns a slider or list value into a cell byte: 64 stays 64, while -1, the "Any" or "None" end of
// the search sliders, and whatever lies above 254 become kEmpty.
uint8_t byteOrEmpty(int value)
{
    return value < 0 || value > 254 ? kEmpty : uint8_t(value);
}

} // namespace

// The direction is dropped, so -7 and 7 both give "Perfect fifth"; beyond 24 semitones the result
// is an empty string, not null. The strings are static and never need freeing.
const char* intervalName(int semitones)
{
    const int s = std::abs(semitones);
    return s <= 24 ? kIntervals[s] : "";
}

// Registers two callbacks per kind: one creates the widgets, the other presets them from the
// cursor's cell. Both capture this object's address, so it must stay in place for as long as the
// popup may call them.
PatternPopups::PatternPopups(Popup& popup, Run run) : m_popup(popup), m_run(std::move(run))
{
    // This list names the same kinds as ownsKind(). A new kind has to be added to both, and needs
    // its case in build().
    for (PopupKind kind : {PopupKind::ChangeInstrument, PopupKind::Volume, PopupKind::AddEffect,
                           PopupKind::SearchReplace, PopupKind::ReplaceCount, PopupKind::ChangeNote,
                           PopupKind::SetNote, PopupKind::InsertRows, PopupKind::RemoveRows})
        m_popup.setBuilder(
            kind, [this, kind](Popup&) { build(kind); },
            [this, kind](Popup&) { presetAfterRestore(kind); });
}

std::vector<PopupKind> PatternPopups::ownedPopupKinds() const
{
    std::vector<PopupKind> kinds;
    // Asks ownsKind() about each kind number, so the result follows that switch and needs no list
    // of its own.
    for (int k = 0; k < kPopupKindCount; ++k)
        if (ownsKind(PopupKind(k)))
            kinds.push_back(PopupKind(k));
    return kinds;
}

// handle() leaves a command in m_command, which is taken out and cleared before m_run is called.
// The callback may therefore open another popup, such as the replacement count, without the old
// command being seen again.
bool PatternPopups::popupEvent(Popup& /*popup*/, const PopupEvent& event)
{
    const bool stayOpen = handle(event);
    const PopupCommand command = takeCommand();
    if (command.type != PopupCommand::Type::None && m_run)
        m_run(command);
    return stayOpen;
}

bool PatternPopups::ownsKind(PopupKind kind)
{
    switch (kind) {
    case PopupKind::ChangeInstrument:
    case PopupKind::Volume:
    case PopupKind::AddEffect:
    case PopupKind::SearchReplace:
    case PopupKind::ReplaceCount:
    case PopupKind::ChangeNote:
    case PopupKind::SetNote:
    case PopupKind::InsertRows:
    case PopupKind::RemoveRows:
        return true;
    default:
        return false;
    }
}

// --- Building the kinds ----------------------------------------------------------------------

void PatternPopups::build(PopupKind kind)
{
    // Each widget type is numbered from 0 in creation order, and the preset and event code rely on
    // those numbers. "OK" is created before "Cancel" in every kind that has both, which makes
    // button 0 the confirmation.
    Popup& p = m_popup;
    const int w = p.width();
    const int h = p.height();
    switch (kind) {
    case PopupKind::ChangeInstrument: {
        ListBox& list = p.addListBox(10, 10, 17, 230, 4, false);
        // Items are added from instrument 0 without gaps, so the selected position is itself the
        // instrument number that handle() sends.
        for (int i = 0; i < instrumentCount(m_context.engine); ++i)
            list.addItem(instrumentItem(*m_context.engine, i));
        p.addButton(w - 90, h - 50, "OK");
        p.addButton(50, h - 50, "Cancel");
        break;
    }
    case PopupKind::Volume:
        p.addCheckBox(20, 20, "Set volume");
        p.addCheckBox(20, 80, "Scale volume");
        p.addCheckBox(20, 140, "Fade in/out");
        // Sliders 0 and 1 belong to the boxes of the same number; sliders 2 and 3 are the start
        // and end of the fade and share box 2.
        p.addSlider(160, 20, 0, 99, 99, 200, 1, "");
        p.addSlider(160, 80, 0, 200, 100, 200, 1, "%");
        p.addSlider(210, 140, 0, 99, 99, 200, 1, "");
        p.addSlider(210, 180, 0, 99, 99, 200, 1, "");
        p.addText(160, 140, "From\n\nTo");
        p.addButton(w - 50, h - 50, "OK");
        p.addButton(50, h - 50, "Cancel");
        p.checkBox(0).checked = true;
        break;
    case PopupKind::AddEffect: {
        p.addText(10, 10, "Effect type");
        // Texts 1 and 2 start empty and are filled by refreshEffectPopup(), as they depend on the
        // chosen effect.
        p.addText(250, 20, "");
        p.addText(252, 132, "", 12);
        ListBox& list = p.addListBox(20, 20, 18, 200, 4, false);
        for (const char* item : kEffectListItems)
            list.addItem(item);
        // Both sliders start with the full byte range and the same label; refreshEffectPopup()
        // then fits the range and label to the effect and hides the second slider when it has no
        // use.
        p.addSlider(250, 168, 0, 255, 0, 255, 1, "Value");
        p.addSlider(250, 188, 0, 255, 0, 255, 1, "Value");
        p.addPicture(atlas::kEffectScale, 249, 150);
        p.addButton(w - 50, h - 50, "OK");
        p.addButton(20, h - 50, "Cancel");
        break;
    }
    case PopupKind::SearchReplace: {
        p.addText(20, 20, "Search for :");
        // Creation order matters from here on: inserting a box among these calls shifts the later
        // ones and breaks the sr constants.
        for (auto [y, label] : {std::pair{100, "Note"},
                                {140, "Volume"},
                                {180, "Instrument"},
                                {300, "Effect"},
                                {410, "Effect value"}})
            p.addCheckBox(20, y, label);
        p.addCheckBox(382, 20, "Replace with");
        p.addCheckBox(420, 60, "Transposed note");
        for (auto [y, label] : {std::pair{100, "Note"},
                                {140, "Volume"},
                                {180, "Instrument"},
                                {300, "Effect"},
                                {410, "Effect value"}})
            p.addCheckBox(420, y, label);
        p.addCheckBox(220, h - 50, "The whole song");
        p.addCheckBox(400, h - 50, "This pattern");
        p.addCheckBox(550, h - 50, "Selection");
        // The minimum of -1 stands for "Any" on the search side and "None" on the replace side.
        // The semitone slider is created fourth, between the two groups, hence its index 3.
        p.addSlider(150, 100, -1, 128, 64, 200, 2, "");
        p.addSlider(150, 140, -1, 99, 0, 200, 1, "");
        p.addSlider(150, 410, -1, 255, 0, 200, 1, "");
        p.addSlider(600, 60, -24, 24, 0, 150, 1, "Semitones");
        p.addSlider(550, 100, -1, 128, 64, 200, 2, "");
        p.addSlider(550, 140, -1, 99, 0, 200, 1, "");
        p.addSlider(550, 410, -1, 255, 0, 200, 1, "");
        // Each pass adds an instrument list and then an effect list, which gives lists 0 and 1 for
        // searching and 2 and 3 for replacing. The extra first item moves the real entries down by
        // one, which confirmSearch() subtracts again.
        for (auto [x, first] : {std::pair{150, "Any"}, {550, "None"}}) {
            ListBox& instruments = p.addListBox(x, 180, 6, 200, 4, false);
            instruments.addItem(first);
            for (int i = 0; i < instrumentCount(m_context.engine); ++i)
                instruments.addItem(instrumentItem(*m_context.engine, i));
            ListBox& effects = p.addListBox(x, 300, 5, 200, 4, false);
            effects.addItem(first);
            for (const char* item : kEffectListItems)
                effects.addItem(item);
        }
        p.addButton(w - 50, h - 50, "OK");
        p.addButton(30, h - 50, "Cancel");
        p.checkBox(sr::kScopeSong).checked = true;
        break;
    }
    case PopupKind::ReplaceCount:
        // The argument is the count given to showReplaceCount(). This kind has no case in
        // handle(), so its button closes the matter without a command.
        p.addText(20, 20, std::to_string(p.argument()) + " occurrence(s) replaced");
        p.addButton(50, h - 50, "OK");
        p.setAutoClose(60);
        break;
    case PopupKind::ChangeNote:
        p.addCheckBox(20, 20, "Set note");
        p.addCheckBox(20, 80, "Transpose");
        p.addSlider(160, 20, 0, 128, 0, 200, 2, "");
        p.addSlider(160, 80, -24, 24, 0, 200, 1, "Semitones");
        p.addText(160, 110, "");
        p.addButton(w - 50, h - 50, "OK");
        p.addButton(50, h - 50, "Cancel");
        p.checkBox(0).checked = true;
        break;
    case PopupKind::SetNote:
        p.addSlider(20, 20, 0, 128, 0, 200, 2, "");
        p.addButton(w - 50, h - 50, "OK");
        p.addButton(50, h - 50, "Cancel");
        break;
    case PopupKind::InsertRows:
    case PopupKind::RemoveRows:
        // The argument is the starting row count, held within the slider's 1 to 128. A range
        // selection replaces it later in presetAfterRestore().
        p.addSlider(20, 40, 1, 128, std::clamp(p.argument(), 1, 128), 200, 1, "Number of rows");
        p.addButton(w - 50, h - 50, "OK");
        p.addButton(30, h - 50, "Cancel");
        break;
    default:
        break;
    }
}

// --- Presets after the memory is restored ----------------------------------------------------

void PatternPopups::presetAfterRestore(PopupKind kind)
{
    Popup& p = m_popup;
    const PatternCell& cell = m_context.cell;
    switch (kind) {
    case PopupKind::ChangeInstrument:
        // An empty instrument field, or a number past the end of the list, leaves the restored
        // choice alone.
        if (cell.instrument != kEmpty && cell.instrument < p.list(0).count())
            p.list(0).select(cell.instrument, true);
        break;
    case PopupKind::Volume:
        // Only a single cell has one volume to offer; for a range the restored settings stay as
        // they are.
        if (m_context.singleCell) {
            if (cell.volume == kEmpty)
                checkOnly(0, 3, 0);
            else
                p.slider(0).setValue(cell.volume);
        }
        break;
    case PopupKind::AddEffect:
        // The surroundings are read once per opening and must be set before refreshEffectPopup()
        // uses them for its texts. The engine is dereferenced here, so unlike the instrument lists
        // this popup needs a context with an engine.
        m_surroundings = effectSurroundings(*m_context.engine, m_context.pattern, m_context.row,
                                            m_context.channel);
        // The cell's effect is offered only when the cursor stands on sub-column kind 3; elsewhere
        // the restored effect and values remain.
        if (m_context.column == 3 && cell.effect != kEmpty) {
            const int index = effectListIndex(cell.effect);
            p.list(0).select(index, true);
            const char letter = effectListLetter(index);
            const EffectSliders values = splitEffectValue(letter, cell.effectValue);
            // An effect with two values gets 0 to 15 on each slider, the others 0 to 255. The
            // ranges are set before the values so that the values meet the limits of their own
            // effect.
            const int maximum = effectHasTwoValues(letter) ? 15 : 255;
            p.slider(0).setRange(0, maximum);
            p.slider(1).setRange(0, maximum);
            p.slider(0).setValue(values.first);
            p.slider(1).setValue(values.second);
        }
        refreshEffectPopup();
        break;
    case PopupKind::SearchReplace:
        refreshSearchSliderTexts();
        break;
    case PopupKind::ChangeNote:
        if (cell.note != kEmpty)
            p.slider(0).setValue(cell.note);
        // Needed even for an empty cell, because the interval text is built empty and must match
        // the restored semitone slider.
        refreshInterval();
        break;
    case PopupKind::RemoveRows:
    case PopupKind::InsertRows:
        // A range selection offers its own height; otherwise the count of last time stays.
        if (!m_context.singleCell)
            p.slider(0).setValue(m_context.selectionRows);
        break;
    default:
        break;
    }
}

void PatternPopups::showChangeInstrument(const PopupContext& context)
{
    // The context is stored before the popup is shown because build() and presetAfterRestore()
    // read it; the other show methods that take a context keep the same order.
    m_context = context;
    m_popup.show(PopupKind::ChangeInstrument);
}

void PatternPopups::showVolume(const PopupContext& context)
{
    m_context = context;
    m_popup.show(PopupKind::Volume);
}

void PatternPopups::showAddEffect(const PopupContext& context)
{
    m_context = context;
    m_popup.show(PopupKind::AddEffect);
}

void PatternPopups::showSearchReplace(const PopupContext& context)
{
    m_context = context;
    m_popup.show(PopupKind::SearchReplace);
}

void PatternPopups::showChangeNote(const PopupContext& context)
{
    m_context = context;
    m_popup.show(PopupKind::ChangeNote);
}

void PatternPopups::showSetNote(const PopupContext& context)
{
    m_context = context;
    m_popup.show(PopupKind::SetNote);
}

void PatternPopups::showInsertRows(const PopupContext& context)
{
    m_context = context;
    // The 1 becomes the popup's argument, which build() uses as the slider's starting value.
    m_popup.show(PopupKind::InsertRows, 1);
}

void PatternPopups::showRemoveRows(const PopupContext& context)
{
    m_context = context;
    m_popup.show(PopupKind::RemoveRows, 1);
}

void PatternPopups::showReplaceCount(int count)
{
    m_popup.show(PopupKind::ReplaceCount, count);
}

// --- Rules and confirmations -----------------------------------------------------------------

void PatternPopups::checkOnly(int first, int count, int index)
{
    // Makes a run of boxes behave as one choice. The index counts from the popup's first box, not
    // from `first`: checkOnly(12, 3, 13) leaves "This pattern" checked and clears its two
    // neighbours. Clicking the box already chosen keeps it checked.
    for (int i = first; i < first + count; ++i)
        m_popup.checkBox(i).checked = i == index;
}

void PatternPopups::refreshSearchSliderTexts()
{
    // Puts a word in place of -1 and leaves other values untouched. It has to run again after each
    // slider move and after the memory is restored.
    Popup& p = m_popup;
    for (int i : {sr::kNoteSlider, sr::kVolumeSlider, sr::kEffectValueSlider})
        if (p.slider(i).value() == -1)
            p.slider(i).setValueText("Any");
    for (int i : {sr::kReplaceNoteSlider, sr::kReplaceVolumeSlider, sr::kReplaceEffectValueSlider})
        if (p.slider(i).value() == -1)
            p.slider(i).setValueText("None");
}

void PatternPopups::refreshInterval()
{
    // Slider 1 is the transposition: at -7 the text reads "Interval : Perfect fifth".
    m_popup.text(0).setString(std::string("Interval : ") + intervalName(m_popup.slider(1).value()));
}

PopupCommand PatternPopups::takeCommand()
{
    // Copies the command out and resets the member, so a second call, or a later "Cancel", yields
    // type None.
    PopupCommand c = m_command;
    m_command = PopupCommand{};
    return c;
}

// Reads the whole search popup into one command. The query is filled in either case; the
// replacement part only when "Replace with" is checked.
PopupCommand PatternPopups::confirmSearch()
{
    Popup& p = m_popup;
    PopupCommand c;
    const auto checked = [&](int i) { return p.checkBox(i).checked; };
    // Undoes the shift made by the extra first item: instrument list position 3 gives instrument
    // 2, and position 0 or no selection gives kEmpty. For effects the position is turned into the
    // effect's letter, with the index held inside the letter table.
    const auto listByte = [&](int list, bool effect) -> uint8_t {
        const int item = p.list(list).current() - 1; // the first item is "Any" or "None"
        if (item < 0)
            return kEmpty;
        return effect ? uint8_t(kEffectListLetters[std::min(item, kEffectListSize - 1)])
                      : byteOrEmpty(item);
    };
    // The order matches both groups of boxes and the slots of `values`, so i = 2 means the
    // instrument in all three.
    const int fields[5] = {kSearchNote, kSearchVolume, kSearchInstrument, kSearchEffect,
                           kSearchEffectValue};
    for (int i = 0; i < 5; ++i)
        if (checked(sr::kNote + i))
            c.query.mask |= fields[i];
    // Values are stored whether or not their box is checked; the mask alone records which fields
    // the user ticked.
    c.query.values[0] = byteOrEmpty(p.slider(sr::kNoteSlider).value());
    c.query.values[1] = byteOrEmpty(p.slider(sr::kVolumeSlider).value());
    c.query.values[2] = listByte(sr::kInstrumentList, false);
    c.query.values[3] = listByte(sr::kEffectList, true);
    c.query.values[4] = byteOrEmpty(p.slider(sr::kEffectValueSlider).value());
    // If no scope box is checked, the command keeps its default, the whole song.
    for (int i = 0; i < 3; ++i)
        if (checked(sr::kScopeSong + i))
            c.scope = SearchScope(i);
    if (!checked(sr::kReplaceWith)) {
        c.type = PopupCommand::Type::Search;
        return c;
    }
    c.type = PopupCommand::Type::Replace;
    for (int i = 0; i < 5; ++i)
        if (checked(sr::kReplaceNote + i))
            c.replace.mask |= fields[i];
    // Transposing has its own mask bit beside the five fields. handle() keeps it from being
    // checked together with the replacement note.
    if (checked(sr::kTransposed))
        c.replace.mask |= kReplaceTranspose;
    c.replace.values[0] = byteOrEmpty(p.slider(sr::kReplaceNoteSlider).value());
    c.replace.values[1] = byteOrEmpty(p.slider(sr::kReplaceVolumeSlider).value());
    c.replace.values[2] = listByte(sr::kReplaceInstrumentList, false);
    c.replace.values[3] = listByte(sr::kReplaceEffectList, true);
    c.replace.values[4] = byteOrEmpty(p.slider(sr::kReplaceEffectValueSlider).value());
    c.replace.semitones = p.slider(sr::kSemitoneSlider).value();
    return c;
}

bool PatternPopups::handle(const PopupEvent& event)
{
    // Applies the popup's own rules to box, slider and list events, and fills m_command only on
    // button 0. "Cancel" therefore leaves type None, and popupEvent() runs nothing.
    Popup& p = m_popup;
    using Type = PopupEvent::Type;
    const int i = event.index;
    switch (event.kind) {
    case PopupKind::Volume:
        // Moving a slider also picks its box. Sliders 2 and 3 are both part of the fade, so the
        // index is capped at 2.
        if (event.type == Type::CheckBox)
            checkOnly(0, 3, i);
        else if (event.type == Type::Slider)
            checkOnly(0, 3, std::min(i, 2));
        else if (event.type == Type::Button && i == 0) {
            m_command.type = PopupCommand::Type::Selection;
            if (p.checkBox(1).checked) {
                m_command.op = SelectionOp::ScaleVolume;
                m_command.value1 = p.slider(1).value();
            } else if (p.checkBox(2).checked) {
                m_command.op = SelectionOp::FadeVolume;
                m_command.value1 = p.slider(2).value();
                m_command.value2 = p.slider(3).value();
            } else {
                m_command.op = SelectionOp::SetVolume;
                m_command.value1 = p.slider(0).value();
            }
        }
        break;
    case PopupKind::ChangeNote:
        if (event.type == Type::CheckBox) {
            checkOnly(0, 2, i);
        } else if (event.type == Type::Slider) {
            // Box and slider numbers agree in this popup, so moving the semitone slider, number 1,
            // selects "Transpose".
            checkOnly(0, 2, i);
            refreshInterval();
        } else if (event.type == Type::Button && i == 0) {
            m_command.type = PopupCommand::Type::Selection;
            const bool set = p.checkBox(0).checked;
            m_command.op = set ? SelectionOp::SetNote : SelectionOp::Transpose;
            m_command.value1 = set ? p.slider(0).value() : p.slider(1).value();
        }
        break;
    case PopupKind::SetNote:
        if (event.type == Type::Button && i == 0) {
            m_command.type = PopupCommand::Type::Selection;
            m_command.op = SelectionOp::SetNote;
            m_command.value1 = p.slider(0).value();
        }
        break;
    case PopupKind::ChangeInstrument:
        // With an empty list there is no instrument to send, so "OK" gives no command.
        if (event.type == Type::Button && i == 0 && p.list(0).count() > 0) {
            m_command.type = PopupCommand::Type::Selection;
            m_command.op = SelectionOp::SetInstrument;
            m_command.value1 = p.list(0).current();
        }
        break;
    case PopupKind::AddEffect:
        // The slider counts too, because the description is worked out from the effect's current
        // value as well as its letter.
        if (event.type == Type::List || event.type == Type::Slider) {
            refreshEffectPopup();
        } else if (event.type == Type::Button && i == 0) {
            // The clamp keeps the index at the first letter when nothing is selected. The letter
            // travels in value1 and the one or two slider values, joined into a single effect
            // value, in value2.
            const char letter = kEffectListLetters[std::clamp(p.list(0).current(), 0, 21)];
            m_command.type = PopupCommand::Type::Selection;
            m_command.op = SelectionOp::SetEffect;
            m_command.value1 = uint8_t(letter);
            m_command.value2 = composeEffectValue(letter, p.slider(0).value(), p.slider(1).value());
        }
        break;
    case PopupKind::SearchReplace:
        if (event.type == Type::CheckBox) {
            // The scope boxes are a single choice that cannot be switched off. "Transposed note"
            // and the replacement "Note" only exclude each other, so both may be off.
            if (i >= sr::kScopeSong)
                checkOnly(sr::kScopeSong, 3, i);
            else if (i == sr::kTransposed && p.checkBox(i).checked)
                p.checkBox(sr::kReplaceNote).checked = false;
            else if (i == sr::kReplaceNote && p.checkBox(i).checked)
                p.checkBox(sr::kTransposed).checked = false;
        } else if (event.type == Type::Slider) {
            // Maps each slider to the box of its row, in slider order: slider 3, the semitones,
            // checks box 6, and slider 4 checks box 7.
            constexpr int rowBox[7] = {
                sr::kNote,        sr::kVolume,        sr::kEffectValue,       sr::kTransposed,
                sr::kReplaceNote, sr::kReplaceVolume, sr::kReplaceEffectValue};
            p.checkBox(rowBox[i]).checked = true;
            // Setting `checked` from code does not pass through the check box branch above, so the
            // exclusion between transposing and replacing the note is repeated here.
            if (rowBox[i] == sr::kTransposed)
                p.checkBox(sr::kReplaceNote).checked = false;
            if (rowBox[i] == sr::kReplaceNote)
                p.checkBox(sr::kTransposed).checked = false;
            refreshSearchSliderTexts();
        } else if (event.type == Type::List) {
            // The same mapping for the lists: choosing in list 2 checks box 9, the replacement
            // instrument.
            constexpr int rowBox[4] = {sr::kInstrument, sr::kEffect, sr::kReplaceInstrument,
                                       sr::kReplaceEffect};
            p.checkBox(rowBox[i]).checked = true;
        } else if (event.type == Type::Button && i == 0) {
            m_command = confirmSearch();
        }
        break;
    case PopupKind::InsertRows:
    case PopupKind::RemoveRows:
        if (event.type == Type::Button && i == 0) {
            m_command.type = event.kind == PopupKind::InsertRows ? PopupCommand::Type::InsertRows
                                                                 : PopupCommand::Type::RemoveRows;
            m_command.count = p.slider(0).value();
        }
        break;
    default:
        break;
    }
    return false;
}

// --- The effect popup's refresh --------------------------------------------------------------

void PatternPopups::refreshEffectPopup()
{
    Popup& p = m_popup;
    // This method is public, so it may be called while another kind is open or before the widgets
    // exist; the indices below are valid only for the built add-effect popup.
    if (p.kind() != PopupKind::AddEffect || p.listCount() == 0)
        return;
    const char letter = kEffectListLetters[std::clamp(p.list(0).current(), 0, kEffectListSize - 1)];
    Slider& first = p.slider(0);
    Slider& second = p.slider(1);
    // Hidden first and shown again below only for effects with two sliders, so a switch from such
    // an effect does not leave it visible.
    second.shown = false;
    // This first call serves only to learn the maximum. Applying that range may change the
    // slider's value, so the texts are worked out a second time from the value that is really in
    // the slider.
    const EffectPopupText t = effectPopupText(letter, first.value(), m_surroundings);
    first.setRange(0, t.maximum);
    const EffectPopupText shown = effectPopupText(letter, first.value(), m_surroundings);
    // The description is UTF-8 and is decoded explicitly, since SFML would otherwise convert a
    // std::string by the current locale and garble characters outside ASCII.
    p.text(1).setString(sf::String::fromUtf8(shown.description.begin(), shown.description.end()));
    p.text(2).setString(shown.scale);
    first.setLabel(shown.label);
    if (shown.twoSliders) {
        second.shown = true;
        second.setRange(0, 15);
        second.setLabel("Depth");
    }
    p.picture(0).shown = shown.pictureShown;
}

} // namespace quorvel
