// The export module against a host that records what it was asked: dialogs answered from a
// script, the audio stream's suspend and reopen counted, the focus and the mute toggles set by
// the test. The engine is real, with a small song, and so are the popup and the export's worker.
#pragma once

#include "../../exchange/exchange_fixtures.h"
#include "popup_driver.h"

#include "app/export/desktop_export.h"

#include <chrono>
#include <deque>
#include <thread>

namespace quorvel::test {

struct CountingAudio final : ExportAudioControl {
    int suspended = 0;
    int reopened = 0;
    void suspendAudio() override { ++suspended; }
    void reopenAudio() override { ++reopened; }
};

class FakeExportHost final : public ExportHost {
  public:
    explicit FakeExportHost(std::unique_ptr<FmEngine> song) : m_engine(std::move(song)) {}

    FmEngine& engine() override { return *m_engine; }
    std::string saveDialog(const FileDialogRequest& request) override
    {
        dialogs.push_back(request);
        if (answers.empty())
            return {};
        std::string answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void stopPlayback() override { ++stops; }
    ExportAudioControl& exportAudio() override { return audio; }
    void exportMuteFlags(std::array<uint8_t, kChannelCount>& muted) override
    {
        for (int c = 0; c < kChannelCount; ++c)
            muted[size_t(c)] = toggles[size_t(c)];
    }
    bool windowFocused() override { return focused; }
    void beep() override { ++beeps; }
    std::vector<LibraryDrum> libraryDrums() override { return drums; }
    std::string songFilePath() override { return songFile; }

    std::deque<std::string> answers; // the dialog's answers in turn; "" cancels
    std::vector<FileDialogRequest> dialogs;
    std::array<uint8_t, kChannelCount> toggles{};
    std::vector<LibraryDrum> drums; // the library's, by name
    std::string songFile;           // where the song was opened from
    CountingAudio audio;
    bool focused = true;
    int stops = 0;
    int beeps = 0;

  private:
    std::unique_ptr<FmEngine> m_engine;
};

class ExportModuleTest : public ToolkitTest {
  protected:
    // A song of `patterns` four-row patterns with a note on channel 0 at the start of each.
    void makeModule(int patterns = 3, std::vector<int> channels = {0})
    {
        exports.reset(); // it refers to the host, the popup and the input
        host = std::make_unique<FakeExportHost>(makeSong(patterns, 4, std::move(channels)));
        popup = std::make_unique<Popup>();
        driver = std::make_unique<PopupDriver>(*popup);
        exports = std::make_unique<DesktopExport>(*host, *popup, driver->in);
    }
    void SetUp() override
    {
        ToolkitTest::SetUp();
        makeModule();
    }
    void TearDown() override { exports.reset(); }

    // The clicks of a frame go to the module as the frame loop hands them over.
    void route(const std::vector<PopupEvent>& events)
    {
        for (const PopupEvent& event : events) {
            const bool stayOpen = exports->handle(event);
            if (event.type == PopupEvent::Type::Button)
                popup->endAction(driver->in, event, stayOpen);
        }
    }
    // Polls as the frame loop does until the export's finishing steps ran (at most 20 s).
    void pollUntilDone()
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (exports->busy() && std::chrono::steady_clock::now() < deadline) {
            exports->poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_FALSE(exports->busy()) << "the export did not end";
    }

    TempFolder dir;
    std::unique_ptr<FakeExportHost> host;
    std::unique_ptr<Popup> popup;
    std::unique_ptr<DesktopExport> exports;
    std::unique_ptr<PopupDriver> driver;
};

} // namespace quorvel::test
