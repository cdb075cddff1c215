/*
 * Checks the multi-track export's track list as plain data and then through the popup, where
 * clicks pass through DesktopExport::handle and show up in exports->tracks(). The current track
 * ties the two lists together: choosing it selects its channels, and a changed channel selection
 * is stored as its set. Tracks and channels count from 0 in the data and from 1 in the labels.
 */
#include "export_fixture.h"

#include "app/export/multitrack_popup.h"

namespace quorvel {
namespace {

// The track list's buttons in the order the popup makes them: "Add", "Remove", "OK", "Cancel".
enum { kTrackAddButton, kTrackRemoveButton, kTrackOkButton, kTrackCancelButton };

enum { kTracks, kChannels };

std::vector<std::string> labels(Popup& popup)
{
    std::vector<std::string> out;
    for (int i = 0; i < popup.list(kTracks).count(); ++i)
        out.push_back(popup.list(kTracks).itemText(i));
    return out;
}

TEST(TrackList, AddRemoveAndChannelSets)
{
    TrackList list;
    list.ensureTracks();
    // An empty list is filled with four tracks, each playing channel 0.
    ASSERT_EQ(list.tracks, (std::vector<std::vector<int>>(4, {0})));
    list.choose(2);
    // The last channel index is 23, so 30 goes, as does the second 7; what remains is stored in
    // ascending order.
    list.setChannels({7, 3, 7, 30, 5}); // out of range and repeated channels dropped
    EXPECT_EQ(list.tracks[2], (std::vector<int>{3, 5, 7}));
    list.add();
    // The new track goes to the end, not after the chosen track 2, and becomes the current one.
    EXPECT_EQ(list.current, 4);
    EXPECT_EQ(list.tracks[4], std::vector<int>{0});
    list.choose(2);
    list.remove();
    EXPECT_EQ(list.tracks.size(), 4u);
    EXPECT_EQ(list.tracks[2], std::vector<int>{0}); // the track after it moved up
    while (list.tracks.size() > 1)
        list.remove();
    list.remove(); // the last track stays
    EXPECT_EQ(list.tracks.size(), 1u);
    EXPECT_EQ(trackLabel(0), "#1");
    EXPECT_EQ(trackLabel(11), "#12");
}

using MultiTrackPopup = test::ExportModuleTest;

TEST_F(MultiTrackPopup, FourTracksOnFirstUseAddAndRemoveRenumber)
{
    popup->show(PopupKind::MultiTrackExport);
    EXPECT_EQ(popup->title(), "Multi-track streamed audio export");
    EXPECT_EQ(labels(*popup), (std::vector<std::string>{"#1", "#2", "#3", "#4"}));
    ASSERT_EQ(popup->list(kChannels).count(), 24);
    EXPECT_EQ(popup->list(kChannels).itemText(23), "Channel 24");
    EXPECT_EQ(popup->list(kChannels).selection(), std::vector<int>{0});

    route(driver->clickButton(kTrackAddButton));
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(labels(*popup), (std::vector<std::string>{"#1", "#2", "#3", "#4", "#5"}));
    EXPECT_EQ(popup->list(kTracks).current(), 4);

    // Labels follow the position, so removing the second of five tracks leaves #1 to #4 without a
    // gap.
    route(driver->clickItem(kTracks, 1));
    route(driver->clickButton(kTrackRemoveButton));
    EXPECT_TRUE(popup->isOpen());
    EXPECT_EQ(labels(*popup), (std::vector<std::string>{"#1", "#2", "#3", "#4"}));
    EXPECT_EQ(exports->tracks().tracks.size(), 4u);
}

TEST_F(MultiTrackPopup, ChoosingATrackShowsItsChannelsAndTheSelectionBecomesItsSet)
{
    popup->show(PopupKind::MultiTrackExport);
    route(driver->clickItem(kTracks, 2));
    // A click without Ctrl replaces the selection, so channel 0 from the fresh track drops out of
    // the set.
    route(driver->clickItem(kChannels, 5));        // channel 6 alone
    route(driver->clickItem(kChannels, 2, true));  // Ctrl: channel 3 as well
    route(driver->clickItem(kChannels, 20, true)); // and channel 21
    EXPECT_EQ(exports->tracks().tracks[2], (std::vector<int>{2, 5, 20}));
    EXPECT_EQ(exports->tracks().tracks[1], std::vector<int>{0});

    route(driver->clickItem(kTracks, 1));
    EXPECT_EQ(popup->list(kChannels).selection(), std::vector<int>{0});
    route(driver->clickItem(kTracks, 2));
    EXPECT_EQ(popup->list(kChannels).selection(), (std::vector<int>{2, 5, 20}));

    // The tracks stay for the run: the next showing starts from them.
    route(driver->clickButton(kTrackCancelButton));
    EXPECT_FALSE(popup->isOpen());
    popup->show(PopupKind::MultiTrackExport);
    // Cancel closes the popup without undoing the edits or the choice of track.
    EXPECT_EQ(popup->list(kTracks).current(), 2);
    EXPECT_EQ(popup->list(kChannels).selection(), (std::vector<int>{2, 5, 20}));
}

} // namespace
} // namespace quorvel
