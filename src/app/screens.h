// The five screens, made once at start-up and kept for the whole run, found by their top-bar tab.
#pragma once

#include "editors/instrument/instrument_editor.h"
#include "editors/pattern/pattern_editor.h"
#include "editors/pianoroll/pianoroll.h"
#include "editors/settings/settings_editor.h"
#include "editors/song_settings/song_settings_editor.h"

#include <array>
#include <memory>

namespace quorvel {

class ScreenShell;

struct Screens {
    std::unique_ptr<SettingsEditor> settings;
    std::unique_ptr<PatternEditor> pattern;
    std::unique_ptr<SongSettingsEditor> songSettings;
    std::unique_ptr<InstrumentEditor> instrument;
    std::unique_ptr<Pianoroll> pianoroll;
    State* current = nullptr;

    // Builds the screens in their start-up order; the settings screen binds to the settings
    // model and the devices in `settingsParts`.
    void build(ScreenShell& shell, const SettingsEditorParts& settingsParts);
    std::array<State*, 5> all() const;
    // The screen a top-bar tab shows, or null when the button is no tab.
    State* forTab(int tab) const;
    // The logical size changed: the screens that lay out against it follow.
    void resize(int width, int height);
    // The song was replaced (opened, imported, new): every screen re-reads it.
    void songReplaced();
};

} // namespace quorvel
