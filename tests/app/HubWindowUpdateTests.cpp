/*
 * Tests the self-update controls of a HubWindow living in a temporary home. A staged version shows
 * the update button at fixed bounds, both before and after sign-in. Applying it disables the
 * button, ignores a second click while the first apply runs, and reports that the staging package
 * is missing once the background work ends.
 */
#include "HubWindowTestAccess.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    juce::String utf8 (const char* text) { return juce::String::fromUTF8 (text); }

    class HubWindowUpdate : public testing::Test
    {
    protected:
        void SetUp() override { window.setSize (1180, 780); }

        juce::TextButton& updateButton() { return static_cast<juce::TextButton&> (access.child ("updateButton")); }

        // Declared before window, so the temporary home exists for the window's whole life.
        TemporaryHome home;
        HubWindow window;
        HubWindowTestAccess access { window };
    };
}

TEST_F (HubWindowUpdate, AStagedVersionShowsTheButtonWhereTheNoticePointsOnBothScreens)
{
    window.showStagedUpdate ("0.3.2");

    EXPECT_TRUE (updateButton().isVisible());
    EXPECT_EQ (updateButton().getButtonText(), utf8 ("立即更新到 0.3.2"));
    EXPECT_EQ (access.statusLabel().getText(), utf8 ("发现新版本 0.3.2，已自动下载完成，点右上「立即更新」生效"));
    // In a 1180-wide window the button ends 24 px from the right edge (986 + 170 = 1156). After
    // sign-in it moves left to x 632, at the same size.
    EXPECT_EQ (updateButton().getBounds(), juce::Rectangle<int> (986, 12, 170, 40));

    access.signIn();
    EXPECT_EQ (updateButton().getBounds(), juce::Rectangle<int> (632, 12, 170, 40));
}

TEST_F (HubWindowUpdate, AnApplyRunsOnceAtATimeAndReportsOnTheMessageThread)
{
    window.showStagedUpdate ("0.3.2");
    window.applyUpdate();

    // The disabled button marks an apply in progress; the loop below waits for it to come back.
    EXPECT_FALSE (updateButton().isEnabled());
    EXPECT_EQ (access.statusLabel().getText(), utf8 ("正在应用更新…"));

    window.applyUpdate(); // a second click while the first runs
    EXPECT_EQ (access.statusLabel().getText(), utf8 ("正在应用更新…"));

    // The private staging folder of this test's home holds no package.
    for (int i = 0; i < 200 && ! updateButton().isEnabled(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

    EXPECT_TRUE (updateButton().isEnabled());
    EXPECT_EQ (access.statusLabel().getText(), utf8 ("暂存包不存在"));
}
