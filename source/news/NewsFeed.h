#pragma once

#include "NewsItem.h"

#include "../service/HttpClient.h"

#include <functional>
#include <vector>

/** What the feed last received: its entries and when they arrived. */
struct NewsSnapshot
{
    std::vector<NewsItem> items;

    /** When the reply was read; the null time before the first successful refresh. */
    juce::Time refreshedAt;
};

/** The maker's news feed, refreshed on a thread of its own.

    A refresh requests the feed (without the token header), reads the reply and, only when it
    is a 2xx reply holding an object whose "ok" is true, replaces the snapshot and calls
    onRefreshed. A failed refresh (no connection, an error status, invalid JSON, "ok" not
    true) changes nothing: the last entries and the time they arrived stay. Refreshes never
    overlap, and the caller never waits for one.
*/
class NewsFeed : private juce::Thread
{
public:
    /** A feed read from `source`. */
    explicit NewsFeed (const juce::URL& source);

    /** Cancels the request in flight and waits for the refresh to end (at most 3000 ms). */
    ~NewsFeed() override;

    /** Starts a refresh on the feed's thread and returns at once. Does nothing and returns
        false while a refresh is running or after cancel(). Any thread.
    */
    bool refresh();

    /** Aborts the request in flight and refuses every later refresh; returns at once, so an
        owner can call it first and then wait for other threads. Any thread.
    */
    void cancel();

    /** True while a refresh is running. Any thread. */
    bool isRefreshing() const;

    /** A copy of the last successful refresh. Any thread. */
    NewsSnapshot latest() const;

    /** Called on the feed's thread after each successful refresh, with its snapshot. Set it
        before the first refresh. It must not touch components: post to the message thread.
    */
    std::function<void (const NewsSnapshot&)> onRefreshed;

private:
    void run() override;

    const juce::URL source;
    HttpCancel requestCancel;

    mutable juce::CriticalSection snapshotLock;
    NewsSnapshot current;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewsFeed)
};
