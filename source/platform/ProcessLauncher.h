#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/** Starts `arguments` (program first, looked up in PATH) as a detached process: no shell
    reads any argument, nothing is waited for, and no zombie is left behind. True when the
    program was started. Any thread.
*/
bool startDetached (const juce::StringArray& arguments);

/** Hands `target` to the desktop's default handler (the platform table's opener), started
    from an argument list. Only an "http"/"https" URL or an absolute path to an existing
    file or folder is handed on; anything else is refused. True when the opener started.
    Any thread.
*/
bool openExternally (const juce::String& target);

/** Starts the downloaded installer `installer` (an existing file, absolute path) as the
    platform table's rule says: a kind that is started directly is made executable by the
    user and run from its path, with no arguments; any other file goes to openExternally.
    True when the program or opener started. Any thread.
*/
bool startInstaller (const juce::File& installer);

namespace platformtesting
{
    /** Tests only: `launcher` receives every argument list that startDetached would start,
        and its answer is returned instead; an empty function restores real launching.
    */
    void setLauncherForTests (std::function<bool (const juce::StringArray&)> launcher);
}
