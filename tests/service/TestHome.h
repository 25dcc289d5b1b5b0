#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

/** The throw-away folder that HOME, XDG_STATE_HOME and TMPDIR point at while the test
    program runs, so no test reads or writes the real user's files. Set up by a gtest
    environment before the first test; test thread only.
*/
juce::File testHomeRoot();

/** Sets (or, with nothing, unsets) one environment variable for a scope and puts the
    old value back afterwards. Test thread only: the environment is process-wide.
*/
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (const char* name, std::optional<std::string> value);
    ~ScopedEnvironmentVariable();

private:
    std::string name;
    std::optional<std::string> previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedEnvironmentVariable)
};

/** A new empty folder inside the test home. */
juce::File makeTestFolder (const juce::String& prefix);

/** The permission bits of `file` (without following a link), or -1 when it is missing. */
int permissionBits (const juce::File& file);
