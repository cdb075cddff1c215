// The `quorvel` program: the command line, or the desktop program when no command is given.
#include "cli/cli.h"

#ifdef QUORVEL_WITH_DESKTOP
#include "app/desktop.h"
#endif

#include <iostream>

int main(int argc, char** argv)
{
    // The commands' output keeps the reason of a failed write; the desktop program's own lines
    // (its dots per inch) still go through stdio.
    quorvel::OutputFileBuffer outputBuffer(1);
    std::ostream output(&outputBuffer);
    quorvel::CliContext context{output, std::cerr};
    context.outputError = outputBuffer.error();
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
