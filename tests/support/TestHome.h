#pragma once

#include "platform/PlatformTable.h"

#include <juce_core/juce_core.h>

#include <functional>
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

/** A scratch folder inside the test home, removed with everything in it (links are not
    followed) when the object goes.
*/
class TemporaryFolder
{
public:
    TemporaryFolder() : root (makeTestFolder ("scratch")) {}
    ~TemporaryFolder() { root.deleteRecursively(); }

    const juce::File& folder() const noexcept { return root; }

private:
    juce::File root;

    JUCE_DECLARE_NON_COPYABLE (TemporaryFolder)
};

/** Replaces the user's folders that the hub resolves (PlatformRoots::forCurrentUser) for a
    scope, and puts the previous ones back afterwards. The environment is left alone: hub
    threads and libraries read it, and changing it under them is a data race.
*/
class ScopedUserRoots
{
public:
    explicit ScopedUserRoots (const std::function<void (PlatformRoots&)>& change);
    ~ScopedUserRoots();

private:
    PlatformRoots previous;

    JUCE_DECLARE_NON_COPYABLE (ScopedUserRoots)
};

/** A fresh home for one test: the hub's home, state and temporary folders are inside it
    while the object lives, and back where they were afterwards. Make it before any window
    or worker whose folders it should decide.
*/
class TemporaryHome
{
public:
    TemporaryHome();

    const juce::File& folder() const noexcept { return scratch.folder(); }

private:
    TemporaryFolder scratch;
    ScopedUserRoots roots;

    JUCE_DECLARE_NON_COPYABLE (TemporaryHome)
};

/** The permission bits of `file` (without following a link), or -1 when it is missing. */
int permissionBits (const juce::File& file);

/** Absolute platform paths (system plugin folders, /opt, /Applications) resolve inside
    `root` while the object lives, so a test never touches the real system folders.
*/
class ScopedSystemRoot
{
public:
    explicit ScopedSystemRoot (const juce::File& root) { platformtesting::setSystemRootForTests (root); }
    ~ScopedSystemRoot() { platformtesting::setSystemRootForTests ({}); }

    JUCE_DECLARE_NON_COPYABLE (ScopedSystemRoot)
};
