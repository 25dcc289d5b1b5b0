/*
 * Checks how package downloads under /packages/ answer the Range header: whole files, single byte
 * ranges with 206, ranges past the end with 416, and unreadable or repeated ranges that fall back
 * to the whole file. The fixture registers one plugin, publishes one file for linux and keeps the
 * download path built from the file name that publish returns. fetch sends a Range header only
 * when given a non-empty string. Further tests check that API replies ignore Range, that two
 * partial reads join back into the file, and that only published files still on disk are served.
 */
#include "TestService.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;

class FileDownloadTest : public ::testing::Test
{
protected:
    FileDownloadTest()
    {
        service.addProduct ("glass-verb", ProductKind::plugin, "Glass Verb");
        // publish returns the stored file name; the download path is /packages/ followed by that
        // name.
        path = "/packages/" + service.publish ("glass-verb", "linux", "2.0.1", content).file;
    }

    Reply fetch (const std::string& range) const
    {
        // An empty range sends no headers at all, so the whole-file case has no Range header
        // rather than an empty one.
        return service.get (path, range.empty() ? httplib::Headers {} : httplib::Headers { { "Range", range } });
    }

    // 300 * 1024 + 11 = 307211 bytes, which is four full 65536-byte pieces (262144) and 45067
    // more.
    const std::string content = distinctBytes (300 * 1024 + 11, 42); // several 64 KiB pieces and a ragged end
    TestService service;
    std::string path;
};

TEST_F (FileDownloadTest, WholeFileWithLengthAndRangeSupport)
{
    const auto reply = fetch ("");
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.header ("Content-Length"), std::to_string (content.size()));
    EXPECT_EQ (reply.header ("Accept-Ranges"), "bytes");
    EXPECT_EQ (reply.header ("Content-Type"), "application/zip");
    EXPECT_TRUE (reply.body == content);
}

TEST_F (FileDownloadTest, SingleRangesGivePartialContent)
{
    const auto size = content.size();
    struct Case
    {
        std::string range;
        std::size_t first;
        std::size_t length;
    };
    // Each case gives the expected first byte and length. An end past the file is clipped, so size
    // - 100 to 99999999 yields 100 bytes. The suffix -500 means the last 500 bytes. 65530-65545
    // crosses the 65536 boundary and yields 16 bytes.
    const Case cases[] = {
        { "bytes=0-", 0, size },
        { "bytes=70000-", 70000, size - 70000 },
        { "bytes=10-19", 10, 10 },
        { "bytes=65530-65545", 65530, 16 },
        { "bytes=" + std::to_string (size - 1) + "-", size - 1, 1 },
        { "bytes=" + std::to_string (size - 100) + "-99999999", size - 100, 100 },
        { "bytes=-500", size - 500, 500 },
    };
    for (const auto& c : cases)
    {
        const auto reply = fetch (c.range);
        EXPECT_EQ (reply.status, 206) << c.range;
        // The expected end is first + length - 1, so bytes=10-19 must give "bytes 10-19/307211".
        EXPECT_EQ (reply.header ("Content-Range"),
                   "bytes " + std::to_string (c.first) + "-" + std::to_string (c.first + c.length - 1) + "/" + std::to_string (size))
            << c.range;
        EXPECT_EQ (reply.header ("Content-Length"), std::to_string (c.length)) << c.range;
        EXPECT_TRUE (reply.body == content.substr (c.first, c.length)) << c.range;
    }
}

TEST_F (FileDownloadTest, RangesPastTheEndAreUnsatisfiable)
{
    // A start at the size or beyond, a zero-length suffix and numbers too large for 64 bits all
    // count as unsatisfiable, not as unreadable.
    for (const auto& range : { "bytes=" + std::to_string (content.size()) + "-", std::string ("bytes=99999999-"), std::string ("bytes=-0"),
                               std::string ("bytes=99999999999999999999999-"), std::string ("bytes=99999999999999999999999-99999999999999999999999") })
    {
        const auto reply = fetch (range);
        EXPECT_EQ (reply.status, 416) << range;
        EXPECT_EQ (reply.header ("Content-Range"), "bytes */" + std::to_string (content.size())) << range;
        EXPECT_TRUE (reply.isJsonError()) << range;
    }
}

TEST_F (FileDownloadTest, RangesThatCannotBeReadAreIgnored)
{
    // An unknown unit or an invalid range is ignored: the whole file, as if none was asked for.
    for (const char* range : { "bytes=0-9,20-29", "items=0-10", "bytes=abc", "bytes=19-10", "bytes=", "bytes=-", "bytes=--5",
                               "bytes 0-10", "bytes=1-2-3", "bytes=0x10-" })
    {
        const auto reply = fetch (range);
        EXPECT_EQ (reply.status, 200) << range;
        // An absent Content-Range is read here as an empty header value.
        EXPECT_EQ (reply.header ("Content-Range"), "") << range;
        EXPECT_EQ (reply.header ("Content-Length"), std::to_string (content.size())) << range;
        EXPECT_TRUE (reply.body == content) << range;
    }
}

TEST_F (FileDownloadTest, TwoRangeHeadersAreIgnored)
{
    // Two separate Range lines give the full file with 200, even though each would be valid on its
    // own.
    const auto reply = service.get (path, { { "Range", "bytes=0-9" }, { "Range", "bytes=10-19" } });
    EXPECT_EQ (reply.status, 200);
    EXPECT_TRUE (reply.body == content);
}

TEST_F (FileDownloadTest, ApiRepliesIgnoreRange)
{
    service.addAccount ("alice", "pw");
    const httplib::Headers range { { "Range", "bytes=0-9" } };
    // Range is sent to a JSON API read, the login post, the update manifest and the root page.
    // None of them may answer 206 or 416, and the body must be longer than the 10 bytes asked for
    // and match Content-Length.
    const Reply cases[] = {
        service.get ("/api/hub/news", range),
        service.post ("/api/hub/login", R"({"account":"alice","password":"pw"})", range),
        service.get ("/update/orvikhub.json", range),
        service.get ("/", range),
    };
    for (const auto& reply : cases)
    {
        EXPECT_NE (reply.status, 206) << reply.body;
        EXPECT_NE (reply.status, 416) << reply.body;
        EXPECT_EQ (reply.header ("Content-Range"), "") << reply.body;
        EXPECT_EQ (reply.header ("Content-Length"), std::to_string (reply.body.size()));
        EXPECT_GT (reply.body.size(), 10u);
    }
    EXPECT_EQ (cases[1].status, 200);
    // A 64-character token shows that the login reply was not cut to the requested range.
    EXPECT_EQ (cases[1].json.value ("token", "").size(), 64u) << "the whole token reaches the client";
}

TEST_F (FileDownloadTest, ResumingAfterAPartialReadRebuildsTheFile)
{
    // bytes=0-99999 gives 100000 bytes and bytes=100000- gives the other 207211, so the two parts
    // meet with no gap or overlap.
    const auto head = fetch ("bytes=0-99999");
    const auto tail = fetch ("bytes=100000-");
    EXPECT_TRUE (head.body + tail.body == content);
}

TEST_F (FileDownloadTest, OnlyPublishedFilesAreServed)
{
    // A file written straight into the packages directory but never published must still be
    // refused.
    std::ofstream (service.state().packagesDir() / "stray.zip") << "not published";
    // Also refused are the database name, percent-encoded ../ forms, the bare directory and a
    // version that was never published.
    for (const char* p : { "/packages/stray.zip", "/packages/hub.db", "/packages/..%2Fhub.db", "/packages/%2E%2E/hub.db",
                           "/packages/", "/packages/glass-verb-9.9.9-linux.zip" })
    {
        const auto reply = service.get (p);
        EXPECT_EQ (reply.status, 404) << p;
        EXPECT_TRUE (reply.isJsonError()) << p;
    }
}

TEST_F (FileDownloadTest, AFileMissingOnDiskIsNotFoundAndTheServerCarriesOn)
{
    // Deletes the published file from disk behind the service. The download then answers 404, and
    // an unrelated API request still succeeds.
    std::filesystem::remove (service.state().packagesDir() / path.substr (std::string ("/packages/").size()));
    EXPECT_EQ (fetch ("").status, 404);
    EXPECT_EQ (service.get ("/api/hub/news").status, 200);
}
} // namespace
