// pellidor: the window program.

#include "app/window/WindowProgram.h"
#include "host/widgets/QtHost.h"

int main(int argc, char* argv[])
{
    QtHost host;
    return runWindow(argc, argv, host);
}
