#pragma once

#include "core/Crypto.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace hubservice
{

/** What demo-setup reads from its settings file (see demo/demo-settings.conf). */
struct DemoSettings
{
    std::string account;
    std::string password;
    PwhashLevel pwhashLevel = PwhashLevel::interactive;
    std::uint64_t largePackageKiB = 0;
    std::string hubUpdateVersion;
};

/**
    Reads "key = value" lines ('#' starts a comment). Every key must be present
    and known. passwordOverride, when set and not empty, replaces demo_password.
    Throws std::runtime_error naming the file and line.
*/
DemoSettings loadDemoSettings (const std::filesystem::path& file, const std::optional<std::string>& passwordOverride);

} // namespace hubservice
