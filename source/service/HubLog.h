#pragma once

#include <juce_core/juce_core.h>

/** Appends one line to the request log: the local time as
    `juce::Time::toString (true, true, true, false)` gives it, two spaces, `text`, CR LF,
    in UTF-8 without a byte-order mark.

    Any thread. Lines from concurrent calls never interleave. A line break or other
    control character inside `text` is written as an escape ("\\n", "\\r", "\\u001b") so
    that one call is always one line; a `text` longer than 4000 characters is cut.
    A write failure is ignored.
*/
void hubLog (const juce::String& text);

/** The file `hubLog` writes to: `requestLogFile()` when it can be opened for appending,
    otherwise the platform's fallback name in the temporary folder. Chosen on the first
    call of either function and kept for the rest of the process. Any thread.
*/
juce::File hubLogFile();

namespace hublogdetail
{
    /** Tests only: forget the chosen file so that the next call chooses again
        (for example after the test changed XDG_STATE_HOME).
    */
    void forgetLogFileForTests();
}
