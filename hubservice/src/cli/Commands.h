#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace hubservice
{

/**
    Runs one orvikhubd command (args without the program name) and returns the
    process exit code: 0 success, 1 failure, 2 usage error. "serve" blocks
    until SIGINT or SIGTERM. Passwords come from `in`, never from arguments.
*/
int runCommand (const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

} // namespace hubservice
