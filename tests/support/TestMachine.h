#pragma once

#include "TestHome.h"
#include "platform/PlatformTable.h"

/** A temporary home with the system root moved inside it, so that uninstall tests can put
    bundles in "system" folders. Paths are written as patterns: "~/…" lies in the home, "/…"
    in the system root. Test thread only.
*/
class TestMachine
{
public:
    TestMachine() { platformtesting::setSystemRootForTests (systemRoot); }
    ~TestMachine() { platformtesting::setSystemRootForTests ({}); }

    /** The file a pattern names, without its kind suffix. */
    juce::File locate (juce::String pattern) const
    {
        if (pattern.endsWithChar ('/') || pattern.endsWithChar ('@') || pattern.endsWithChar ('*'))
            pattern = pattern.dropLastCharacters (1);

        const auto& base = pattern.startsWith ("~/") ? home.folder() : systemRoot;
        const auto relative = pattern.fromFirstOccurrenceOf ("/", false, false);

        // Plain concatenation: names in these tests hold "..", "~" and backslashes on purpose.
        return juce::File (juce::File::addTrailingSeparator (base.getFullPathName()) + relative);
    }

    /** Creates what a pattern describes: "…/" a bundle folder holding a plugin binary, "…@" a
        symbolic link to a bundle folder outside every plugin folder (linkTarget()), "…*" an
        executable file, anything else a plain file.
    */
    void place (const juce::String& pattern) const
    {
        const auto file = locate (pattern);
        file.getParentDirectory().createDirectory();

        if (pattern.endsWithChar ('/'))
        {
            file.getChildFile ("Contents/x86_64-linux/plugin.so").create();
        }
        else if (pattern.endsWithChar ('@'))
        {
            linkTarget().getChildFile ("Contents/x86_64-linux/plugin.so").create();
            linkTarget().createSymbolicLink (file, true);
        }
        else
        {
            file.replaceWithText ("#!/bin/sh\n");

            if (pattern.endsWithChar ('*'))
                file.setExecutePermission (true);
        }
    }

    /** Where every "…@" link points: a bundle that no uninstall may touch. */
    juce::File linkTarget() const { return home.folder().getChildFile ("elsewhere/Real.vst3"); }

    TemporaryHome home;
    const juce::File systemRoot { home.folder().getChildFile ("system-root") };
};
