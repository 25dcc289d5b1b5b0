/*
 * popen-based helpers: runShell captures output and exit code, shellQuote makes text one shell
 * word, and haveTool uses both to ask command -v for a program.
 */
#include "Shell.h"

#include <cstdio>
#include <sys/wait.h>

namespace hubservice::test
{

ShellResult runShell (const std::string& command)
{
    ShellResult result;
    FILE* pipe = popen (command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    char buffer[4096];
    std::size_t got = 0;
    while ((got = fread (buffer, 1, sizeof (buffer), pipe)) > 0)
        result.output.append (buffer, got);
    const int status = pclose (pipe);
    result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    return result;
}

std::string shellQuote (const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string ("'\\''") : std::string (1, c);
    return quoted + "'";
}

bool haveTool (const std::string& name)
{
    return runShell ("command -v " + shellQuote (name) + " >/dev/null 2>&1").exitCode == 0;
}

} // namespace hubservice::test
