/*
 * Builds the pattern editor's popup forms on one shared Popup and turns their events into commands
 * for the callback m_run. A show method stores the context and opens a kind; the builder installed
 * by the constructor fills that kind's optional form, and a second callback presets it. Events
 * come in through popupEvent, which lets handle ask the shown form for an answer, then takes the
 * command out and runs it. A form stays in its optional after its popup closes, so the accessors
 * check that the popup is open with the matching kind before handing out a pointer.
 */
#include "editors/pattern/pattern_popups.h"

#include "gui/popup.h"

namespace quorvel {

PatternPopups::PatternPopups(Popup& popup, Run run) : m_popup(popup), m_run(std::move(run))
{
    for (PopupKind kind : ownedPopupKinds()) {
        m_popup.describe(kind, popupDescription(kind));
        // Both callbacks capture this, so the object has to stay at its address for as long as the
        // popup may call them.
        m_popup.setBuilder(
            kind, [this, kind](Popup&) { build(kind); }, [this](Popup&) { presetShown(); });
    }
}

PopupDescription PatternPopups::popupDescription(PopupKind kind) const
{
    // The cases match those of ownsKind; a kind added there but not here would be registered with
    // an empty description.
    switch (kind) {
    case PopupKind::ChangeInstrument:
        return {"Change instrument", 300, 400};
    case PopupKind::Volume:
        return {"Volume", 500, 350};
    case PopupKind::AddEffect:
        return {"Add effect", 600, 450};
    case PopupKind::SearchReplace:
        return {"Search/Replace", 800, 530};
    case PopupKind::ReplaceCount:
        return {"Search/Replace", 300, 130};
    case PopupKind::ChangeNote:
        return {"Change note", 500, 250};
    case PopupKind::SetNote:
        return {"Set note", 300, 150};
    case PopupKind::InsertRows:
        return {"Insert rows", 240, 300};
    case PopupKind::RemoveRows:
        return {"Remove rows", 240, 300};
    default:
        return {};
    }
}

std::vector<PopupKind> PatternPopups::ownedPopupKinds() const
{
    std::vector<PopupKind> kinds;
    // The cast relies on the kinds being numbered from 0 to kPopupKindCount - 1.
    for (int k = 0; k < kPopupKindCount; ++k)
        if (ownsKind(PopupKind(k)))
            kinds.push_back(PopupKind(k));
    return kinds;
}

bool PatternPopups::popupEvent(Popup& /*popup*/, const PopupEvent& event)
{
    const bool stayOpen = handle(event);
    // m_command is emptied before the callback runs, so a callback that opens another popup
    // doesn't find the old command still waiting. With no callback set, the command is dropped.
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

RowCountPopup* PatternPopups::rowCount()
{
    // Both row kinds share m_rowCount, but shown matches one kind at a time. With RemoveRows open,
    // this first test gives null and the second returns the form.
    if (RowCountPopup* form = shown(m_rowCount, PopupKind::InsertRows))
        return form;
    return shown(m_rowCount, PopupKind::RemoveRows);
}

void PatternPopups::build(PopupKind kind)
{
    Popup& p = m_popup;
    // emplace destroys the kind's previous form before storing the new one, so a pointer from an
    // accessor must not be kept across showings.
    switch (kind) {
    case PopupKind::ChangeInstrument:
        m_changeInstrument.emplace(ChangeInstrumentPopup::build(p, m_context));
        break;
    case PopupKind::Volume:
        m_volume.emplace(VolumePopup::build(p));
        break;
    case PopupKind::AddEffect:
        m_addEffect.emplace(AddEffectPopup::build(p));
        break;
    case PopupKind::SearchReplace:
        m_searchReplace.emplace(SearchReplacePopup::build(p, m_context));
        break;
    case PopupKind::ReplaceCount:
        m_replaceCount.emplace(ReplaceCountPopup::build(p));
        break;
    case PopupKind::ChangeNote:
        m_changeNote.emplace(ChangeNotePopup::build(p));
        break;
    case PopupKind::SetNote:
        m_setNote.emplace(SetNotePopup::build(p));
        break;
    case PopupKind::InsertRows:
    case PopupKind::RemoveRows:
        // The flag tells the shared form which kind it serves: true for InsertRows, false for
        // RemoveRows.
        m_rowCount.emplace(RowCountPopup::build(p, kind == PopupKind::InsertRows));
        break;
    default:
        break;
    }
    // "OK" is each kind's default: Enter confirms.
    if (const Button* ok = shownOk())
        p.setDefaultButton(*ok);
}

// The popup has one kind at a time, so at most one accessor gives a form and the order of the
// tests doesn't matter. During build this finds the new form only if the popup already reports
// itself open with that kind; otherwise no default button is set.
const Button* PatternPopups::shownOk()
{
    if (ChangeInstrumentPopup* form = changeInstrument())
        return &form->ok;
    if (VolumePopup* volumeForm = volume())
        return &volumeForm->ok;
    if (AddEffectPopup* effectForm = addEffect())
        return &effectForm->ok;
    if (SearchReplacePopup* searchForm = searchReplace())
        return &searchForm->ok;
    if (ReplaceCountPopup* countForm = replaceCount())
        return &countForm->ok;
    if (ChangeNotePopup* noteForm = changeNote())
        return &noteForm->ok;
    if (SetNotePopup* setForm = setNote())
        return &setForm->ok;
    if (RowCountPopup* rowsForm = rowCount())
        return &rowsForm->ok;
    return nullptr;
}

// SetNote and ReplaceCount have no branch here, so they keep what their build gave them.
void PatternPopups::presetShown()
{
    if (ChangeInstrumentPopup* form = changeInstrument())
        form->preset(m_context);
    else if (VolumePopup* volumeForm = volume())
        volumeForm->preset(m_context);
    else if (AddEffectPopup* effectForm = addEffect())
        effectForm->preset(m_context);
    else if (SearchReplacePopup* searchForm = searchReplace())
        searchForm->preset();
    else if (ChangeNotePopup* noteForm = changeNote())
        noteForm->preset(m_context);
    else if (RowCountPopup* rowsForm = rowCount())
        rowsForm->preset(m_context);
}

void PatternPopups::show(PopupKind kind, const PopupContext& context, int argument)
{
    // Stored before the popup opens, because build and presetShown read m_context and get no
    // context passed in.
    m_context = context;
    m_popup.show(kind, argument);
}

void PatternPopups::showChangeInstrument(const PopupContext& context)
{
    show(PopupKind::ChangeInstrument, context);
}

void PatternPopups::showVolume(const PopupContext& context)
{
    show(PopupKind::Volume, context);
}

void PatternPopups::showAddEffect(const PopupContext& context)
{
    show(PopupKind::AddEffect, context);
}

void PatternPopups::showSearchReplace(const PopupContext& context)
{
    show(PopupKind::SearchReplace, context);
}

void PatternPopups::showChangeNote(const PopupContext& context)
{
    show(PopupKind::ChangeNote, context);
}

void PatternPopups::showSetNote(const PopupContext& context)
{
    show(PopupKind::SetNote, context);
}

void PatternPopups::showInsertRows(const PopupContext& context)
{
    show(PopupKind::InsertRows, context, 1);
}

void PatternPopups::showRemoveRows(const PopupContext& context)
{
    show(PopupKind::RemoveRows, context, 1);
}

void PatternPopups::showReplaceCount(int count)
{
    // Bypasses show and leaves m_context as it was, since this kind's form is built without a
    // context.
    m_popup.show(PopupKind::ReplaceCount, count);
}

PopupCommand PatternPopups::takeCommand()
{
    // Copying and then resetting hands a command out once: a second call gets a default one until
    // handle stores another.
    PopupCommand c = m_command;
    m_command = PopupCommand{};
    return c;
}

// An event with another showCount is dropped even when its kind agrees, so it can't act on a form
// built for a different showing. ReplaceCount has no branch, so its events leave m_command
// untouched.
bool PatternPopups::handle(const PopupEvent& event)
{
    // Only the shown kind's events reach here: its form holds the widgets they came from.
    if (event.kind != m_popup.kind() || event.showCount != m_popup.showCount())
        return false;
    if (ChangeInstrumentPopup* form = changeInstrument())
        m_command = form->answer(event);
    else if (VolumePopup* volumeForm = volume())
        m_command = volumeForm->answer(event);
    else if (AddEffectPopup* effectForm = addEffect())
        m_command = effectForm->answer(event);
    else if (SearchReplacePopup* searchForm = searchReplace())
        m_command = searchForm->answer(event);
    else if (ChangeNotePopup* noteForm = changeNote())
        m_command = noteForm->answer(event);
    else if (SetNotePopup* setForm = setNote())
        m_command = setForm->answer(event);
    else if (RowCountPopup* rowsForm = rowCount())
        m_command = rowsForm->answer(event);
    return false;
}

} // namespace quorvel
