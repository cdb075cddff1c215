// The "Multi-track streamed audio export" popup: the tracks (each a set of channels rendered into
// a file of its own) as a plain list with its rules, and the popup's widgets bound to it.
#pragma once

#include <string>
#include <vector>

namespace quorvel {

class Button;
class ListBox;
class Popup;
struct PopupEvent;

// The tracks live for the whole run: a later multi-track export starts from them.
struct TrackList {
    std::vector<std::vector<int>> tracks; // ascending channel indices 0..23
    int current = 0;

    // On first use: four tracks, each holding channel 0.
    void ensureTracks();
    // Appends a track holding channel 0 and makes it the current one.
    void add();
    // Removes the current track; with fewer than two tracks nothing happens.
    void remove();
    void choose(int track);
    // The current track's channels become `channels`, in ascending order, each once.
    void setChannels(std::vector<int> channels);
};

// "#1", "#2", ...
std::string trackLabel(int track);

// The "Multi-track streamed audio export" popup's widgets.
struct MultiTrackWidgets {
    ListBox& tracks;
    ListBox& channels; // of the current track, several chosen with Ctrl or Shift
    Button& add;
    Button& remove;
    Button& ok;
    Button& cancel;
};

namespace multitrack_popup {
MultiTrackWidgets build(Popup& popup);
// Fills the track list and shows the current track's channels as the channel selection.
void show(MultiTrackWidgets& widgets, const TrackList& tracks);
// A list event into the tracks: choosing a track selects its channels; changing the channel
// selection becomes the current track's set.
void apply(MultiTrackWidgets& widgets, const PopupEvent& event, TrackList& tracks);
} // namespace multitrack_popup

} // namespace quorvel
