#include "devices/library_messages.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <mutex>

namespace quorvel {

namespace {

// ALSA's handler signature; the message and its arguments are dropped.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void quietJack(const char*) {}

} // namespace

void silenceSoundLibraryMessages()
{
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(quietAlsa);
        jack_set_error_function(quietJack);
        jack_set_info_function(quietJack);
    });
}

} // namespace quorvel
