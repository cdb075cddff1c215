// A shell for screen tests: a real engine and input, a batch that is inspected instead of drawn.
#pragma once

#include "editors/state.h"
#include "engine/fm_engine.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/popup.h"
#include "gui/ui_input.h"

#include <array>
#include <vector>

namespace quorvel::test {

struct FakeShell : ScreenShell {
    std::unique_ptr<FmEngine> engineRecord = createEngine();
    UiInput inputRecord;
    DrawBatch batchRecord;
    ListBox list;
    int flushes = 0;
    std::vector<sf::View> flushViews; // the view of every flush, main view included
    size_t quadsAtFlush = 0;
    std::vector<std::pair<ScreenEvent, bool>> noteKeys;
    std::vector<bool> modified;
    int rebuilds = 0;

    FmEngine& engine() override { return *engineRecord; }
    UiInput& input() override { return inputRecord; }
    DrawBatch& batch() override { return batchRecord; }
    void flushBatch() override
    {
        ++flushes;
        quadsAtFlush = batchRecord.quadCount();
        const sf::Vertex* q = batchRecord.quadVertices();
        flushedQuads.emplace_back(q, q + 4 * quadsAtFlush);
        flushViews.push_back(inputRecord.mainView);
    }
    void flushBatchIn(const sf::View& view) override
    {
        ++flushes;
        quadsAtFlush = batchRecord.quadCount();
        const sf::Vertex* q = batchRecord.quadVertices();
        flushedQuads.emplace_back(q, q + 4 * quadsAtFlush);
        flushViews.push_back(view);
    }
    // The quads of every flush, four vertices each.
    std::vector<std::vector<sf::Vertex>> flushedQuads;
    void handleNoteKeys(const ScreenEvent& event, bool allowNotes) override
    {
        noteKeys.emplace_back(event, allowNotes);
    }
    void setSongModified(bool m) override { modified.push_back(m); }
    ListBox& instrumentList() override { return list; }
    void rebuildInstrumentList() override { ++rebuilds; }
    // The dialogs asked for, each answered with dialogAnswer.
    std::vector<FileDialogRequest> dialogs;
    std::string dialogAnswer;
    std::string runFileDialog(const FileDialogRequest& request) override
    {
        dialogs.push_back(request);
        return dialogAnswer;
    }
    // Previews as (instrument, note, volume); releases by note.
    std::vector<std::array<int, 3>> previews;
    std::vector<int> releases;
    int stops = 0;
    std::vector<std::array<int, 3>> patternEditorOpens; // pattern, row, channel
    void previewNote(int instrument, int note, int volume) override
    {
        previews.push_back({instrument, note, volume});
    }
    void releasePreview(int note) override { releases.push_back(note); }
    void stopPlayback() override { ++stops; }
    void openPatternEditorAt(int pattern, int row, int channel) override
    {
        patternEditorOpens.push_back({pattern, row, channel});
    }
    Popup popupRecord;
    std::vector<PopupOwner*> popupOwners;
    Popup& popup() override { return popupRecord; }
    void addPopupOwner(PopupOwner& owner) override { popupOwners.push_back(&owner); }
};

} // namespace quorvel::test
