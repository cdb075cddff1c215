// Real-time scheduling for the thread that renders the sound.
#pragma once

namespace quorvel {

// The thread priority the audio thread asks for: above every time-shared thread of the system,
// below the sound servers and interrupt threads that usually sit higher.
inline constexpr int kAudioThreadPriority = 20;

// Moves the calling thread to first-in, first-out real-time scheduling, so that a busy machine
// cannot hold the render back past the device's buffer. Returns whether it did. Where the system
// refuses (no real-time allowance for this user), it tries the highest priority the user's limit
// allows, and failing that the thread keeps its scheduling and runs on as before.
bool raiseToAudioPriority() noexcept;

} // namespace quorvel
