// The sound libraries' own message printers. ALSA writes a line for every card and plug-in it
// probes and fails to find, JACK one for every server it cannot reach: some ninety lines at each
// start that bury the program's own messages. Devices that fail are still reported, by the
// program, with the library's error text.
#pragma once

namespace quorvel {

// Gives ALSA and JACK printers that print nothing. Idempotent; called before PortAudio and
// PortMidi start, from the user-interface thread.
void silenceSoundLibraryMessages();

} // namespace quorvel
