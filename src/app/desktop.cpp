/*
 * Creates the application, runs it with the given path and returns its result.
 */
#include "app/desktop.h"

#include "app/application.h"

namespace quorvel {

int runDesktop(const std::string& songPath)
{
    Application application;
    return application.run(songPath);
}

} // namespace quorvel
