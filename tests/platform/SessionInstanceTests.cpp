/*
 * Tests SessionInstance::claim, which lets only one hub run per folder. The first claim gets an
 * instance. A later claim gets none, reports anotherIsRunning and makes the first instance run its
 * raise callback through the message loop. A stale hub.socket left by a killed hub must not block
 * a new claim, and destroying the instance removes the file. With no folder, claim returns neither
 * an instance nor a rival.
 */
#include "platform/SessionInstance.h"
#include "support/MessageLoop.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
TEST (SessionInstance, ASecondLaunchBringsTheFirstForwardAndDoesNotRun)
{
    TemporaryFolder scratch;
    int raised = 0;

    auto first = SessionInstance::claim (scratch.folder(), [&raised] { ++raised; });
    ASSERT_NE (first.instance, nullptr);
    EXPECT_FALSE (first.anotherIsRunning);

    for (int launch = 1; launch <= 2; ++launch)
    {
        // The later launch's own callback must never run; only the first instance is raised, once
        // per launch.
        auto second = SessionInstance::claim (scratch.folder(), [] { FAIL() << "the second launch was raised"; });
        EXPECT_EQ (second.instance, nullptr);
        EXPECT_TRUE (second.anotherIsRunning);
        // raised must reach launch, so each later launch raises the first instance exactly once,
        // delivered on the message loop.
        EXPECT_TRUE (runMessageLoopUntil ([&] { return raised == launch; })) << "launch " << launch;
    }
}

TEST (SessionInstance, TheSessionIsFreeAgainOnceTheFirstHubIsGoneEvenWithAStaleSocketLeft)
{
    TemporaryFolder scratch;
    const auto socketFile = scratch.folder().getChildFile ("hub.socket");

    // What a killed hub leaves: a bound socket nobody listens on.
    {
        // Binds and closes a socket without listening, leaving only the file behind.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        socketFile.getFullPathName().copyToUTF8 (address.sun_path, sizeof (address.sun_path));
        ASSERT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
        ::close (fd);
    }

    bool raised = false;
    auto claim = SessionInstance::claim (scratch.folder(), [&raised] { raised = true; });
    ASSERT_NE (claim.instance, nullptr);

    EXPECT_TRUE (SessionInstance::claim (scratch.folder(), {}).anotherIsRunning);
    EXPECT_TRUE (runMessageLoopUntil ([&] { return raised; }));

    claim.instance.reset();
    // Releasing the instance deletes the socket file and frees the folder for a new claim.
    EXPECT_FALSE (socketFile.exists());
    EXPECT_NE (SessionInstance::claim (scratch.folder(), {}).instance, nullptr);
}

TEST (SessionInstance, WithoutAFolderTheHubRunsAlone)
{
    auto claim = SessionInstance::claim (juce::File(), {});
    EXPECT_EQ (claim.instance, nullptr);
    EXPECT_FALSE (claim.anotherIsRunning);
}
} // namespace
