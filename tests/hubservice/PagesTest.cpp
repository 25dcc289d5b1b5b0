/*
 * Checks that the site pages are served as UTF-8 HTML documents, and that product names on the
 * plugins page are HTML-escaped.
 */
#include "TestService.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;

TEST (PagesTest, SitePagesAreHtml)
{
    TestService service;
    for (const char* path : { "/", "/register", "/account", "/plugins" })
    {
        const auto reply = service.get (path);
        EXPECT_EQ (reply.status, 200) << path;
        EXPECT_EQ (reply.header ("Content-Type"), "text/html; charset=utf-8") << path;
        EXPECT_NE (reply.body.find ("<!DOCTYPE html>"), std::string::npos) << path;
    }
}

TEST (PagesTest, PluginsPageListsProductsEscaped)
{
    TestService service;
    service.addProduct ("air-eq", ProductKind::plugin, "Air EQ");
    service.addProduct ("odd", ProductKind::plugin, "<script>alert(1)</script>");
    const auto body = service.get ("/plugins").body;
    EXPECT_NE (body.find ("Air EQ"), std::string::npos);
    EXPECT_NE (body.find ("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
    // No raw script tag may appear anywhere, so the page's own markup cannot contain one either.
    EXPECT_EQ (body.find ("<script>"), std::string::npos);
}
} // namespace
