/*
 * Finds the application bundle by climbing from the executable as many folders as
 * `bundleExecutableFolder` has parts. It then loads each listed font file into a typeface and
 * checks that all of them share one family name. Only when every file loads is that family set as
 * the default sans-serif name. The typefaces are then kept alive in a singleton that is deleted at
 * shutdown.
 */
#include "UiFaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    // JUCE finds a face loaded from memory by its family name only while the typeface lives.
    class LoadedUiFaces final : private juce::DeletedAtShutdown
    {
    public:
        ~LoadedUiFaces() override
        {
            // Clearing the singleton pointer keeps a later getInstance from handing out the
            // deleted object.
            clearSingletonInstance();
        }

        std::vector<juce::Typeface::Ptr> faces;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL_INLINE (LoadedUiFaces)
    };
}

juce::File bundleHolding (const PlatformTable& table, const juce::File& executable)
{
    auto bundle = executable.getParentDirectory();
    // For example, "Contents/MacOS" has 2 parts: from App.app/Contents/MacOS/hub, the parent is
    // MacOS and two more steps up reach App.app.
    const auto depth = juce::StringArray::fromTokens (table.bundleExecutableFolder, "/", {}).size();

    for (int level = 0; level < depth; ++level)
        bundle = bundle.getParentDirectory();

    return bundle;
}

juce::Result useBundledUiFaces (const PlatformTable& table, const juce::File& bundle)
{
    std::vector<juce::Typeface::Ptr> faces;

    for (auto* relative : table.uiFaces)
    {
        const auto file = bundle.getChildFile (relative);
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data) || data.isEmpty())
            return juce::Result::fail ("Can't read the UI face " + file.getFullPathName());

        auto face = juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());

        if (face == nullptr)
            return juce::Result::fail ("Can't load the UI face " + file.getFullPathName());

        // Each face is compared with the first one, so one odd file fails the whole call.
        if (! faces.empty() && face->getName() != faces.front()->getName())
            return juce::Result::fail ("The UI faces are of more than one family: " + faces.front()->getName()
                                       + ", " + face->getName());

        faces.push_back (face);
    }

    // An empty uiFaces list leaves the look-and-feel untouched.
    if (faces.empty())
        return juce::Result::ok();

    // By name rather than as a typeface, so that a bold font finds the bold face.
    juce::LookAndFeel::getDefaultLookAndFeel().setDefaultSansSerifTypefaceName (faces.front()->getName());
    auto& loaded = LoadedUiFaces::getInstance()->faces;
    // Faces are appended, so those of an earlier call stay alive as well.
    loaded.insert (loaded.end(), faces.begin(), faces.end());
    return juce::Result::ok();
}

void useOwnBundledUiFaces()
{
    auto& table = currentPlatform();
    const auto executable = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
    const auto result = useBundledUiFaces (table, bundleHolding (table, executable));

    if (result.failed())
        juce::Logger::writeToLog (result.getErrorMessage() + "; Chinese text is drawn with the system's fallback face");
}
