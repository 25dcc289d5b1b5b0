#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hubservice
{

/** The platforms the hub asks for; everything else is refused. */
bool isPlatform (std::string_view text);

/** Lowercase letters, digits and '-', starting with a letter or digit, at most 64 characters. */
bool isProductId (std::string_view text);

/** Dotted version text such as 1.4.2 or 2.0-beta: starts with a digit, at most 32 characters. */
bool isVersion (std::string_view text);

/** Phone number or user name: letters, digits and . _ @ + -, 1 to 64 characters. */
bool isAccountName (std::string_view text);

/** A name that can be joined to a folder safely: no separators, no leading dot, at most 128 characters. */
bool isSafeFileName (std::string_view text);

/** Valid UTF-8 without control characters, 1 to maxBytes bytes. */
bool isDisplayText (std::string_view text, std::size_t maxBytes);

bool isNewsType (std::string_view text);

/** "promo", or "product:" followed by a product id. Returns the product id for the latter. */
bool isNewsAction (std::string_view text);
std::optional<std::string> productOfAction (std::string_view action);

/** Lowercase extension of a package file name including the dot (".zip", ".tar.gz"), or empty when unsuitable. */
std::string packageExtension (std::string_view fileName);

} // namespace hubservice
