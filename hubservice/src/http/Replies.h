#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace httplib
{
struct Response;
}

namespace hubservice
{

/** Serialises with invalid UTF-8 replaced, so a reply can never throw half-way. */
void sendJson (httplib::Response& res, int status, const nlohmann::json& body);

/** {"ok":false,"error":message} with the given status. */
void sendError (httplib::Response& res, int status, std::string_view message);

/** The Chinese text used for a status when the handler gave none. */
std::string_view defaultErrorText (int status);

/**
    A whole HTTP/1.1 reply carrying the JSON error envelope and "Connection: close",
    for requests refused before any route runs.
*/
std::string closingErrorReply (int status);

namespace errors
{
inline constexpr std::string_view wrongLogin = "账号或密码错误";
inline constexpr std::string_view tooManyAttempts = "尝试次数过多，请稍后再试";
inline constexpr std::string_view missingLogin = "请输入账号和密码";
inline constexpr std::string_view notSignedIn = "请先登录";
inline constexpr std::string_view sessionExpired = "登录已失效，请重新登录";
inline constexpr std::string_view badRequest = "请求格式错误";
inline constexpr std::string_view badPlatform = "不支持的平台";
inline constexpr std::string_view unknownProduct = "未知的产品";
inline constexpr std::string_view badVersion = "版本号格式错误";
inline constexpr std::string_view notFound = "未找到";
inline constexpr std::string_view tooLarge = "请求内容过大";
inline constexpr std::string_view badRange = "请求的范围无效";
inline constexpr std::string_view internal = "服务器内部错误";
inline constexpr std::string_view noUpdate = "暂无更新";
inline constexpr std::string_view busy = "服务器繁忙，请稍后再试";
inline constexpr std::string_view headTooLarge = "请求头过大";
inline constexpr std::string_view lengthRequired = "请求须注明内容长度";
inline constexpr std::string_view notJson = "请求内容须为 JSON";
} // namespace errors

} // namespace hubservice
