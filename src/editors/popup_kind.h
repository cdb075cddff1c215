// Every popup of the program, named where the screens and the application's modules share them.
// The toolkit's popup knows a kind only as a value; each kind's owner (editors/popup_owner.h)
// describes it (title, size, keys) and builds it.
#pragma once

#include "gui/popup.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

enum class PopupKind : uint8_t {
    Saved,    // the "Saved !" notice after a successful save
    Progress, // an export's progress bar
    About,
    ChangeInstrument, // pattern editor: the instrument numbers of a selection
    Volume,           // pattern editor: the volumes of a selection
    AddEffect,        // pattern editor: an effect over a selection
    SearchReplace,
    UnsavedQuit, // unsaved changes, before quitting
    UnsavedNew,  // unsaved changes, before a new song
    MidiExport,
    SaveFailed,       // the file could not be written
    ReplaceCount,     // how many cells a replace changed
    RemoveInstrument, // confirms removing the current instrument
    ChangeNote,
    SetNote,
    AudioExport,
    Temperament,
    InsertRows,
    RemoveRows,
    Damaged,      // the damaged-file notice: opened as far as it goes
    UnsavedOpen,  // unsaved changes, before opening another song
    FirstStart,   // the welcome on the program's first start
    OpenFailed,   // the file could not be opened
    NewerVersion, // the file was written by a newer version
    MultiTrackExport,
    Exported, // the notice after an export: where its file went
    Notice,   // a message of the shell's own (a damaged theme, a song that could not be reopened)
    Dx7Bank,  // instrument editor: the voices of a DX7 bank
    Count
};

inline constexpr int kPopupKindCount = static_cast<int>(PopupKind::Count);

constexpr std::size_t kindIndex(PopupKind kind)
{
    return static_cast<std::size_t>(kind);
}

} // namespace quorvel
