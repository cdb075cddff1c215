/*
 * Edits a list of export tracks, each a set of channels, through two list boxes. The TrackList
 * methods hold the rules and touch no widget; show() copies the tracks into the widgets, and
 * apply() carries a list event back the other way. Both sides meet in TrackList::current, the
 * track whose channels the second list displays and edits. An empty list needs ensureTracks()
 * first, since setChannels() has no track to write to until then.
 */
#include "app/export/multitrack_popup.h"

#include "engine/fm_engine.h"
#include "gui/popup.h"

#include <algorithm>

namespace quorvel {
namespace {

constexpr int kDefaultTracks = 4;
enum ListIndex { kTracks, kChannels };

} // namespace

void TrackList::ensureTracks()
{
    // Filling comes before clamping: an empty list would give clamp an upper bound of -1, below
    // its lower bound, which is undefined.
    if (tracks.empty())
        tracks.assign(kDefaultTracks, std::vector<int>{0});
    current = std::clamp(current, 0, static_cast<int>(tracks.size()) - 1);
}

void TrackList::add()
{
    tracks.push_back({0});
    current = static_cast<int>(tracks.size()) - 1;
}

void TrackList::remove()
{
    if (tracks.size() < 2)
        return;
    tracks.erase(tracks.begin() + std::clamp(current, 0, static_cast<int>(tracks.size()) - 1));
    // The track behind the removed one slides into its place and becomes current. Removing the
    // last one steps back instead: of three tracks with current 2, two remain and min(2, 1) gives
    // 1.
    current = std::min(current, static_cast<int>(tracks.size()) - 1);
}

void TrackList::choose(int track)
{
    if (track >= 0 && track < static_cast<int>(tracks.size()))
        current = track;
}

void TrackList::setChannels(std::vector<int> channels)
{
    if (current < 0 || current >= static_cast<int>(tracks.size()))
        return;
    std::erase_if(channels, [](int c) { return c < 0 || c >= kChannelCount; });
    // Sorting has to precede unique(), which drops only neighbouring equals: {5, -1, 2, 5} is {5,
    // 2, 5} by now, then {2, 5, 5}, then {2, 5}. An empty set is stored too.
    std::sort(channels.begin(), channels.end());
    channels.erase(std::unique(channels.begin(), channels.end()), channels.end());
    tracks[static_cast<size_t>(current)] = std::move(channels);
}

std::string trackLabel(int track)
{
    std::string label = "#";
    label += std::to_string(track + 1);
    return label;
}

namespace multitrack_popup {

MultiTrackWidgets build(Popup& popup)
{
    const int w = popup.width();
    const int h = popup.height();
    popup.addText(10, 25, "Tracks to export");
    popup.addText(300, 25, "Channels to mix into");
    popup.addText(300, 45, "(hold CTRL/SHIFT to select multiple)", 12);
    ListBox& tracks = popup.addListBox({.x = 10,
                                        .y = 50,
                                        .visibleRows = 12,
                                        .width = 200,
                                        .textOffset = 4,
                                        .multipleSelection = false});
    ListBox& channels = popup.addListBox({.x = 300,
                                          .y = 70,
                                          .visibleRows = 20,
                                          .width = 200,
                                          .textOffset = 4,
                                          .multipleSelection = true});
    // Items are added in channel order, so an item's index is the channel index that show() and
    // apply() pass on unchanged; only the label counts from 1.
    for (int c = 0; c < kChannelCount; ++c)
        channels.addItem("Channel " + std::to_string(c + 1));
    Button& add = popup.addButton(20, 290, "Add");
    Button& remove = popup.addButton(70, 290, "Remove");
    Button& ok = popup.addButton(w - 50, h - 50, "OK");
    popup.setDefaultButton(ok);
    return {tracks, channels, add, remove, ok, popup.addButton(30, h - 50, "Cancel")};
}

void show(MultiTrackWidgets& widgets, const TrackList& tracks)
{
    ListBox& list = widgets.tracks;
    list.clear();
    for (int t = 0; t < static_cast<int>(tracks.tracks.size()); ++t)
        list.addItem(trackLabel(t));
    if (list.count() > 0)
        list.select(tracks.current, true);
    ListBox& channels = widgets.channels;
    channels.selectNone();
    if (tracks.current < 0 || tracks.current >= static_cast<int>(tracks.tracks.size()))
        return;
    for (int c : tracks.tracks[static_cast<size_t>(tracks.current)])
        if (!channels.isSelected(c))
            channels.select(c, false, true);
}

void apply(MultiTrackWidgets& widgets, const PopupEvent& event, TrackList& tracks)
{
    if (event.from(widgets.tracks)) {
        const int chosen = widgets.tracks.current();
        if (chosen == tracks.current)
            return; // scrolled, not chosen
        // An index outside the list leaves current alone, and show() then selects the old track
        // again.
        tracks.choose(chosen);
        show(widgets, tracks);
    } else if (event.from(widgets.channels)) {
        tracks.setChannels(widgets.channels.selection());
    }
}

} // namespace multitrack_popup
} // namespace quorvel
