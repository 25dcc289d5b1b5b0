/*
 * Renders the site's HTML pages. page wraps a title and an HTML body in a shared document with
 * styles and a navigation bar, and productList builds the body of the plugins page from the
 * store's catalog. addPageRoutes registers three fixed pages plus that catalog page. Titles and
 * text from the store pass through escapeHtml before they enter the markup.
 */
#include "http/Pages.h"

#include "http/ServiceContext.h"

#include <httplib.h>

namespace hubservice
{

namespace
{
constexpr std::string_view htmlType = "text/html; charset=utf-8";

std::string page (std::string_view title, std::string_view body)
{
    std::string html = "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
    html += escapeHtml (title);
    html += " · Orvik</title><style>"
            "body{font-family:sans-serif;max-width:46rem;margin:2rem auto;padding:0 1rem;color:#222;background:#f7f5f2}"
            "h1{color:#f08a1d}li{margin:.6rem 0}.tag{font-size:.8rem;color:#fff;background:#3a9a5b;border-radius:.6rem;padding:0 .5rem;margin-left:.4rem}"
            "nav a{margin-right:1rem}</style></head><body><nav><a href=\"/\">首页</a><a href=\"/plugins\">插件与软件</a>"
            "<a href=\"/register\">注册</a><a href=\"/account\">我的账号</a></nav><h1>";
    html += escapeHtml (title);
    html += "</h1>\n";
    // The body goes in unescaped, so callers pass ready HTML and escape any store text themselves,
    // as productList does.
    html += body;
    html += "\n</body></html>\n";
    return html;
}

std::string productList (ServiceContext& context)
{
    std::string list = "<p>Orvik 的全部插件与软件，均可在 Orvik 软件管理器中一键安装。</p><ul>";
    // Only the "mac" catalog is listed.
    for (const auto& entry : context.store.catalog ("mac"))
    {
        const auto& p = entry.product;
        list += "<li><strong>" + escapeHtml (p.name) + "</strong> " + escapeHtml (p.version);
        // The free tag shows only for plugins flagged free.
        if (p.kind == ProductKind::plugin && p.free)
            list += "<span class=\"tag\">免费</span>";
        list += "<br>" + escapeHtml (p.desc) + "</li>";
    }
    return list + "</ul>";
}
} // namespace

std::string escapeHtml (std::string_view text)
{
    std::string out;
    // The output is at least as long as the input, so this avoids regrowth for text with nothing
    // to escape.
    out.reserve (text.size());
    for (char c : text)
    {
        switch (c)
        {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            // Bytes of multi-byte UTF-8 characters match none of the cases and are copied
            // unchanged, so "a<b" becomes "a&lt;b" while Chinese text passes through as it is.
            default: out += c;
        }
    }
    return out;
}

void addPageRoutes (httplib::Server& server, ServiceContext& context)
{
    server.Get ("/", [] (const httplib::Request&, httplib::Response& res)
    {
        res.set_content (page ("Orvik 软件管理器", "<p>在软件管理器里登录后即可浏览、安装和更新 Orvik 的插件与软件。</p>"), std::string (htmlType));
    });
    server.Get ("/register", [] (const httplib::Request&, httplib::Response& res)
    {
        res.set_content (page ("注册新账号", "<p>本地演示服务不开放自助注册。管理员可用 <code>orvikhubd add-account</code> 新建账号；"
                                            "忘记密码时也请联系管理员重设。</p>"),
                         std::string (htmlType));
    });
    server.Get ("/account", [] (const httplib::Request&, httplib::Response& res)
    {
        res.set_content (page ("我的账号", "<p>账号资料、订单与授权请在软件管理器中查看。已安装的产品会在每次安装后自动记录到账号。</p>"),
                         std::string (htmlType));
    });
    // Captures the context by reference, so it must outlive the server; the list is rebuilt from
    // the store on each request.
    server.Get ("/plugins", [&context] (const httplib::Request&, httplib::Response& res)
    {
        res.set_content (page ("插件与软件", productList (context)), std::string (htmlType));
    });
}

} // namespace hubservice
