/*
 * Drives downloadFile against a local PackageServer whose paths produce different replies. Each
 * case checks the outcome, the number of requests the server logged in ranges(), and that a file
 * is left only on success. A request can carry an expected size and SHA-256, a stall limit, a
 * resume count and callbacks for progress, pausing and cancelling. Further tests fix which
 * redirects isFollowableRedirect allows and the Range header used to resume. They also cover the
 * stall timing, cancelling, pausing and the refusal of non-HTTP schemes.
 */
#include "service/FileDownload.h"
#include "service/PackageServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
    using Outcome = FileDownloadResult::Outcome;

    // exact sets the body's size and hash, wrongSize expects one byte less than the body,
    // wrongHash expects a hash of zeros, and none sets no expectation.
    enum class Check { exact, wrongSize, wrongHash, none };

    struct Case
    {
        const char* name;
        const char* path;
        Check check;
        Outcome outcome;
        // Lower bound on the requests the server logged, which counts retries and redirect hops
        // alike.
        size_t minimumRequests;
    };

    std::ostream& operator<< (std::ostream& out, const Case& c) { return out << c.name; }

    class FileDownloadCases : public ::testing::TestWithParam<Case>
    {
    protected:
        PackageServer server;
        // Each test gets a fresh folder.
        juce::File folder = makeTestFolder ("download");
    };

    std::string contentOf (const juce::File& file)
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        // Copies the raw bytes so the comparison with the server's body is byte-exact.
        return std::string ((const char*) block.getData(), block.getSize());
    }
}

TEST_P (FileDownloadCases, EndsAsExpectedAndKeepsAFileOnlyOnSuccess)
{
    const auto& c = GetParam();

    FileDownloadRequest request;
    request.url = server.url (c.path);
    request.destination = folder.getChildFile ("package.zip");
    // Two seconds without data ends the stalled case as a network failure instead of hanging.
    request.stallSeconds = 2;

    const auto size = (juce::int64) server.body().size();
    if (c.check != Check::none)
    {
        // With one byte less expected, the download must stop as tooLarge once more bytes arrive
        // than it was told to expect.
        request.expectedSize = c.check == Check::wrongSize ? size - 1 : size;
        request.expectedSha256 = c.check == Check::wrongHash ? juce::String::repeatedString ("0", 64)
                                                             : juce::String (server.bodySha256());
    }

    const auto result = downloadFile (request);

    EXPECT_EQ (result.outcome, c.outcome) << result.detail;
    EXPECT_GE (server.ranges().size(), c.minimumRequests);

    if (c.outcome == Outcome::ok)
    {
        EXPECT_EQ (result.sha256.toStdString(), server.bodySha256());
        EXPECT_TRUE (contentOf (request.destination) == server.body());
    }
    else
    {
        // Every failure, integrity and size errors included, must leave no destination file.
        EXPECT_FALSE (request.destination.exists());
    }
}

INSTANTIATE_TEST_SUITE_P (Replies, FileDownloadCases, ::testing::Values (
    Case { "whole", "/pkg", Check::exact, Outcome::ok, 1 },
    Case { "no length announced", "/chunked", Check::exact, Outcome::ok, 1 },
    Case { "unchecked", "/pkg", Check::none, Outcome::ok, 1 },
    Case { "wrong hash", "/pkg", Check::wrongHash, Outcome::integrity, 1 },
    Case { "longer than the expected size", "/pkg", Check::wrongSize, Outcome::tooLarge, 1 },
    Case { "404 with a body", "/missing", Check::exact, Outcome::httpStatus, 1 },
    Case { "cut short on every try", "/short", Check::exact, Outcome::truncated, 4 },
    Case { "dropped once and resumed", "/drop-once", Check::exact, Outcome::ok, 2 },
    Case { "range ignored, started over", "/restart-once", Check::exact, Outcome::ok, 2 },
    Case { "stalled", "/stall", Check::exact, Outcome::network, 1 },
    Case { "redirect on the same origin", "/redirect-same", Check::exact, Outcome::ok, 2 },
    Case { "redirect to another host", "/redirect-away", Check::exact, Outcome::httpStatus, 1 },
    Case { "five redirects", "/hops/4", Check::exact, Outcome::ok, 6 },
    Case { "six redirects", "/hops/5", Check::exact, Outcome::httpStatus, 6 },
    Case { "redirect to another scheme", "/redirect-ftp", Check::exact, Outcome::httpStatus, 1 }),
    [] (const auto& info)
    {
        // Spaces and commas become underscores, since gtest parameter names may hold only letters,
        // digits and underscores.
        auto name = juce::String (info.param.name).replaceCharacters (" ,", "__");
        return name.toStdString();
    });

TEST (FileDownload, FollowsRedirectsThatKeepOrGainHttpsOnly)
{
    struct Hop { const char* from; const char* to; bool followed; };
    // A redirect is followed when its target is https, or when it keeps the same scheme, host and
    // port, with the host compared without letter case and the default port implied. https to
    // http, http to another host or port, other schemes, and empty or unparsable targets are
    // refused.
    const Hop hops[] = {
        { "https://hub.example/p/a.zip", "https://cdn.example/a.zip", true },
        { "https://hub.example/p/a.zip", "HTTPS://hub.example:8443/a.zip", true },
        { "http://hub.example/p/a.zip", "https://cdn.example/a.zip", true },
        { "http://127.0.0.1:8750/p/a.zip", "http://127.0.0.1:8750/q/a.zip", true },
        { "http://hub.example/p/a.zip", "http://HUB.example:80/a.zip", true },
        { "https://hub.example/p/a.zip", "http://hub.example/a.zip", false },
        { "https://hub.example/p/a.zip", "http://cdn.example/a.zip", false },
        { "http://hub.example/p/a.zip", "http://cdn.example/a.zip", false },
        { "http://127.0.0.1:8750/p/a.zip", "http://127.0.0.1:8751/a.zip", false },
        { "https://hub.example/p/a.zip", "ftp://hub.example/a.zip", false },
        { "https://hub.example/p/a.zip", "file:///etc/passwd", false },
        { "https://hub.example/p/a.zip", "", false },
        { "https://hub.example/p/a.zip", "not a url", false },
    };

    for (const auto& hop : hops)
        EXPECT_EQ (isFollowableRedirect (hop.from, hop.to), hop.followed) << hop.from << " -> " << hop.to;
}

TEST (FileDownload, ResumesFromTheBytesAlreadyWritten)
{
    PackageServer server;
    FileDownloadRequest request;
    request.url = server.url ("/drop-once");
    request.destination = makeTestFolder ("download").getChildFile ("p.zip");

    ASSERT_TRUE (downloadFile (request).ok());

    const auto ranges = server.ranges();
    ASSERT_EQ (ranges.size(), 2u);
    EXPECT_EQ (ranges[0], "");
    // The first request has no Range header. The resume asks for an open-ended range starting
    // where the drop happened, at half the body here.
    EXPECT_EQ (ranges[1], "bytes=" + std::to_string (server.body().size() / 2) + "-");
}

TEST (FileDownload, StallFailsAfterTheConfiguredTime)
{
    PackageServer server;
    FileDownloadRequest request;
    request.url = server.url ("/stall");
    request.destination = makeTestFolder ("download").getChildFile ("p.zip");
    request.stallSeconds = 1;

    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (downloadFile (request).outcome, Outcome::network);
    const auto elapsed = juce::Time::getMillisecondCounter() - started;

    // The elapsed time must reach the one-second stall limit but stay well under six seconds, so
    // the configured limit, not some longer timeout, ends the download.
    EXPECT_GE (elapsed, 1000u);
    EXPECT_LT (elapsed, 6000u);
}

TEST (FileDownload, CancelStopsAndDeletesThePartialFile)
{
    PackageServer server;
    std::atomic<bool> cancel { false };
    juce::int64 seen = 0;

    FileDownloadRequest request;
    request.url = server.url ("/stall");
    request.destination = makeTestFolder ("download").getChildFile ("p.zip");
    request.shouldCancel = [&] { return cancel.load(); };
    // The first progress report sets cancel, so the download must stop while /stall holds the
    // connection open.
    request.onProgress = [&] (juce::int64 received, juce::int64) { seen = received; cancel = true; };

    // Cancelling has its own outcome and deletes the partial file.
    EXPECT_EQ (downloadFile (request).outcome, Outcome::cancelled);
    EXPECT_GT (seen, 0);
    EXPECT_FALSE (request.destination.exists());
}

TEST (FileDownload, PauseClosesTheConnectionAndGoesOnWithARange)
{
    // A 2 MiB body leaves room for a pause partway through.
    PackageServer server (2 * 1024 * 1024);
    std::atomic<bool> paused { false };
    std::atomic<int> pauses { 0 };

    FileDownloadRequest request;
    request.url = server.url ("/pkg");
    request.destination = makeTestFolder ("download").getChildFile ("p.zip");
    request.expectedSize = (juce::int64) server.body().size();
    request.expectedSha256 = server.bodySha256();
    // With no resumes allowed, success here shows that going on after a pause does not count
    // against maxResumes.
    request.maxResumes = 0;
    request.isPaused = [&] { return paused.load(); };
    request.onProgress = [&] (juce::int64 received, juce::int64)
    {
        // Pauses once, on the first report with data; a detached thread clears the flag 300 ms
        // later.
        if (received > 0 && pauses.load() == 0)
        {
            ++pauses;
            paused = true;
            std::thread ([&] { juce::Thread::sleep (300); paused = false; }).detach();
        }
    };

    const auto result = downloadFile (request);
    EXPECT_TRUE (result.ok()) << result.detail;
    EXPECT_GE (server.ranges().size(), 2u);
    // The last request asks for a range, so the download went on after the pause instead of
    // starting over.
    EXPECT_EQ (server.ranges().back().rfind ("bytes=", 0), 0u);
}

TEST (FileDownload, RefusesSchemesOtherThanHttp)
{
    FileDownloadRequest request;
    request.url = juce::URL ("file:///etc/passwd");
    request.destination = makeTestFolder ("download").getChildFile ("p.zip");

    // A file: URL ends as a network failure, and nothing is written.
    EXPECT_EQ (downloadFile (request).outcome, Outcome::network);
    EXPECT_FALSE (request.destination.exists());
}
