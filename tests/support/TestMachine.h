#pragma once

#include "TestHome.h"
#include "platform/PlatformTable.h"

/** A temporary home with the system root moved inside it, so that uninstall tests can put
    bundles in "system" folders. Paths are written as specs: "~/…" lies in the home, "/…"
    in the system root. Test thread only.
*/
class TestMachine
{
public:
    TestMachine() { platformtesting::setSystemRootForTests (systemRoot); }
    ~TestMachine() { platformtesting::setSystemRootForTests ({}); }

    /** The file a spec names, without its kind suffix. */
    juce::File locate (juce::String spec) const
    {
        if (spec.endsWithChar ('/') || spec.endsWithChar ('@') || spec.endsWithChar ('*'))
            spec = spec.dropLastCharacters (1);

        const auto& base = spec.startsWith ("~/") ? home.folder() : systemRoot;
        const auto relative = spec.fromFirstOccurrenceOf ("/", false, false);

        // Plain concatenation: names in these tests hold "..", "~" and backslashes on purpose.
        return juce::File (juce::File::addTrailingSeparator (base.getFullPathName()) + relative);
    }

    /** Creates what a spec describes: "…/" a bundle folder holding a plugin binary, "…@" a
        symbolic link to a bundle folder outside every plugin folder (linkTarget()), "…*" an
        executable file, anything else a plain file.
    */
    void place (const juce::String& spec) const
    {
        const auto file = locate (spec);
        file.getParentDirectory().createDirectory();

        if (spec.endsWithChar ('/'))
        {
            file.getChildFile ("Contents/x86_64-linux/plugin.so").create();
        }
        else if (spec.endsWithChar ('@'))
        {
            linkTarget().getChildFile ("Contents/x86_64-linux/plugin.so").create();
            linkTarget().createSymbolicLink (file, true);
        }
        else
        {
            file.replaceWithText ("#!/bin/sh\n");

            if (spec.endsWithChar ('*'))
                file.setExecutePermission (true);
        }
    }

    /** Where every "…@" link points: a bundle that no uninstall may touch. */
    juce::File linkTarget() const { return home.folder().getChildFile ("elsewhere/Real.vst3"); }

    TemporaryHome home;
    const juce::File systemRoot { home.folder().getChildFile ("system-root") };
};
