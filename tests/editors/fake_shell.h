// A shell for screen tests: a real engine and input, a batch that is inspected instead of drawn.
#pragma once

#include "editors/state.h"
#include "engine/fm_engine.h"
#include "gui/draw_batch.h"
#include "gui/list_box.h"
#include "gui/ui_input.h"

#include <vector>

namespace quorvel::test {

struct FakeShell : ScreenShell {
    std::unique_ptr<FmEngine> engineRecord = createEngine();
    UiInput inputRecord;
    DrawBatch batchRecord;
    ListBox list;
    int flushes = 0;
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
    }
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
};

} // namespace quorvel::test
