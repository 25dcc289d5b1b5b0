// The service's first look at a request's bytes: bounded buffering, a consistent split into
// head and body, and a forwarded head that reads the same without its Range and Expect lines.
#include "FuzzCheck.h"

#include "http/ByteRange.h"
#include "http/RequestHead.h"

#include <cstdint>
#include <string>

using fuzzcheck::expect;
using hubservice::RequestCheck;
using hubservice::RequestLimits;
using Verdict = RequestCheck::Verdict;

namespace
{
    void checkOne (std::string_view received, const RequestLimits& limits)
    {
        const auto check = hubservice::checkRequest (received, limits);

        if (check.verdict == Verdict::refused)
        {
            expect (check.status >= 400 && check.status < 500, "a refusal is a client error");
            return;
        }

        expect (check.status == 0, "no status unless refused");

        if (check.verdict == Verdict::incomplete)
        {
            expect (received.size() <= limits.maxHeadBytes + limits.maxBodyBytes, "no more is held than the limits allow");
            return;
        }

        expect (check.headBytes > 0 && check.headBytes <= limits.maxHeadBytes, "head within its limit");
        expect (check.requestBytes >= check.headBytes && check.requestBytes - check.headBytes <= limits.maxBodyBytes,
                "body within its limit");
        expect (check.requestBytes <= received.size(), "a complete request has arrived");
        expect (! check.path.empty() && check.path.front() == '/', "the path is a path");
        expect (check.forwardedHead.size() <= check.headBytes, "the forwarded head only loses lines");

        // The same bytes, cut where the request ends, are the same complete request.
        const auto alone = hubservice::checkRequest (received.substr (0, check.requestBytes), limits);
        expect (alone.verdict == Verdict::complete && alone.requestBytes == check.requestBytes, "complete as soon as it has arrived");

        // What the router reads: the forwarded head and the body.
        const auto body = received.substr (check.headBytes, check.requestBytes - check.headBytes);
        const auto forwarded = hubservice::checkRequest (check.forwardedHead + std::string (body), limits);
        expect (forwarded.verdict == Verdict::complete, "the forwarded request is complete");
        expect (forwarded.method == check.method && forwarded.path == check.path, "the router sees the same route");
        expect (forwarded.requestBytes - forwarded.headBytes == body.size(), "the router sees the same body");
        expect (! forwarded.range.has_value() && ! forwarded.expectsContinue, "no Range or Expect is forwarded");

        if (check.range.has_value())
        {
            for (const std::uint64_t size : { std::uint64_t (0), std::uint64_t (1), std::uint64_t (4096), ~std::uint64_t (0) })
            {
                const auto decision = hubservice::decideRange (*check.range, size);
                if (decision.kind == hubservice::RangeDecision::Kind::partial)
                    expect (decision.length > 0 && decision.first < size && decision.length <= size - decision.first,
                            "a range inside the file");
            }
        }
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view received (reinterpret_cast<const char*> (data), size);

    // The service's limits, and small ones that inputs of a few hundred bytes can reach.
    checkOne (received, RequestLimits {});
    checkOne (received, RequestLimits { 256, 4, 10 });
    return 0;
}
