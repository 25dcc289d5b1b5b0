#include "platform/PlatformTable.h"
#include "platform/ProcessLauncher.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Records the argument lists that would have started, instead of starting them. */
class RecordedLaunches
{
public:
    RecordedLaunches()
    {
        platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
        {
            launches.push_back (arguments);
            return true;
        });
    }

    ~RecordedLaunches() { platformtesting::setLauncherForTests ({}); }

    std::vector<juce::StringArray> launches;
};

TEST (OpenExternally, HandsOnlyWebAddressesAndExistingAbsolutePathsToTheOpener)
{
    TemporaryFolder scratch;
    const auto hostileFile = scratch.folder().getChildFile ("orvikhub-$(touch pwned)`id`\"x\".run");
    ASSERT_TRUE (hostileFile.replaceWithText ("x"));

    struct Case { juce::String target; bool opened; };
    const std::vector<Case> cases {
        { "https://hub.example/plugins", true },
        { "HTTP://hub.example/a?b=c&d=$(id)", true },
        { hostileFile.getFullPathName(), true },
        { scratch.folder().getFullPathName(), true },
        { "https://hub.example/a b", false },
        { "https://hub.example/a\nb", false },
        { "javascript:alert(1)", false },
        { "file:///etc/passwd", false },
        { "-oProxyCommand=x", false },
        { "relative/file.run", false },
        { "~/file.run", false },
        { scratch.folder().getChildFile ("missing.run").getFullPathName(), false },
        { {}, false },
    };

    for (auto& c : cases)
    {
        RecordedLaunches recorded;
        EXPECT_EQ (openExternally (c.target), c.opened) << c.target;

        if (c.opened)
        {
            ASSERT_EQ (recorded.launches.size(), 1u) << c.target;
            EXPECT_EQ (recorded.launches[0], juce::StringArray (juce::String (currentPlatform().opener), c.target)) << c.target;
        }
        else
        {
            EXPECT_TRUE (recorded.launches.empty()) << c.target;
        }
    }
}

TEST (StartDetached, RunsTheProgramWithItsArgumentsAsTheyAre)
{
    TemporaryFolder scratch;
    const auto made = scratch.folder().getChildFile ("made by $(touch) `x` \"y\"");

    EXPECT_TRUE (startDetached ({ "touch", made.getFullPathName() }));

    for (int i = 0; i < 200 && ! made.existsAsFile(); ++i)
        juce::Thread::sleep (10);

    EXPECT_TRUE (made.existsAsFile());
    EXPECT_EQ (scratch.folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (StartDetached, ReportsAProgramThatCannotStart)
{
    EXPECT_FALSE (startDetached ({ "orvikhub-no-such-program" }));
    EXPECT_FALSE (startDetached ({}));
}
} // namespace
