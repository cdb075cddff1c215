// The instrument editor's commands: the instrument list and the clipboards, the instrument files,
// and the temperament popup.
#include "editors/instrument/instrument_editor.h"
#include "editors/instrument/instrument_list_ops.h"
#include "engine/fm_engine.h"
#include "engine/instrument_order.h"
#include "engine/voice.h"
#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"
#include "gui/file_dialog_request.h"
#include "gui/list_box.h"
#include "gui/popup.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvel {
namespace {

// The slash stays on the result, so "a/b/lead.qrvi" gives "a/b/"; a path with no slash gives an
// empty string.
std::string folderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The size test must come first: the sizes are unsigned, so for a text shorter than the tail the
// subtraction would wrap round instead of going negative. Case counts.
bool endsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Indexed by pitch class with C as 0, the same index as the temperament sliders and the record's
// temperament array.
const char* const kTemperamentNames[12] = {"C",  "C#", "D",       "D# / Eb", "E",       "F",
                                           "F#", "G",  "G# / Ab", "A",       "A# / Bb", "B"};

} // namespace

// --- The instrument list and clipboard commands ---------------------------------------------

bool InstrumentEditor::copyInstrument(int index)
{
    FmEngine& engine = m_shell.engine();
    EngineLock guard(engine.lock);
    // The test and the copy run under one lock, and the index has to lie inside both the count and
    // the vector itself.
    if (index < 0 || index >= engine.instrumentCount || index >= int(engine.instruments.size()))
        return false;
    m_clipboard.copy(engine.instruments[static_cast<size_t>(index)], m_menuOperator);
    return true;
}

// Overwrites the instrument at `index` with the clipboard's; the list does not grow. An instrument
// that is not shown is selected and activated first, because current() and replaceRecord() work on
// the shown one.
bool InstrumentEditor::pasteInstrument(int index)
{
    if (!m_clipboard.filled)
        return false;
    FmEngine& engine = m_shell.engine();
    if (index < 0 || index >= engine.instrumentCount)
        return false;
    // Has to run before the selection moves, while m_shown still names the instrument that was
    // being edited.
    recordInstrument();
    if (index != m_shown) {
        m_shell.instrumentList().select(index);
        activate();
    }
    // Validation works on a copy, so the clipboard keeps the record as it was copied and can be
    // pasted again.
    Instrument record = m_clipboard.record;
    validateInstrument(record);
    replaceRecord(record, current());
    return true;
}

bool InstrumentEditor::removeInstrumentAt(int index)
{
    FmEngine& engine = m_shell.engine();
    if (index < 0 || index >= engine.instrumentCount)
        return false;
    recordInstrument();
    // Read before the removal: with two instruments the count would be 1 afterwards and look like
    // the case where the last record is kept and only its notes go.
    const bool recordKept = engine.instrumentCount == 1;
    removeInstrumentWithHistory(engine, m_histories, index);
    for (InstrumentNumbersFollower* follower : m_numbersFollowers)
        follower->instrumentRemoved(index, recordKept);
    // The old number may now stand for another instrument or for none, so the editor goes back to
    // "none shown" before activate() runs.
    m_shown = -1;
    m_shell.setSongModified(true);
    m_shell.rebuildInstrumentList();
    activate();
    return true;
}

bool InstrumentEditor::addInstrument()
{
    recordInstrument();
    FmEngine& engine = m_shell.engine();
    const std::string path = m_host ? m_host->defaultLibraryInstrument() : std::string();
    // The qualifier is needed: inside the class the member of the same name hides the free
    // function.
    const int index = quorvel::addInstrument(engine, m_histories, path);
    if (index < 0)
        return false;
    m_shell.rebuildInstrumentList();
    ListBox& list = m_shell.instrumentList();
    list.select(index, true);
    list.focused = true;
    activate();
    // Its history starts empty: the first change made to it keeps the added sound to go back to.
    m_shell.setSongModified(true);
    return true;
}

int InstrumentEditor::removeUnused()
{
    recordInstrument();
    // The indices come from the highest down, each as numbered when it went, and the followers
    // must hear them in that order. With 5 and 2 unused, 5 goes first and 2 keeps its number; the
    // other way round, 5 would already have become 4.
    const std::vector<int> removed = removeUnusedInstruments(m_shell.engine(), m_histories);
    // No cell uses them, but an undo record or a clipboard may hold a cell that did.
    for (const int index : removed)
        for (InstrumentNumbersFollower* follower : m_numbersFollowers)
            follower->instrumentRemoved(index, false);
    if (!removed.empty()) {
        m_shown = -1;
        m_shell.setSongModified(true);
        m_shell.rebuildInstrumentList();
        activate();
    }
    return int(removed.size());
}

bool InstrumentEditor::moveInstrument(int from, int to)
{
    recordInstrument();
    const int count = m_shell.engine().instrumentCount;
    // Equal or out-of-range indices end here, before a follower is told anything or the song is
    // marked as modified.
    if (!reorderInstrument(m_shell.engine(), m_histories, from, to))
        return false;
    const std::vector<int> permutation = movePermutation(count, from, to);
    for (InstrumentNumbersFollower* follower : m_numbersFollowers)
        follower->instrumentsReordered(permutation);
    m_shell.setSongModified(true);
    m_shell.rebuildInstrumentList();
    // The selection goes with the moved instrument to its new number; m_shown is cleared because
    // the number it holds may now belong to a neighbour.
    m_shell.instrumentList().select(to, true);
    m_shown = -1;
    activate();
    return true;
}

void InstrumentEditor::copyOperator(int op)
{
    if (m_shown < 0)
        return;
    FmEngine& engine = m_shell.engine();
    EngineLock guard(engine.lock);
    m_operatorClipboard.copy(engine.instruments[static_cast<size_t>(m_shown)], op);
}

void InstrumentEditor::pasteOperator(int op)
{
    if (!m_operatorClipboard.filled || m_shown < 0)
        return;
    recordInstrument();
    // The paste is made on a local copy, and replaceRecord() receives the new state together with
    // the one it replaces. The engine's record is not touched in between.
    const Instrument before = current();
    Instrument record = before;
    // The copied operator's own number and the target `op` are independent, so operator 1 can be
    // pasted over operator 3.
    quorvel::pasteOperator(m_operatorClipboard.record, m_operatorClipboard.op, record, op);
    replaceRecord(record, before);
}

void InstrumentEditor::pasteEnvelope(int op)
{
    if (!m_operatorClipboard.filled || m_shown < 0)
        return;
    recordInstrument();
    const Instrument before = current();
    Instrument record = before;
    // Envelopes have no clipboard of their own: this takes just the envelope from the operator
    // that copyOperator() stored.
    quorvel::pasteEnvelope(m_operatorClipboard.record, m_operatorClipboard.op, record, op);
    replaceRecord(record, before);
}

// --- Files ----------------------------------------------------------------------------------

FileDialogRequest InstrumentEditor::instrumentDialog(bool save) const
{
    FileDialogRequest request;
    request.save = save;
    request.title = save ? "Save an instrument" : "Load an instrument";
    // DX7 voice files load too (a bank through its popup); a save writes instruments only.
    request.patterns =
        save ? std::vector<std::string>{"*.qrvi"} : std::vector<std::string>{"*.qrvi", "*.syx"};
    request.description = save ? "Quorvel instrument" : "Quorvel instrument or DX7 voices";
    // Without a host there are no folders to ask for, so the request goes out with its title,
    // patterns and description alone.
    if (!m_host)
        return request;
    // Load looks in the library until the user has chosen a folder of their own; Save keeps
    // beside the song, else in the home folder, and proposes the instrument's name.
    request.startFolder = save ? dialogStartFolder(m_host->lastInstrumentFolder(),
                                                   m_host->songFilePath(), userHomeFolder())
                               : dialogStartFolder(m_host->lastInstrumentFolder(), "",
                                                   m_host->libraryInstrumentFolder());
    const FmEngine& engine = m_shell.engine();
    if (save && m_shown >= 0 && m_shown < engine.instrumentCount) {
        const Instrument& record = engine.instruments[size_t(m_shown)];
        // The name field may fill all its 24 characters with no terminating zero, so strnlen()
        // bounds the read. If fileNameOf() leaves nothing of the name, no file name is proposed.
        const std::string name = fileNameOf(std::string(record.name, strnlen(record.name, 24)));
        if (!name.empty())
            request.fileName = name + ".qrvi";
    }
    return request;
}

void InstrumentEditor::saveCommand()
{
    if (!m_host || m_shown < 0)
        return;
    std::string path = m_shell.runFileDialog(instrumentDialog(true));
    if (path.empty())
        return;
    // A name typed without the extension gets it: "lead" is saved as "lead.qrvi", while
    // "lead.qrvi" stays as it is.
    if (!endsWith(path, ".qrvi"))
        path += ".qrvi";
    // The folder is remembered before the save is tried, so the next dialog can start there even
    // when writing fails.
    m_host->setLastInstrumentFolder(folderOf(path));
    if (!saveToFile(path))
        m_shell.popup().show(PopupKind::SaveFailed);
}

void InstrumentEditor::loadCommand()
{
    if (!m_host || m_shown < 0)
        return;
    const std::string path = m_shell.runFileDialog(instrumentDialog(false));
    if (path.empty())
        return;
    m_host->setLastInstrumentFolder(folderOf(path));
    // The result can be ignored because loadFromFile() shows its own popup when reading or loading
    // fails.
    loadFromFile(path);
}

bool InstrumentEditor::saveToFile(const std::string& path)
{
    recordInstrument();
    // Saving counts as done only when saveInstrument() returns exactly 1.
    return m_shown >= 0 && saveInstrument(m_shell.engine(), path, m_shown) == 1;
}

bool InstrumentEditor::loadFromFile(const std::string& path)
{
    if (m_shown < 0)
        return false;
    recordInstrument();
    auto fail = [&](PopupKind kind) {
        m_shell.popup().show(kind);
        return false;
    };
    int error = 0;
    const auto bytes = readWholeFile(path, &error);
    if (!bytes) {
        m_shell.popup().show(PopupKind::OpenFailed, error);
        return false;
    }
    // Either sign is enough: DX7 data under another name is still recognised, and a .syx file with
    // other contents also goes to loadDx7(), which reports it when it cannot be read.
    if (looksLikeDx7Sysex(bytes->data(), bytes->size()) ||
        (endsWith(path, ".syx") || endsWith(path, ".SYX")))
        return loadDx7(path, *bytes);
    if (!looksLikeInstrumentFile(*bytes))
        return fail(PopupKind::OpenFailed);
    // Taken before the load, because loadInstrument() writes straight into the shown slot of the
    // engine. Afterwards current() is already the loaded sound, and this copy is the only one left
    // of the old.
    const Instrument before = current();
    const int code = loadInstrument(m_shell.engine(), *bytes, m_shown);
    if (code == kLoadNewerVersion)
        return fail(PopupKind::NewerVersion);
    if (code != kLoadOk)
        return fail(code == kLoadDamaged ? PopupKind::Damaged : PopupKind::OpenFailed);
    replaceRecord(current(), before);
    return true;
}

// --- DX7 voices ----------------------------------------------------------------------------

bool InstrumentEditor::loadDx7(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const Dx7ReadResult read = readDx7Sysex(bytes.data(), bytes.size());
    if (!read.ok) {
        m_shell.popup().show(PopupKind::OpenFailed);
        return false;
    }
    // With no slash in the path find_last_of() returns npos, and npos + 1 wraps to 0, so the whole
    // path serves as the name.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const std::vector<std::string> warnings = dx7Warnings(read.file, name);
    // A single voice replaces the shown instrument at once. Warnings then bring up a popup, but
    // the load still counts as successful.
    if (read.file.format == Dx7Format::SingleVoice) {
        replaceRecord(convertDx7Voice(read.file.voices[0]), current());
        if (!warnings.empty())
            m_shell.popup().show(PopupKind::Damaged);
        return true;
    }
    // The bank is emptied and filled completely before the popup is shown, since buildPopup()
    // makes the form from it. Its vectors run in parallel: entry i of each belongs to voice i.
    m_bank = {};
    m_bank.path = path;
    m_bank.warnings = warnings;
    for (const Dx7Voice& voice : read.file.voices) {
        m_bank.voices.push_back(convertDx7Voice(voice));
        m_bank.names.push_back(dx7VoiceName(voice));
        // The voice counts algorithms from 0 and the list shows them from 1, so a stored 4 appears
        // as 5. The routing note takes the stored number.
        m_bank.algorithms.push_back(voice.algorithm + 1);
        m_bank.notes.push_back(dx7RoutingNote(voice.algorithm));
    }
    m_shell.popup().show(PopupKind::Dx7Bank);
    return true;
}

// Puts a voice of the bank into the shown instrument's slot so that it can be heard. It bypasses
// replaceRecord(), so nothing is recorded; endAudition() or the Load answer settles what stays.
void InstrumentEditor::auditionVoice(int v)
{
    FmEngine& engine = m_shell.engine();
    if (v < 0 || v >= int(m_bank.voices.size()) || m_shown < 0 || m_shown >= engine.instrumentCount)
        return;
    EngineLock guard(engine.lock);
    Instrument& record = engine.instruments[static_cast<size_t>(m_shown)];
    // Only the first audition keeps the record. Trying voice 0 and then voice 5 on instrument 3
    // leaves the user's sound in m_bankKept, not voice 0, because m_bankSlot is already 3 the
    // second time.
    if (m_bankSlot < 0) {
        m_bankKept = record;
        m_bankSlot = m_shown;
    }
    record = m_bank.voices[static_cast<size_t>(v)];
    instrumentChanged(engine, m_shown);
}

void InstrumentEditor::endAudition()
{
    if (m_bankSlot < 0)
        return;
    FmEngine& engine = m_shell.engine();
    {
        EngineLock guard(engine.lock);
        // The slot may have gone if the list became shorter; the kept record is then not written
        // back, but the audition still ends.
        if (m_bankSlot < engine.instrumentCount) {
            engine.instruments[static_cast<size_t>(m_bankSlot)] = m_bankKept;
            instrumentChanged(engine, m_bankSlot);
        }
    }
    m_bankSlot = -1;
}

int InstrumentEditor::addVoices(const std::vector<Instrument>& voices)
{
    recordInstrument();
    // Read before appending, because the old count is the index the first new instrument gets:
    // with 10 instruments in the song, the selection goes to index 10.
    const int first = m_shell.engine().instrumentCount;
    const int added = appendInstruments(m_shell.engine(), m_histories, voices);
    if (added == 0)
        return 0;
    m_shell.setSongModified(true);
    m_shell.rebuildInstrumentList();
    m_shell.instrumentList().select(first, true);
    activate();
    return added;
}

bool InstrumentEditor::popupFrame(Popup& /*popup*/, PopupKind kind)
{
    // The voice list keeps the arrow keys while nothing else of the popup holds them: the input
    // of the frames after the file dialog can take them away before the first key comes.
    UiInput& input = m_shell.input();
    if (kind == PopupKind::Dx7Bank && m_bankForm && !input.keyboardFocus)
        input.keyboardFocus = &m_bankForm->voices;
    return false;
}

// Returns true while the form stays in use (Choose and None), and false once an answer has
// finished with it and the form is dropped, or when there is no form.
bool InstrumentEditor::bankEvent(const PopupEvent& event)
{
    if (!m_bankForm)
        return false;
    switch (m_bankForm->answer(event)) {
    case Dx7BankPopup::Answer::Choose:
        auditionVoice(m_bankForm->chosen());
        m_bankForm->describe(m_bank);
        return true;
    case Dx7BankPopup::Answer::Load: {
        const Instrument chosen = m_bank.voices[static_cast<size_t>(m_bankForm->chosen())];
        // During an audition current() is the voice being tried, so the kept record is passed as
        // the state before the change; undo then leads back to the user's sound. Clearing
        // m_bankSlot stops a later endAudition() from overwriting the loaded voice.
        const Instrument before = m_bankSlot >= 0 ? m_bankKept : current();
        m_bankSlot = -1;
        replaceRecord(chosen, before);
        break;
    }
    case Dx7BankPopup::Answer::AddAll:
        // The user's sound goes back into its slot before addVoices() records and moves the
        // selection to the new instruments.
        endAudition();
        addVoices(m_bank.voices);
        break;
    case Dx7BankPopup::Answer::Cancel:
        endAudition();
        break;
    case Dx7BankPopup::Answer::None:
        return true;
    }
    m_bankForm.reset();
    return false;
}

// --- The popups -----------------------------------------------------------------------------

void InstrumentEditor::buildPopup(Popup& popup, PopupKind kind)
{
    if (kind == PopupKind::Dx7Bank)
        m_bankForm.emplace(Dx7BankPopup::build(popup, m_bank));
    if (kind != PopupKind::Temperament)
        return;
    popup.addText(20, 40, "Tuning in cents for each note");
    for (int i = 0; i < 12; ++i)
        m_temperament.cents[static_cast<size_t>(i)] =
            &popup.addSlider({.x = 20,
                              .y = 80 + 20 * i,
                              .min = -100,
                              .max = 100,
                              .value = 0,
                              .width = 200,
                              .display = SliderDisplay::Number,
                              .label = kTemperamentNames[i]});
    popup.setDefaultButton(popup.addButton(popup.width() - 65, popup.height() - 50, "Close"));
    m_temperament.reset = &popup.addButton(250, 88, "Reset");
    // The slider and button pointers belong to this showing of the popup. popupRestored() and
    // popupEvent() compare the number before using them, so pointers from an earlier showing are
    // left alone.
    m_temperament.showing = popup.showCount();
}

void InstrumentEditor::popupRestored(Popup& popup, PopupKind kind)
{
    // The sliders show the instrument's tuning, not what they held when last closed.
    if (kind == PopupKind::Dx7Bank && m_bankForm) {
        // Each bank starts at its first voice, which sounds at once.
        m_bankForm->preset(m_bank, m_shell.input());
        auditionVoice(m_bankForm->chosen());
        return;
    }
    FmEngine& engine = m_shell.engine();
    const int index = selected();
    if (kind != PopupKind::Temperament || index < 0 || m_temperament.showing != popup.showCount())
        return;
    EngineLock guard(engine.lock);
    const Instrument& record = engine.instruments[static_cast<size_t>(index)];
    for (size_t i = 0; i < 12; ++i)
        m_temperament.cents[i]->setValue(record.temperament[i]);
}

void InstrumentEditor::setTemperament(int pitchClass, int cents)
{
    FmEngine& engine = m_shell.engine();
    if (m_shown < 0 || pitchClass < 0 || pitchClass >= 12)
        return;
    {
        EngineLock guard(engine.lock);
        Instrument& record = engine.instruments[static_cast<size_t>(m_shown)];
        // The limit of 100 either way also fits int8_t, so the cast loses nothing: 150 is stored
        // as 100.
        record.temperament[pitchClass] = static_cast<int8_t>(std::clamp(cents, -100, 100));
        instrumentChanged(engine, m_shown);
    }
    // A slider move only marks the change. popupEvent() calls recordInstrument() when the popup is
    // closed, not at each step of a drag.
    m_changed = true;
    m_shell.setSongModified(true);
}

bool InstrumentEditor::popupEvent(Popup& popup, const PopupEvent& event)
{
    if (event.kind == PopupKind::Dx7Bank)
        return bankEvent(event);
    if (event.kind != PopupKind::Temperament || event.showCount != m_temperament.showing ||
        event.showCount != popup.showCount())
        return false;
    for (size_t i = 0; i < 12; ++i)
        if (event.from(*m_temperament.cents[i])) {
            setTemperament(static_cast<int>(i), m_temperament.cents[i]->value());
            return true;
        }
    if (event.type != PopupEvent::Type::Button)
        return true;
    if (event.from(*m_temperament.reset)) {
        for (size_t i = 0; i < 12; ++i) {
            m_temperament.cents[i]->setValue(0);
            setTemperament(static_cast<int>(i), 0);
        }
        return true;
    }
    // Only a button other than Reset gets this far, which is Close, the one other button
    // buildPopup() adds.
    recordInstrument();
    return false;
}

} // namespace quorvel
