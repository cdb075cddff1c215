// The `quorvel` program: the command line, or the desktop program when no command is given.
#include "cli/cli.h"

#ifdef QUORVEL_WITH_DESKTOP
#include "app/desktop.h"
#endif

#include <iostream>

int main(int argc, char** argv)
{
    quorvel::CliContext context{std::cout, std::cerr};
    const int code = quorvel::runCli(argc, argv, context);
    if (!context.desktopRequested)
        return code;
#ifdef QUORVEL_WITH_DESKTOP
    return quorvel::runDesktop(context.desktopPath);
#else
    std::cerr << "quorvel: the desktop program is not part of this build\n";
    return 0;
#endif
}
