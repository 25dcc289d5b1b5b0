/*
 * Checks the public news endpoint. An empty store still answers ok with an empty array, and stored
 * items come back newest first with every field intact. Neither case sends a token.
 */
#include "TestService.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;

TEST (NewsApiTest, EmptyFeedIsStillOk)
{
    TestService service;
    const auto reply = service.get ("/api/hub/news");
    EXPECT_EQ (reply.status, 200);
    EXPECT_EQ (reply.json["ok"], true);
    EXPECT_EQ (reply.json["news"], nlohmann::json::array());
}

TEST (NewsApiTest, ListsNewestFirstWithEveryKeyAndNeedsNoToken)
{
    TestService service;
    // Added out of time order, with non-ASCII text and HTML characters that must come back
    // unchanged in the JSON.
    const NewsRecord items[] = {
        { 0, "promo", "特惠", "七折", "promo", "2025-06-01T08:00:00Z" },
        { 0, "update", "Air EQ 1.0.3", "修复", "product:air-eq", "2025-06-03T08:00:00Z" },
        { 0, "new", "新品 <Chorus 70>", "免费 & 好听", "product:chorus-70", "2025-06-02T08:00:00Z" },
    };
    std::vector<std::int64_t> ids;
    for (const auto& item : items)
        ids.push_back (service.store().addNews (item));

    const auto reply = service.get ("/api/hub/news");
    ASSERT_EQ (reply.status, 200);
    const auto& news = reply.json["news"];
    ASSERT_EQ (news.size(), 3u);

    // The second item has the latest timestamp, then the third, then the first; order maps each
    // reply position to its source item.
    const int order[] = { 1, 2, 0 };
    for (std::size_t i = 0; i < 3; ++i)
    {
        const auto& expected = items[order[i]];
        const auto& got = news[i];
        // The reply gives the id as a string of the number that addNews returned.
        EXPECT_EQ (got["id"], std::to_string (ids[static_cast<std::size_t> (order[i])]));
        EXPECT_EQ (got["type"], expected.type);
        EXPECT_EQ (got["title"], expected.title);
        EXPECT_EQ (got["body"], expected.body);
        EXPECT_EQ (got["action"], expected.action);
        EXPECT_EQ (got["ts"], expected.ts);
    }
}
} // namespace
