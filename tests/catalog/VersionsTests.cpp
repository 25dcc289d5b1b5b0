/*
 * Checks cmpVersion, which the cases show comparing dot-separated parts as integers and returning
 * -1, 0 or 1. One table drives three parameterised tests: the expected sign, the negated sign when
 * the arguments swap, and each string equal to itself. A separate ladder test compares every pair
 * of an ascending list, which also checks transitivity. The cases fix the edges: a missing part
 * counts as zero ("1.2" equals "1.2.0"), text after a part's digits is ignored ("2.0-beta" equals
 * "2.0"), a part with no leading digits is zero ("rc.5" equals "0.5"), a leading space is skipped,
 * and a minus sign makes a part negative.
 */
#include "catalog/Versions.h"

#include <gtest/gtest.h>

namespace
{
    struct VersionCase
    {
        const char* a;
        const char* b;
        int expected;
    };

    const VersionCase versionCases[] {
        { "1.2", "1.2.0", 0 },
        { "1.10", "1.9", 1 },
        { "1.2", "1.2.1", -1 },
        { "2.0-beta", "2.0", 0 },
        { "rc.5", "0.5", 0 },
        { "beta", "1", -1 },
        { "", "0.0", 0 },
        { "1..2", "1.0.2", 0 },
        { "1.2", "1.-1", 1 },
        { "", "", 0 },
        { "", "0.0.1", -1 },
        { "1.2.3", "1.2.3", 0 },
        { "10", "9", 1 },
        { "1.2.10", "1.2.9", 1 },
        { "0.9.9", "1", -1 },
        { "1.0.0.1", "1", 1 },
        { "1.", "1", 0 },
        { ".1", "0.1", 0 },
        { "3-beta.1", "3.1", 0 },
        { "1.2a", "1.2", 0 },
        { "rc1", "0", 0 },
        { " 2", "2", 0 },
        { "-1", "0", -1 },
        { "1.2.-3", "1.2", -1 },
        { "2147483647", "2147483646", 1 },
        { "1 2", "1", 0 },
        { "v2", "1", -1 },
    };

    // Lets gtest name a failing parameter by its two strings instead of dumping the struct's
    // bytes.
    void PrintTo (const VersionCase& c, std::ostream* out) { *out << '"' << c.a << "\" vs \"" << c.b << '"'; }

    class CatalogVersions : public testing::TestWithParam<VersionCase> {};
}

TEST_P (CatalogVersions, ComparesPartsAsIntegers)
{
    const auto& c = GetParam();
    EXPECT_EQ (cmpVersion (c.a, c.b), c.expected) << '"' << c.a << "\" vs \"" << c.b << '"';
}

TEST_P (CatalogVersions, SwappingTheArgumentsNegatesTheResult)
{
    const auto& c = GetParam();
    // Every expected value is -1, 0 or 1, so negation gives the swapped result: "1.10" against
    // "1.9" is 1, so "1.9" against "1.10" must be -1.
    EXPECT_EQ (cmpVersion (c.b, c.a), -c.expected);
}

TEST_P (CatalogVersions, EachSideEqualsItself)
{
    const auto& c = GetParam();
    EXPECT_EQ (cmpVersion (c.a, c.a), 0);
    EXPECT_EQ (cmpVersion (c.b, c.b), 0);
}

INSTANTIATE_TEST_SUITE_P (Pairs, CatalogVersions, testing::ValuesIn (versionCases));

TEST (CatalogVersionOrder, IsTransitiveOverASortedLadder)
{
    // The entries are strictly ascending, so the array index is the expected order.
    const char* ladder[] { "", "0.0.1", "0.1", "0.9.9", "1", "1.0.1", "1.2", "1.2.1", "1.9", "1.10", "2.0-beta.1", "10" };
    const auto count = (int) std::size (ladder);

    for (int i = 0; i < count; ++i)
        for (int j = 0; j < count; ++j)
            EXPECT_EQ (cmpVersion (ladder[i], ladder[j]), (i > j) - (i < j)) << ladder[i] << " vs " << ladder[j];
}
