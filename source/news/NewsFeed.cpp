#include "NewsFeed.h"

#include "NewsReply.h"

#include "../service/ReplyJson.h"

NewsFeed::NewsFeed (const juce::URL& sourceToUse)
    : juce::Thread ("orvikhub-news"),
      source (sourceToUse)
{
}

NewsFeed::~NewsFeed()
{
    // The cancel ends the request at once; a time-out here would end in a kill, which
    // aborts the whole process.
    cancel();
    stopThread (-1);
}

bool NewsFeed::refresh()
{
    if (requestCancel.isCancelled())
        return false;

    // startThread does nothing while the previous run is still going.
    return startThread();
}

void NewsFeed::cancel()
{
    requestCancel.cancel();
    signalThreadShouldExit();
}

bool NewsFeed::isRefreshing() const
{
    return isThreadRunning();
}

NewsSnapshot NewsFeed::latest() const
{
    const juce::ScopedLock guard (snapshotLock);
    return current;
}

void NewsFeed::run()
{
    // The news is public: no token goes with it, also when signed in.
    const auto reply = httpGetReply (source, {}, &requestCancel);

    if (threadShouldExit() || ! reply.succeeded())
        return;

    auto items = parseNewsReply (parseReplyJson (reply.body));

    if (! items.has_value())
        return;

    NewsSnapshot snapshot { std::move (*items), juce::Time::getCurrentTime() };

    {
        const juce::ScopedLock guard (snapshotLock);
        current = snapshot;
    }

    if (onRefreshed != nullptr && ! threadShouldExit())
        onRefreshed (snapshot);
}
