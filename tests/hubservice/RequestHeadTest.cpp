/*
 * Tests checkRequest, which judges a request from the bytes received so far. It returns
 * incomplete, complete or refused, with a status for refusals. It also returns the decoded method
 * and path, the Range value, and a head to forward with Range and Expect taken out.
 */
#include "http/RequestHead.h"

#include <gtest/gtest.h>

namespace
{
using hubservice::checkRequest;
using hubservice::RequestCheck;
using hubservice::RequestLimits;
using Verdict = RequestCheck::Verdict;

struct Case
{
    const char* name;
    std::string received;
    Verdict verdict;
    int status;
};

TEST (RequestHeadTest, DecidesFromWhatHasArrived)
{
    // Limits given in order; the cases show that 256 bounds the head length, 4 the header count
    // and 10 the body length.
    const RequestLimits limits { 256, 4, 10 };
    const std::string head = "POST /api/hub/login HTTP/1.1\r\nHost: x\r\n";
    // Status stays 0 unless the verdict is refused. Several refusals come before the blank line
    // that ends the head, so the limits hold while a head is still arriving.
    const Case cases[] = {
        { "nothing yet", "", Verdict::incomplete, 0 },
        { "half a request line", "GET /api/hu", Verdict::incomplete, 0 },
        { "head without its end", head, Verdict::incomplete, 0 },
        { "bare GET", "GET / HTTP/1.1\r\n\r\n", Verdict::complete, 0 },
        { "bare line ends", "GET / HTTP/1.1\nHost: x\n\n", Verdict::complete, 0 },
        { "body still coming", head + "Content-Length: 5\r\n\r\n{\"a\"", Verdict::incomplete, 0 },
        { "body in", head + "Content-Length: 5\r\n\r\n{\"a\"}", Verdict::complete, 0 },
        { "body over the limit", head + "Content-Length: 11\r\n\r\n", Verdict::refused, 413 },
        { "chunked", head + "Transfer-Encoding: chunked\r\n\r\n", Verdict::refused, 411 },
        { "chunked, other case", head + "transfer-encoding: CHUNKED\r\n", Verdict::refused, 411 },
        { "lengths disagree", head + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", Verdict::refused, 400 },
        { "length with sign", head + "Content-Length: +1\r\n\r\n", Verdict::refused, 400 },
        { "too many headers", head + "A: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\n", Verdict::refused, 431 },
        { "head too long", "GET /" + std::string (300, 'a'), Verdict::refused, 431 },
        { "line too long to end", "GET / HTTP/1.1\r\nX: " + std::string (300, 'a') + "\r\n", Verdict::refused, 431 },
        { "no version", "GET /\r\n\r\n", Verdict::refused, 400 },
        { "not a path", "GET http://x/ HTTP/1.1\r\n\r\n", Verdict::refused, 400 },
        { "header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", Verdict::refused, 400 },
        { "space before colon", "GET / HTTP/1.1\r\nHost : x\r\n\r\n", Verdict::refused, 400 },
    };
    for (const auto& c : cases)
    {
        const auto check = checkRequest (c.received, limits);
        EXPECT_EQ (check.verdict, c.verdict) << c.name;
        EXPECT_EQ (check.status, c.status) << c.name;
    }
}

TEST (RequestHeadTest, RangeAndExpectAreTakenOutOfTheForwardedHead)
{
    // The path is percent-decoded and its query dropped. forwardedHead keeps the original request
    // line and loses only the Range and Expect lines.
    const auto check = checkRequest ("GET /packages/a%5Fb.zip?x=1 HTTP/1.1\r\nRange: bytes=0-9\r\nExpect: 100-continue\r\nHost: x\r\n\r\n", {});
    ASSERT_EQ (check.verdict, Verdict::complete);
    EXPECT_EQ (check.method, "GET");
    EXPECT_EQ (check.path, "/packages/a_b.zip");
    EXPECT_EQ (check.range.value_or (""), "bytes=0-9");
    EXPECT_EQ (check.forwardedHead, "GET /packages/a%5Fb.zip?x=1 HTTP/1.1\r\nHost: x\r\n\r\n");

    // Two Range headers that differ only in case leave range empty instead of picking one.
    const auto twice = checkRequest ("GET / HTTP/1.1\r\nRange: bytes=0-1\r\nrange: bytes=2-3\r\n\r\n", {});
    EXPECT_FALSE (twice.range.has_value()) << "two Range headers mean none";
}

TEST (RequestHeadTest, TheLoginPathIsRecognisedHoweverItIsEncoded)
{
    // An encoded letter still decodes to the login path, so checks tied to that path cannot be
    // avoided by encoding it.
    const auto check = checkRequest ("POST /api/hub/%6cogin HTTP/1.1\r\nContent-Length: 0\r\n\r\n", {});
    EXPECT_EQ (check.path, "/api/hub/login");
}

TEST (RequestHeadTest, AClientWaitingToSendItsBodyIsToldToGoOn)
{
    // With 100-continue requested and no body yet, the verdict stays incomplete and
    // expectsContinue is set so the caller can let the client go on.
    const auto check = checkRequest ("POST /api/hub/login HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 5\r\n\r\n", {});
    EXPECT_EQ (check.verdict, Verdict::incomplete);
    EXPECT_TRUE (check.expectsContinue);
}
} // namespace
