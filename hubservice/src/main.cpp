#include "cli/Commands.h"

#include <csignal>
#include <iostream>

int main (int argc, char** argv)
{
    // A client that hangs up mid-download must not end the process.
    std::signal (SIGPIPE, SIG_IGN);
    return hubservice::runCommand ({ argv + 1, argv + argc }, std::cin, std::cout, std::cerr);
}
