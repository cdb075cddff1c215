#include "app/desktop.h"

#include "app/application.h"

namespace quorvel {

int runDesktop(int argc, char** argv)
{
    Application application;
    return application.run(argc, argv);
}

} // namespace quorvel
