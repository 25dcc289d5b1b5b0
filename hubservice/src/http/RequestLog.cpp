/*
 * Makes request text fit in one log line and writes finished lines to standard error under a
 * single process-wide mutex.
 */
#include "http/RequestLog.h"

#include <cstdio>
#include <iostream>
#include <mutex>

namespace hubservice
{

std::string escapeForLog (std::string_view text)
{
    std::string out;
    out.reserve (text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (byte < 0x20 || byte == 0x7f)
        {
            char escape[8];
            std::snprintf (escape, sizeof (escape), "\\u%04x", byte);
            out += escape;
        }
        else
            out += c;
    }
    return out;
}

void writeLogLine (const std::string& line)
{
    // A function-local static is initialised once, in a thread-safe way, and is shared by every
    // caller.
    static std::mutex lock;
    std::lock_guard guard (lock);
    std::cerr << line << '\n';
}

} // namespace hubservice
