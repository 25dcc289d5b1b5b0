#pragma once

#include <string>

namespace hubservice::test
{

struct ShellResult
{
    int exitCode = -1;
    std::string output;
};

/** Runs a command through /bin/sh and captures its standard output. */
ShellResult runShell (const std::string& command);

/** Single-quotes text for /bin/sh. */
std::string shellQuote (const std::string& text);

bool haveTool (const std::string& name);

} // namespace hubservice::test
