/*
 * Table-driven checks of the service's input validators: each ValidationCase pairs a validator
 * with an input and the expected verdict, and one parameterised test runs every row against it.
 * Two plain tests then cover the extension kept from a package file name and the product id taken
 * from a news action.
 */
#include "core/Validation.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
// One row of the table; rule is only a label for messages and printing.
struct ValidationCase
{
    const char* rule;
    std::function<bool (std::string_view)> check;
    std::string text;
    bool accepted;
};

// gtest calls this to describe a parameter; it prints the byte count instead of the input, which
// may hold newlines or raw bytes.
void PrintTo (const ValidationCase& c, std::ostream* os)
{
    *os << c.rule << " " << (c.accepted ? "accepts" : "refuses") << " case of " << c.text.size() << " bytes";
}

class ValidationTest : public ::testing::TestWithParam<ValidationCase>
{
};

TEST_P (ValidationTest, AcceptsOnlyWellFormedValues)
{
    const auto& c = GetParam();
    // The input is quoted in the message so a trailing space, as in the "1.0 " row, is visible.
    EXPECT_EQ (c.check (c.text), c.accepted) << c.rule << ": \"" << c.text << '"';
}

using namespace hubservice;
// Each validator is wrapped to fit the one std::function signature; for display text the wrapper
// also fixes the limit at 20, so the 21-byte run of x is refused.
const auto product = [] (std::string_view s) { return isProductId (s); };
const auto version = [] (std::string_view s) { return isVersion (s); };
const auto account = [] (std::string_view s) { return isAccountName (s); };
const auto fileName = [] (std::string_view s) { return isSafeFileName (s); };
const auto text20 = [] (std::string_view s) { return isDisplayText (s, 20); };
const auto action = [] (std::string_view s) { return isNewsAction (s); };
const auto platform = [] (std::string_view s) { return isPlatform (s); };

// For example, 65 repeated letters are refused as both product id and account name, and an action
// of the product: form passes only with a well-formed id after the colon.
INSTANTIATE_TEST_SUITE_P (Rules, ValidationTest, ::testing::Values (
    ValidationCase { "platform", platform, "mac", true },
    ValidationCase { "platform", platform, "linux", true },
    ValidationCase { "platform", platform, "windows", false },
    ValidationCase { "platform", platform, "Mac", false },
    ValidationCase { "product", product, "velvet-comp", true },
    ValidationCase { "product", product, "chorus-70", true },
    ValidationCase { "product", product, "Velvet", false },
    ValidationCase { "product", product, "-x", false },
    ValidationCase { "product", product, "a/b", false },
    ValidationCase { "product", product, "", false },
    ValidationCase { "product", product, std::string (65, 'a'), false },
    ValidationCase { "version", version, "1.4.2", true },
    ValidationCase { "version", version, "2.0-beta+1", true },
    ValidationCase { "version", version, "v1.0", false },
    ValidationCase { "version", version, "1.0 ", false },
    ValidationCase { "version", version, "1\"}", false },
    ValidationCase { "account", account, "demo", true },
    ValidationCase { "account", account, "13800138000", true },
    ValidationCase { "account", account, "a.b_c@d+e-f", true },
    ValidationCase { "account", account, "with space", false },
    ValidationCase { "account", account, "账号", false },
    ValidationCase { "account", account, std::string (65, 'a'), false },
    ValidationCase { "file", fileName, "velvet-comp-1.4.2-mac.zip", true },
    ValidationCase { "file", fileName, "../hub.db", false },
    ValidationCase { "file", fileName, "a..b", false },
    ValidationCase { "file", fileName, ".hidden", false },
    ValidationCase { "file", fileName, "a/b.zip", false },
    ValidationCase { "file", fileName, "a b.zip", false },
    ValidationCase { "text", text20, "温暖顺滑", true },
    ValidationCase { "text", text20, "plain text", true },
    ValidationCase { "text", text20, "", false },
    ValidationCase { "text", text20, "line\nbreak", false },
    ValidationCase { "text", text20, "\xC3\x28", false },
    ValidationCase { "text", text20, "\xED\xA0\x80", false },
    ValidationCase { "text", text20, "\xC0\xAF", false },
    ValidationCase { "text", text20, std::string (21, 'x'), false },
    ValidationCase { "action", action, "promo", true },
    ValidationCase { "action", action, "product:velvet-comp", true },
    ValidationCase { "action", action, "product:", false },
    ValidationCase { "action", action, "product:Bad Id", false },
    ValidationCase { "action", action, "open:x", false }));

TEST (PackageExtensionTest, KeepsKnownTypesOnly)
{
    // An empty expectation means refused: A.ZIP yields lower-case .zip, .tar.gz is kept whole, and
    // a name that is only the extension, or has no dot, yields nothing.
    const std::pair<const char*, const char*> cases[] = {
        { "a.zip", ".zip" }, { "A.ZIP", ".zip" }, { "x.tar.gz", ".tar.gz" }, { "s.pkg", ".pkg" },
        { "s.run", ".run" }, { "readme.txt", "" }, { "zip", "" }, { ".zip", "" },
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ (packageExtension (name), expected) << name;
}

TEST (NewsActionTest, NamesTheProduct)
{
    EXPECT_EQ (productOfAction ("product:air-eq").value_or (""), "air-eq");
    EXPECT_FALSE (productOfAction ("promo").has_value());
}
} // namespace
