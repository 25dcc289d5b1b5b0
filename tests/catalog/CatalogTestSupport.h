#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace catalogtest
{
    /** A fresh home folder that HOME points at while the object lives. JUCE resolves both the
        home folder and, through "~/.config", the user application-data folder from HOME.
    */
    class TempHome
    {
    public:
        TempHome()
            : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("orvikhub-test-home", "", false))
        {
            root.createDirectory();

            if (const char* old = std::getenv ("HOME"))
                previousHome = std::string (old);

            ::setenv ("HOME", root.getFullPathName().toRawUTF8(), 1);
        }

        ~TempHome()
        {
            if (previousHome.has_value())
                ::setenv ("HOME", previousHome->c_str(), 1);
            else
                ::unsetenv ("HOME");

            root.deleteRecursively();
        }

        const juce::File& home() const noexcept { return root; }

    private:
        juce::File root;
        std::optional<std::string> previousHome;

        JUCE_DECLARE_NON_COPYABLE (TempHome)
    };

    /** A scratch folder that is removed with everything in it (links are not followed). */
    class TempFolder
    {
    public:
        TempFolder()
            : root (juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getNonexistentChildFile ("orvikhub-test", "", false))
        {
            root.createDirectory();
        }

        ~TempFolder() { root.deleteRecursively(); }

        const juce::File& folder() const noexcept { return root; }

    private:
        juce::File root;

        JUCE_DECLARE_NON_COPYABLE (TempFolder)
    };
}
