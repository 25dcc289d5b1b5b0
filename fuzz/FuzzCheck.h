#pragma once

#include <cstdio>
#include <cstdlib>

/** A fuzz target's checks abort the process, so that libFuzzer keeps the input that broke
    them as a crash artifact.
*/
namespace fuzzcheck
{
    [[noreturn]] inline void fail (const char* what)
    {
        std::fprintf (stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }

    inline void expect (bool condition, const char* what)
    {
        if (! condition)
            fail (what);
    }
}
