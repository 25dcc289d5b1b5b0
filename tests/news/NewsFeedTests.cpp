/*
 * Drives NewsFeed against a LoopbackServer that serves canned replies, and checks what a refresh
 * does to the feed's latest snapshot and when onRefreshed fires. A refresh runs in the background,
 * so the tests start it with refresh() and poll isRefreshing() until it ends. The fixture's
 * callback records how often it was called, on which thread and with what titles. Other tests
 * cover refusing a second refresh while one runs, cancelling, destroying the feed mid-request and
 * a closed port.
 */
#include "news/NewsFeed.h"
#include "service/LoopbackServer.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>

namespace
{
    const std::string twoEntries =
        R"({"ok":true,"news":[{"type":"promo","title":"A","action":"promo"},{"type":"new","title":"B","action":"product:b"}]})";

    // Polls every 5 ms and gives false once the millisecond counter passes the deadline, so a
    // stuck refresh fails the test instead of hanging it.
    bool waitUntilIdle (const NewsFeed& feed, int timeoutMs = 10000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
        while (feed.isRefreshing())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;
            juce::Thread::sleep (5);
        }
        return true;
    }

    std::vector<juce::String> titlesOf (const NewsSnapshot& snapshot)
    {
        std::vector<juce::String> titles;
        for (auto& item : snapshot.items)
            titles.push_back (item.title);
        return titles;
    }

    class NewsFeedTest : public testing::Test
    {
    protected:
        NewsFeedTest()
        {
            feed.onRefreshed = [this] (const NewsSnapshot& snapshot)
            {
                // The flag is sticky: a single delivery on the message thread keeps it true for
                // the rest of the test.
                deliveredOnMessageThread = deliveredOnMessageThread || juce::MessageManager::existsAndIsCurrentThread();
                deliveredCount += 1;
                deliveredTitles = titlesOf (snapshot);
            };
        }

        // ASSERT here returns only from this helper, but gtest still marks the calling test as
        // failed.
        void refreshAndWait()
        {
            ASSERT_TRUE (feed.refresh());
            ASSERT_TRUE (waitUntilIdle (feed));
        }

        LoopbackServer server;
        NewsFeed feed { server.url ("/api/hub/news") };
        std::atomic<int> deliveredCount { 0 };
        std::atomic<bool> deliveredOnMessageThread { false };
        std::vector<juce::String> deliveredTitles;
    };
}

TEST_F (NewsFeedTest, ASuccessfulRefreshReplacesTheEntriesOffTheMessageThreadWithoutTheToken)
{
    server.setReply ("/api/hub/news", 200, twoEntries);
    refreshAndWait();

    EXPECT_EQ (titlesOf (feed.latest()), (std::vector<juce::String> { "A", "B" }));
    EXPECT_GT (feed.latest().refreshedAt.toMilliseconds(), 0);
    EXPECT_EQ (deliveredCount.load(), 1);
    EXPECT_EQ (deliveredTitles, titlesOf (feed.latest()));
    // onRefreshed is expected on the refresh's worker thread, not on the message thread.
    EXPECT_FALSE (deliveredOnMessageThread.load());

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "GET");
    EXPECT_EQ (requests[0].headerCount ("x-hub-token"), 0u);
}

TEST_F (NewsFeedTest, AFailedRefreshKeepsTheEntriesAndTheTimeOfTheLastSuccess)
{
    server.setReply ("/api/hub/news", 200, twoEntries);
    refreshAndWait();
    const auto before = feed.latest();

    struct Case { const char* name; int status; std::string body; };
    // Each of these replies must leave the snapshot as it was. That includes a 500 whose body
    // looks fine and a reply nested five thousand brackets deep.
    const Case failures[] = {
        { "server error with an ok body", 500, R"({"ok":true,"news":[]})" },
        { "not found", 404, "" },
        { "invalid JSON", 200, "{\"ok\":true,\"news\":[" },
        { "ok false", 200, R"({"ok":false,"error":"维护中"})" },
        { "ok missing", 200, R"({"news":[]})" },
        { "nested too deep", 200, "{\"ok\":true,\"news\":[" + std::string (5000, '[') + std::string (5000, ']') + "]}" },
    };

    for (const auto& c : failures)
    {
        server.setReply ("/api/hub/news", c.status, c.body);
        refreshAndWait();
        EXPECT_EQ (titlesOf (feed.latest()), titlesOf (before)) << c.name;
        EXPECT_EQ (feed.latest().refreshedAt, before.refreshedAt) << c.name;
        // A failed refresh never calls onRefreshed, so the count stays at the one success.
        EXPECT_EQ (deliveredCount.load(), 1) << c.name;
    }
}

TEST_F (NewsFeedTest, AnOkReplyWithAnEmptyListEmptiesTheFeed)
{
    server.setReply ("/api/hub/news", 200, twoEntries);
    refreshAndWait();
    const auto firstTime = feed.latest().refreshedAt;

    // Waits so that the second refresh's time is measurably later than the first.
    juce::Thread::sleep (5);
    server.setReply ("/api/hub/news", 200, R"({"ok":true,"news":[]})");
    refreshAndWait();

    EXPECT_TRUE (feed.latest().items.empty());
    EXPECT_GT (feed.latest().refreshedAt, firstTime);
    EXPECT_EQ (deliveredCount.load(), 2);
    EXPECT_TRUE (deliveredTitles.empty());
}

TEST_F (NewsFeedTest, RefreshesNeverOverlapAndCancelEndsTheOneInFlight)
{
    NewsFeed hanging (server.url ("/hang"));

    ASSERT_TRUE (hanging.refresh());
    // A second refresh is refused while the first still waits on /hang.
    EXPECT_FALSE (hanging.refresh());
    EXPECT_TRUE (hanging.isRefreshing());

    const auto started = juce::Time::getMillisecondCounterHiRes();
    hanging.cancel();
    ASSERT_TRUE (waitUntilIdle (hanging, 2000));
    // cancel must end the hanging request well within a second rather than waiting for a timeout.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);

    // Cancelled for good: the owner is shutting down.
    EXPECT_FALSE (hanging.refresh());
    // Nothing ever succeeded, so refreshedAt keeps its default value.
    EXPECT_EQ (hanging.latest().refreshedAt, juce::Time());
}

TEST (NewsFeed, DestroyingItDuringARequestEndsAtOnce)
{
    LoopbackServer server;
    auto hanging = std::make_unique<NewsFeed> (server.url ("/hang"));
    ASSERT_TRUE (hanging->refresh());
    // Gives the request time to be under way before the feed is destroyed.
    juce::Thread::sleep (100);

    const auto started = juce::Time::getMillisecondCounterHiRes();
    hanging.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0);
}

TEST (NewsFeed, NoConnectionChangesNothing)
{
    NewsFeed feed (LoopbackServer::closedPortUrl ("/api/hub/news"));
    std::atomic<int> delivered { 0 };
    feed.onRefreshed = [&delivered] (const NewsSnapshot&) { delivered += 1; };

    ASSERT_TRUE (feed.refresh());
    ASSERT_TRUE (waitUntilIdle (feed));

    EXPECT_TRUE (feed.latest().items.empty());
    EXPECT_EQ (feed.latest().refreshedAt, juce::Time());
    // A refused connection leaves the empty snapshot with its default time and never calls
    // onRefreshed.
    EXPECT_EQ (delivered.load(), 0);
}
