#include "service/LoopbackServer.h"
#include "service/SignInAttempt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;

/** What the callbacks saw; shared with the worker, so it may outlive the test's scope. */
struct Seen
{
    std::atomic<int> afterLoginCalls { 0 }, finishedCalls { 0 };
    juce::WaitableEvent finished;
    juce::String token; // written before `finished` is signalled
    bool ok = false;
};

void record (SignInAttempt& attempt, const std::shared_ptr<Seen>& seen)
{
    attempt.afterLogin = [seen] (const juce::String& token, HttpCancel&)
    {
        seen->token = token;
        ++seen->afterLoginCalls;
    };

    attempt.onFinished = [seen] (const LoginOutcome& outcome)
    {
        seen->ok = outcome.ok;
        ++seen->finishedCalls;
        seen->finished.signal();
    };
}

TEST (SignInAttempt, ASuccessfulLoginRunsTheFollowUpWithTheTokenThenFinishes)
{
    LoopbackServer server;
    server.setReply ("/login", 200, R"({"ok":true,"token":"t-7"})");
    auto seen = std::make_shared<Seen>();

    SignInAttempt attempt;
    record (attempt, seen);
    ASSERT_TRUE (attempt.start ({ server.url ("/login"), "demo", "pw" }));
    ASSERT_TRUE (seen->finished.wait (10000));

    EXPECT_TRUE (seen->ok);
    EXPECT_EQ (seen->token, "t-7");
    EXPECT_EQ (seen->afterLoginCalls.load(), 1);
    EXPECT_EQ (server.requests().at (0).body, R"({"account":"demo","password":"pw"})");
}

TEST (SignInAttempt, NoAttemptStartsAfterCancelAndWait)
{
    SignInAttempt attempt;
    EXPECT_TRUE (attempt.cancelAndWait (0));
    EXPECT_FALSE (attempt.start ({ LoopbackServer::closedPortUrl ("/login"), "demo", "pw" }));
    EXPECT_FALSE (attempt.isRunning());
}

TEST (SignInAttempt, AWorkerThatOutlastsEveryWaitUsesOnlyWhatItOwnsAndCallsNoOneBack)
{
    // A login request that ignores the cancel, held until the test lets it go.
    struct Gate
    {
        juce::WaitableEvent entered { true }, release { true }, left { true };
    };
    auto gate = std::make_shared<Gate>();
    auto seen = std::make_shared<Seen>();

    auto attempt = std::make_unique<SignInAttempt>();
    record (*attempt, seen);
    attempt->sendLogin = [gate] (const SignInAttempt::Request& request, HttpCancel&)
    {
        gate->entered.signal();
        gate->release.wait (20000);
        gate->left.signal();
        return juce::String (R"({"ok":true,"token":")") + request.account + "\"}";
    };

    ASSERT_TRUE (attempt->start ({ LoopbackServer::closedPortUrl ("/login"), "demo", "pw" }));
    ASSERT_TRUE (gate->entered.wait (5000));

    EXPECT_FALSE (attempt->cancelAndWait (50));

    // The destructor's own wait runs out as well; it must return and leave the worker be.
    // (A destructor that waited for the worker would hang without the late release.)
    std::thread releaser ([gate] { gate->release.wait (6000); gate->release.signal(); });
    const auto destroyStarted = Clock::now();
    attempt.reset();
    EXPECT_LT (Clock::now() - destroyStarted, std::chrono::milliseconds (4500));

    gate->release.signal();
    releaser.join();
    ASSERT_TRUE (gate->left.wait (5000));
    juce::Thread::sleep (200); // the worker ends after its request returns

    EXPECT_EQ (seen->afterLoginCalls.load(), 0);
    EXPECT_EQ (seen->finishedCalls.load(), 0);
}
} // namespace
