/*
 * Tests the per-account login limiter against a fake clock, so time moves only when a test adds to
 * clock.now. Each attempt is begun with tryBegin and closed with finish, the order a real login
 * takes. Lock state is read with isLocked. The fixture sets a limit of three failures or running
 * attempts within a sixty-second window.
 */
#include "core/LoginLimiter.h"

#include <gtest/gtest.h>

namespace
{
using hubservice::LoginLimiter;
using namespace std::chrono_literals;

struct FakeClock
{
    LoginLimiter::Clock::time_point now {};
};

class LoginLimiterTest : public ::testing::Test
{
protected:
    FakeClock clock;
    // The lambda captures this and reads clock.now on every call, so a test can move time after
    // the limiter is built.
    LoginLimiter limiter { { 3, 60s }, [this] { return clock.now; } };

    // Records the given number of failed attempts, each begun and then finished as false; if
    // tryBegin refuses, ASSERT_TRUE leaves the helper and marks the test failed.
    void fail (const std::string& account, int times)
    {
        for (int i = 0; i < times; ++i)
        {
            ASSERT_TRUE (limiter.tryBegin (account));
            limiter.finish (account, false);
        }
    }
};

TEST_F (LoginLimiterTest, LocksAfterTheLimitWithinTheWindow)
{
    fail ("demo", 2);
    EXPECT_FALSE (limiter.isLocked ("demo"));
    fail ("demo", 1);
    EXPECT_TRUE (limiter.isLocked ("demo"));
}

TEST_F (LoginLimiterTest, CountsAccountsSeparately)
{
    fail ("demo", 3);
    EXPECT_FALSE (limiter.isLocked ("other"));
}

TEST_F (LoginLimiterTest, UnlocksWhenTheOldestFailureLeavesTheWindow)
{
    fail ("demo", 1);
    clock.now += 30s;
    fail ("demo", 2);
    EXPECT_TRUE (limiter.isLocked ("demo"));
    clock.now += 29s;
    EXPECT_TRUE (limiter.isLocked ("demo"));
    // Failures sit at 0 s, 30 s and 30 s, and the clock is now at 60 s. The one from 0 s has left
    // the window, leaving two, which is below three; at 59 s it still counted.
    clock.now += 1s;
    EXPECT_FALSE (limiter.isLocked ("demo"));
}

TEST_F (LoginLimiterTest, FailuresSpreadBeyondTheWindowNeverLock)
{
    for (int i = 0; i < 10; ++i)
    {
        fail ("demo", 1);
        // With 31 s between failures, no more than two ever share one 60 s window, so the count
        // never reaches three.
        clock.now += 31s;
    }
    EXPECT_FALSE (limiter.isLocked ("demo"));
}

TEST_F (LoginLimiterTest, SuccessClearsTheCount)
{
    fail ("demo", 2);
    ASSERT_TRUE (limiter.tryBegin ("demo"));
    limiter.finish ("demo", true);
    fail ("demo", 2);
    EXPECT_FALSE (limiter.isLocked ("demo"));
}

TEST_F (LoginLimiterTest, AttemptsStillRunningCountAgainstTheLimit)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (limiter.tryBegin ("demo")) << i;
    EXPECT_FALSE (limiter.tryBegin ("demo")) << "three guesses are being verified already";
    EXPECT_TRUE (limiter.isLocked ("demo"));

    limiter.finish ("demo", true);
    EXPECT_TRUE (limiter.tryBegin ("demo")) << "a success frees its own place and clears recorded failures";
    // After the success two attempts are still running and one more has begun. Finishing all three
    // as failures records three, which meets the limit.
    limiter.finish ("demo", false);
    limiter.finish ("demo", false);
    limiter.finish ("demo", false);
    EXPECT_TRUE (limiter.isLocked ("demo"));
}

TEST_F (LoginLimiterTest, ForgetsStaleAccountsOnceManyAreTracked)
{
    // 10001 distinct accounts with one failure each, all made at time zero.
    for (int i = 0; i <= 10000; ++i)
        fail ("spray" + std::to_string (i), 1);
    ASSERT_EQ (limiter.trackedAccounts(), 10001u);

    clock.now += 10s;
    fail ("recent", 1);
    EXPECT_EQ (limiter.trackedAccounts(), 10002u) << "nothing had left the window yet";

    // At 65 s every sprayed failure is outside the window, while the failure for recent (made at
    // 10 s) is not. The next failure for late lets the limiter drop the stale accounts.
    clock.now += 55s;
    fail ("late", 1);
    EXPECT_EQ (limiter.trackedAccounts(), 2u) << "only the two accounts with failures inside the window remain";
}
} // namespace
