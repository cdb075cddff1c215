// What the screen benchmarks share: the build folder beside the bench program (fonts, theme,
// songs), the toolkit loaded once, and a screen host without a window, whose batch is filled
// and emptied so that nothing reaches a GPU.
#pragma once

#include "config/ini_document.h"
#include "editors/state.h"
#include "engine/fm_engine.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <filesystem>
#include <memory>
#include <string>

namespace quorvel::bench {

// The bench program is <build>/bench/bench_<name>.
inline std::string buildDir()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().string() +
           "/";
}

// The interface and icon fonts and the dark theme; false when any is missing.
inline bool loadToolkit()
{
    static const bool loaded = [] {
        UiResources& r = uiResources();
        const std::string themes = buildDir() + "themes/";
        r.fontsLoaded = r.interfaceFont.loadFromFile(themes + "roboto.ttf") &&
                        r.iconFont.loadFromFile(themes + "materialicons.ttf");
        IniDocument ini;
        if (!ini.loadFile(themes + "dark.ini").ok)
            return false;
        theme().load([&](std::string_view section, std::string_view key,
                         std::string_view fallback) { return ini.value(section, key, fallback); });
        return r.fontsLoaded;
    }();
    return loaded;
}

struct BenchShell final : ScreenShell {
    std::unique_ptr<FmEngine> engineRecord = createEngine();
    UiInput inputRecord;
    DrawBatch batchRecord;
    ListBox list{1070, 375, 16, 209, 16, false}; // where the side panel has it
    std::unique_ptr<Popup> popupRecord = std::make_unique<Popup>();
    // What the last flush of the window's view held.
    size_t flushedQuads = 0;
    size_t flushedTexts = 0;

    FmEngine& engine() override { return *engineRecord; }
    UiInput& input() override { return inputRecord; }
    DrawBatch& batch() override { return batchRecord; }
    void flushBatch() override
    {
        flushedQuads = batchRecord.quadCount();
        flushedTexts = batchRecord.textCount();
        batchRecord.reset();
    }
    void flushBatchIn(const sf::View&) override { batchRecord.reset(); }
    void handleNoteKeys(const ScreenEvent&, bool) override {}
    void setSongModified(bool) override {}
    ListBox& instrumentList() override { return list; }
    void rebuildInstrumentList() override {}
    std::string runFileDialog(const FileDialogRequest&) override { return {}; }
    Popup& popup() override { return *popupRecord; }
    void addPopupOwner(PopupOwner&) override {}
    void previewNote(int, int, int) override {}
    void releasePreview(int) override {}
    void stopPlayback() override {}
    void openPatternEditorAt(int, int, int) override {}
};

// A new frame of input with the mouse at (x, y).
inline void nextFrame(UiInput& in, int x, int y)
{
    in.beginFrame();
    in.mouseX = x;
    in.mouseY = y;
    in.mousePixel = {x, y};
}

} // namespace quorvel::bench
