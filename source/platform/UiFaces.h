#pragma once

#include "PlatformTable.h"

/** The bundle folder (the one ending in ".app") that holds `executable`, going up the
    table's `bundleExecutableFolder`.
*/
juce::File bundleHolding (const PlatformTable& table, const juce::File& executable);

/** Loads the table's `uiFaces` from `bundle` and makes their family the default sans-serif
    family of every font drawn afterwards; with no faces in the table it changes nothing.

    Message thread, before any font is made: JUCE resolves and caches the default face the
    first time one is drawn. The faces stay loaded until JUCE shuts down. All or nothing:
    when a file can't be read or loaded, or the files hold more than one family, the result
    names the reason and the system's default face stays in use.
*/
juce::Result useBundledUiFaces (const PlatformTable& table, const juce::File& bundle);

/** `useBundledUiFaces` for the running executable's bundle and platform; a failure is
    written to the log, since the hub still works with the system's faces. Message thread.
*/
void useOwnBundledUiFaces();
