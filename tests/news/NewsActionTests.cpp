/*
 * Checks parseNewsAction against a table of action strings, each paired with the kind and product
 * id it must yield.
 */
#include "news/NewsAction.h"

#include <gtest/gtest.h>

TEST (NewsAction, ReadsPromoAndTheProductAfterTheFirstColon)
{
    using Kind = NewsAction::Kind;

    struct Case
    {
        const char* action;
        Kind kind;
        const char* productId;
    };

    // Only the exact, case-sensitive "promo" opens offers; any other text with a colon shows the
    // product named between the first colon and the next one or the end, so "x:abc:1" gives "abc"
    // and "::abc" gives an empty id.
    const Case cases[] = {
        { "promo", Kind::openOffers, "" },
        { "Promo", Kind::nothing, "" },
        { "promo ", Kind::nothing, "" },
        { "product:abc", Kind::showProduct, "abc" },
        { "x:abc:1", Kind::showProduct, "abc" },
        { ":abc", Kind::showProduct, "abc" },
        { "product:ABC", Kind::showProduct, "ABC" },
        { "abc", Kind::nothing, "" },
        { "", Kind::nothing, "" },
        { "word:", Kind::showProduct, "" },
        { "::abc", Kind::showProduct, "" },
        { "promo:velvet-comp", Kind::showProduct, "velvet-comp" },
    };

    for (const auto& c : cases)
    {
        const auto parsed = parseNewsAction (c.action);
        EXPECT_EQ (parsed.kind, c.kind) << "\"" << c.action << "\"";
        EXPECT_EQ (parsed.productId, juce::String (c.productId)) << "\"" << c.action << "\"";
    }
}
