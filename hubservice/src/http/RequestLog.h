#pragma once

#include <string>
#include <string_view>

namespace hubservice
{

/**
    Text from a request made safe for a one-line log entry: control characters
    become escapes ("\\n", "\\r", "\\t", "\\u001b"), a backslash becomes "\\\\",
    so nothing a client sends can start a line or forge one. Pure.
*/
std::string escapeForLog (std::string_view text);

/** Writes one line to standard error; lines from several threads never interleave. */
void writeLogLine (const std::string& line);

} // namespace hubservice
