/*
 * Checks the choices behind the audio export popup at two levels. Plain tests call the form's
 * setters and read back its fields or settings(). The fixture tests show the popup and simulate
 * clicks and drags; route() hands the resulting events to DesktopExport, and the test compares the
 * popup's widgets with exports->form(). Popup and form hold the same choices, so a change on one
 * side has to appear on the other. Each fixture test shows the popup before it touches a slider or
 * a box.
 */
#include "export_fixture.h"

#include "app/export/audio_export_popup.h"

namespace quorvel {
namespace {

// Slider positions as popup->slider() and setSlider() take them. They have to follow the popup's
// own order, or a test moves the wrong slider.
enum { kFrom, kTo, kLoop, kWaveDepth, kFlacDepth, kFlacLevel, kMp3 };
// Box positions. The first five are also the digits, left to right, of the strings that the box
// test compares.
enum { kWave, kFlac, kMp3Box, kVbr, kCbr, kMultiTrack };

TEST(AudioExportForm, PatternSlidersPushEachOther)
{
    struct Case {
        const char* name;
        int from, to; // before
        bool movesFrom;
        int value;
        int wantFrom, wantTo;
    };
    // With six patterns the last index is 5. In the fourth case 9 is cut to 5, and from stays 0
    // because it is not above the new end.
    for (const Case& c : {
             Case{"from above to pushes to", 1, 2, true, 4, 4, 4},
             Case{"to below from pushes from", 2, 4, false, 1, 1, 1},
             Case{"from below to leaves to", 1, 4, true, 3, 3, 4},
             Case{"to above the last pattern stops there", 0, 2, false, 9, 0, 5},
             Case{"from below 0 stops at 0", 2, 3, true, -3, 0, 3},
         }) {
        AudioExportForm form;
        form.startShowing(6);
        // Set directly and only after startShowing(), which sets the range itself. Going through
        // the setters here could already push the other end and spoil the starting state.
        form.fromPattern = c.from;
        form.toPattern = c.to;
        if (c.movesFrom)
            form.setFromPattern(c.value);
        else
            form.setToPattern(c.value);
        EXPECT_EQ(form.fromPattern, c.wantFrom) << c.name;
        EXPECT_EQ(form.toPattern, c.wantTo) << c.name;
    }
}

TEST(AudioExportForm, SettingsOfEachFormat)
{
    struct Case {
        const char* name;
        AudioExportForm form;
        int format, depth, setting;
    };
    // No format is set by hand: choosing a depth, level or MP3 value is enough to make settings()
    // report that format.
    AudioExportForm wave;
    wave.setWaveDepth(4);
    AudioExportForm flac;
    flac.setFlacDepth(3);
    flac.setFlacLevel(8);
    AudioExportForm cbr;
    // The mode comes before the value, because the same slider value means a bitrate index in CBR
    // and a quality in VBR. Index 15 comes out as 115, while quality 3 stays 3, so encoderSetting
    // alone tells the two modes apart.
    cbr.setMp3Cbr(true);
    cbr.setMp3Value(15);
    AudioExportForm vbr;
    vbr.setMp3Value(3);
    AudioExportForm flacFloat;
    flacFloat.setFlacDepth(4); // no float samples in FLAC
    for (const Case& c : {Case{"float WAVE", wave, kExportWave, 4, 0},
                          Case{"32-bit FLAC level 8", flac, kExportFlac, 3, 8},
                          Case{"MP3 320 kbit/s", cbr, kExportMp3, 1, 115},
                          Case{"MP3 VBR quality 3", vbr, kExportMp3, 1, 3},
                          Case{"FLAC slider stops at 32 bit", flacFloat, kExportFlac, 3, 0}}) {
        const ExportSettings s = c.form.settings();
        EXPECT_EQ(s.format, c.format) << c.name;
        EXPECT_EQ(s.bitDepthIndex, c.depth) << c.name;
        EXPECT_EQ(s.encoderSetting, c.setting) << c.name;
        EXPECT_EQ(exportSettingsProblem(s), nullptr) << c.name;
    }
}

using AudioExportPopup = test::ExportModuleTest;

TEST_F(AudioExportPopup, FirstShowingCoversTheWholeSongAsSixteenBitWave)
{
    // Five patterns have the indices 0 to 4, so both the end of the range and the slider's maximum
    // are 4, not 5.
    makeModule(5);
    popup->show(PopupKind::AudioExport);
    EXPECT_EQ(popup->title(), "Streamed audio export");
    EXPECT_EQ(popup->slider(kFrom).value(), 0);
    EXPECT_EQ(popup->slider(kTo).value(), 4);
    EXPECT_EQ(popup->slider(kTo).max(), 4);
    EXPECT_TRUE(popup->checkBox(kWave).checked);
    EXPECT_FALSE(popup->checkBox(kFlac).checked);
    EXPECT_FALSE(popup->checkBox(kMp3Box).checked);
    EXPECT_EQ(popup->slider(kWaveDepth).valueText().getString(), "16 bit");
    const ExportSettings s = exports->form().settings();
    EXPECT_EQ(s.format, kExportWave);
    EXPECT_EQ(s.bitDepthIndex, 1);
    EXPECT_EQ(s.fromPattern, 0);
    EXPECT_EQ(s.toPattern, 4);
    EXPECT_EQ(s.loopCount, 0);
}

TEST_F(AudioExportPopup, DraggingAPatternSliderPushesTheOther)
{
    makeModule(8);
    popup->show(PopupKind::AudioExport);
    // The range goes from 0..7 to 0..3. Moving from to 5 then lifts the end to 5, and moving the
    // end to 2 pulls from down to 2.
    route(driver->setSlider(kTo, 3));
    route(driver->setSlider(kFrom, 5));
    EXPECT_EQ(popup->slider(kFrom).value(), 5);
    EXPECT_EQ(popup->slider(kTo).value(), 5);
    route(driver->setSlider(kTo, 2));
    EXPECT_EQ(popup->slider(kFrom).value(), 2);
    EXPECT_EQ(exports->form().fromPattern, 2);
    EXPECT_EQ(exports->form().toPattern, 2);
}

TEST_F(AudioExportPopup, FormatAndBitrateBoxesAreEachOneChoice)
{
    popup->show(PopupKind::AudioExport);
    // Reads the boxes anew at each call. The multi-track box is left out, as it belongs to neither
    // group.
    const auto checked = [&] {
        std::string boxes;
        for (int i = 0; i < 5; ++i)
            boxes += popup->checkBox(i).checked ? '1' : '0';
        return boxes;
    };
    struct Step {
        int box;
        const char* want; // Wave FLAC MP3 VBR CBR
    };
    // The repeated FLAC and CBR clicks show that a click on a checked box does not clear it. The
    // last click changes only the format digits: VBR stays checked under WAVE.
    for (const Step& step :
         {Step{kFlac, "01010"}, Step{kFlac, "01010"}, Step{kMp3Box, "00110"}, Step{kCbr, "00101"},
          Step{kCbr, "00101"}, Step{kVbr, "00110"}, Step{kWave, "10010"}}) {
        route(driver->clickCheckBox(step.box));
        EXPECT_EQ(checked(), step.want) << "after a click on box " << step.box;
    }
}

TEST_F(AudioExportPopup, MovingAFormatsSliderChoosesThatFormat)
{
    popup->show(PopupKind::AudioExport);
    struct Case {
        int slider;
        int value;
        int format;
    };
    // A FLAC slider comes last so that the form ends on FLAC. Only then does encoderSetting give
    // the FLAC level, still 5 although MP3 and WAVE were chosen in between.
    for (const Case& c : {Case{kFlacLevel, 5, kExportFlac}, Case{kMp3, 4, kExportMp3},
                          Case{kWaveDepth, 2, kExportWave}, Case{kFlacDepth, 0, kExportFlac}}) {
        route(driver->setSlider(c.slider, c.value));
        EXPECT_EQ(exports->form().format, c.format) << "slider " << c.slider;
        EXPECT_EQ(popup->checkBox(kWave).checked, c.format == kExportWave);
        EXPECT_EQ(popup->checkBox(kFlac).checked, c.format == kExportFlac);
        EXPECT_EQ(popup->checkBox(kMp3Box).checked, c.format == kExportMp3);
    }
    EXPECT_EQ(exports->form().settings().encoderSetting, 5); // the level chosen before
}

TEST_F(AudioExportPopup, Mp3SliderLabelRangeAndTextsFollowCbrAndVbr)
{
    popup->show(PopupKind::AudioExport);
    const Slider& mp3 = popup->slider(kMp3);
    EXPECT_EQ(mp3.label().getString(), "Quality (0=best, 9=worst)");
    EXPECT_EQ(mp3.max(), 9);
    // Quality 9 is left behind here on purpose; the return to VBR at the end has to find it again.
    route(driver->setSlider(kMp3, 9));
    EXPECT_EQ(mp3.valueText().getString(), "9");

    route(driver->clickCheckBox(kCbr));
    EXPECT_EQ(mp3.label().getString(), "Bitrate (Kbps)");
    EXPECT_EQ(mp3.max(), 15);
    // The slider moves over table indices and only its text shows the bitrate: index 6 reads "64"
    // but value() stays 6.
    for (const auto& [index, text] : {std::pair{0, "8"}, {6, "64"}, {15, "320"}}) {
        route(driver->setSlider(kMp3, index));
        EXPECT_EQ(mp3.value(), index);
        EXPECT_EQ(mp3.valueText().getString(), text) << index;
    }
    EXPECT_EQ(exports->form().settings().encoderSetting, 115);

    // Back to VBR: the quality chosen before returns, not the bitrate's index.
    route(driver->clickCheckBox(kVbr));
    EXPECT_EQ(mp3.max(), 9);
    EXPECT_EQ(mp3.value(), 9);
    EXPECT_EQ(exports->form().settings().encoderSetting, 9);
}

TEST_F(AudioExportPopup, FlacOffersOnlyIntegerDepthsWaveAlsoFloat)
{
    popup->show(PopupKind::AudioExport);
    EXPECT_EQ(popup->slider(kFlacDepth).max(), 3);
    EXPECT_EQ(popup->slider(kWaveDepth).max(), 4);
    const char* const texts[] = {"8 bit", "16 bit", "24 bit", "32 bit", "Float"};
    // Runs to 4, one past the FLAC slider's maximum, so the last round shows the FLAC slider
    // stopping at "32 bit" while WAVE reaches "Float".
    for (int v = 0; v <= 4; ++v) {
        route(driver->setSlider(kWaveDepth, v));
        EXPECT_EQ(popup->slider(kWaveDepth).valueText().getString(), texts[v]);
        route(driver->setSlider(kFlacDepth, v));
        EXPECT_EQ(popup->slider(kFlacDepth).valueText().getString(), texts[std::min(v, 3)]);
        // The FLAC slider was moved last, so settings() describes FLAC here and not the WAVE depth
        // set just before.
        EXPECT_LE(exports->form().settings().bitDepthIndex, 3);
    }
}

TEST_F(AudioExportPopup, SecondShowingKeepsTheChoices)
{
    makeModule(6);
    popup->show(PopupKind::AudioExport);
    route(driver->setSlider(kFrom, 2));
    route(driver->setSlider(kTo, 4));
    route(driver->setSlider(kLoop, 3));
    // Moving this slider also switches the format to FLAC, which is why the FLAC box is expected
    // to be checked after the second showing.
    route(driver->setSlider(kFlacLevel, 7));
    route(driver->clickCheckBox(kMultiTrack));
    popup->close(driver->in); // Escape
    popup->show(PopupKind::AudioExport);
    EXPECT_EQ(popup->slider(kFrom).value(), 2);
    EXPECT_EQ(popup->slider(kTo).value(), 4);
    EXPECT_EQ(popup->slider(kLoop).value(), 3);
    EXPECT_EQ(popup->slider(kFlacLevel).value(), 7);
    EXPECT_TRUE(popup->checkBox(kFlac).checked);
    EXPECT_FALSE(popup->checkBox(kWave).checked);
    EXPECT_TRUE(popup->checkBox(kMultiTrack).checked);
}

TEST(AudioExportForm, ARangeToTheEndFollowsALongerSongOtherRangesStay)
{
    AudioExportForm form;
    form.startShowing(3);
    EXPECT_EQ(form.toPattern, 2);
    form.startShowing(10); // a longer song was opened meanwhile
    EXPECT_EQ(form.toPattern, 9);
    // 4 is below the last index 9, so the range no longer reaches the end and the 12-pattern song
    // leaves it alone.
    form.setToPattern(4);
    form.startShowing(12);
    EXPECT_EQ(form.toPattern, 4);
    form.setFromPattern(3);
    form.startShowing(2); // a shorter one: the range shrinks into it
    EXPECT_EQ(form.fromPattern, 1);
    EXPECT_EQ(form.toPattern, 1);
}

} // namespace
} // namespace quorvel
