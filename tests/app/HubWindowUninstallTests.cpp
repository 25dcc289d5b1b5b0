#include "HubWindowTestAccess.h"
#include "catalog/VersionMarkers.h"
#include "support/RecordingLauncher.h"
#include "support/TestMachine.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** Holds the privileged removal until the test lets it go, and notes where it ran. */
class GatedRunner : public PrivilegedRunner
{
public:
    Outcome run (const juce::StringArray& arguments, int, const std::function<bool()>&) override
    {
        ++calls;
        ranOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        entered.signal();
        release.wait (10000);

        if (accept)
            juce::File (arguments[arguments.size() - 1]).deleteRecursively (false);

        return Outcome::finished;
    }

    std::atomic<int> calls { 0 };
    std::atomic<bool> ranOnMessageThread { false };
    std::atomic<bool> accept { true };
    juce::WaitableEvent entered, release;
};

CatalogRow myEq()
{
    CatalogRow row;
    row.id = "my-eq";
    row.name = juce::String::fromUTF8 ("我的均衡器");
    row.version = "1.0";
    row.isPlugin = true;
    return row;
}

class HubWindowUninstall : public testing::Test
{
protected:
    HubWindowUninstall()
    {
        window.setSize (1180, 780);
        access.usePrivilegedRunner (runner);
        machine.place ("~/.vst3/My EQ.vst3/");
        machine.place ("/usr/lib/vst3/my-eq.vst3/");
        writeMarker ("my-eq", "1.0");
        access.recordInstall ("my-eq", "1.0");
    }

    /** Runs the message loop until the notice line changes or five seconds pass. */
    bool waitForNotice (const juce::String& before)
    {
        for (int i = 0; i < 100 && access.notice() == before; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

        return access.notice() != before;
    }

    TestMachine machine;
    RecordingLauncher launcher;
    GatedRunner runner;
    HubWindow window;
    HubWindowTestAccess access { window };
};

TEST_F (HubWindowUninstall, RunsOffTheMessageThreadOnceAndThenForgetsTheProduct)
{
    const auto row = myEq();
    ASSERT_NE (window.stateOf (row), RowState::notInstalled);

    window.uninstall (row);
    ASSERT_TRUE (runner.entered.wait (5000)) << "the privileged step never started";

    // Still waiting for the password: a second request for the same product is dropped, and
    // so is an upgrade, which would write into the folders being removed.
    window.uninstall (row);
    auto newer = row;
    newer.version = "2.0";
    newer.url = "http://127.0.0.1:9/my-eq-2.0.zip";
    ASSERT_EQ (window.stateOf (newer), RowState::upgradable);
    window.onRowAction (newer);
    EXPECT_TRUE (window.downloadTasks().empty());
    EXPECT_TRUE (access.notice().isEmpty());

    runner.release.signal();
    ASSERT_TRUE (waitForNotice ({}));

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 已卸载"));
    EXPECT_EQ (runner.calls.load(), 1);
    EXPECT_FALSE (runner.ranOnMessageThread.load());
    EXPECT_FALSE (machine.locate ("~/.vst3/My EQ.vst3").exists());
    EXPECT_FALSE (machine.locate ("/usr/lib/vst3/my-eq.vst3").exists());
    EXPECT_FALSE (markerFileFor ("my-eq").exists());

    EXPECT_FALSE (access.hasRecordedInstall ("my-eq"));
    EXPECT_EQ (window.stateOf (row), RowState::notInstalled);
    EXPECT_TRUE (launcher.calls().empty());
}

TEST_F (HubWindowUninstall, RefusedPromptIsShownAsNotDone)
{
    const auto row = myEq();
    runner.accept = false;
    runner.release.signal();

    window.uninstall (row);
    ASSERT_TRUE (waitForNotice ({}));

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 卸载未完成：系统目录中的插件未删除"));
    EXPECT_TRUE (machine.locate ("/usr/lib/vst3/my-eq.vst3").isDirectory());
    EXPECT_FALSE (machine.locate ("~/.vst3/My EQ.vst3").exists());

    EXPECT_FALSE (access.hasRecordedInstall ("my-eq"));
}

TEST_F (HubWindowUninstall, IsRefusedWhileTheProductDownloads)
{
    const auto row = myEq();
    access.addActiveDownload ("my-eq");
    runner.release.signal();

    window.uninstall (row);

    EXPECT_EQ (access.notice(), row.name + juce::String::fromUTF8 (" 正在下载，下载结束后才能卸载"));
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
    EXPECT_EQ (runner.calls.load(), 0);
    EXPECT_TRUE (machine.locate ("~/.vst3/My EQ.vst3").isDirectory());
    EXPECT_EQ (markerVersion ("my-eq"), "1.0");

    EXPECT_TRUE (access.hasRecordedInstall ("my-eq"));
}
} // namespace
