#include "app/desktop.h"

#include "app/application.h"
#include "app/platform_bridge.h"

namespace quorvel {

int runDesktop(const std::string& songPath)
{
    // Still the program's only thread: the audio and MIDI threads start with the application.
    preparePlatformEnvironment();
    Application application;
    return application.run(songPath);
}

} // namespace quorvel
