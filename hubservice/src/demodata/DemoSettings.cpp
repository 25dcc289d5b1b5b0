/*
 * Parses the demo settings file into DemoSettings in two passes. First, each non-blank,
 * non-comment line is split at its first '=' into a trimmed key and value and stored in a map;
 * malformed lines and repeated keys are refused with their line number. Then each expected key is
 * taken out of the map, so whatever is left is unknown. The password override is applied before
 * the values are validated.
 */
#include "demodata/DemoSettings.h"

#include "core/Validation.h"

#include <charconv>
#include <fstream>
#include <map>
#include <stdexcept>

namespace hubservice
{

namespace
{
std::string trim (const std::string& s)
{
    // Only spaces, tabs and carriage returns are trimmed; the CR left by Windows line endings is
    // removed here.
    const auto first = s.find_first_not_of (" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr (first, s.find_last_not_of (" \t\r") - first + 1);
}

std::runtime_error settingsError (const std::filesystem::path& file, const std::string& message)
{
    return std::runtime_error (file.string() + ": " + message);
}
} // namespace

DemoSettings loadDemoSettings (const std::filesystem::path& file, const std::optional<std::string>& passwordOverride)
{
    std::ifstream in (file);
    if (! in)
        throw settingsError (file, "cannot read the settings file");

    std::map<std::string, std::string> values;
    std::string line;
    for (int number = 1; std::getline (in, line); ++number)
    {
        line = trim (line);
        if (line.empty() || line.front() == '#')
            continue;
        // Only the first '=' splits the line, so "demo_password = a=b" gives the value "a=b".
        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            throw settingsError (file, "line " + std::to_string (number) + " is not key = value");
        const auto key = trim (line.substr (0, equals));
        if (! values.emplace (key, trim (line.substr (equals + 1))).second)
            throw settingsError (file, "line " + std::to_string (number) + " repeats " + key);
    }

    // take removes each key it reads, so after the five reads the map holds only unknown keys. The
    // alphabetically first of them is the one reported.
    auto take = [&] (const std::string& key)
    {
        const auto it = values.find (key);
        if (it == values.end())
            throw settingsError (file, "missing setting " + key);
        auto value = it->second;
        values.erase (it);
        return value;
    };

    DemoSettings settings;
    settings.account = take ("demo_account");
    settings.password = take ("demo_password");
    const auto level = take ("pwhash_level");
    const auto large = take ("large_package_kib");
    settings.hubUpdateVersion = take ("hub_update_version");
    if (! values.empty())
        throw settingsError (file, "unknown setting " + values.begin()->first);

    // An empty override is ignored and the file's password is kept.
    if (passwordOverride && ! passwordOverride->empty())
        settings.password = *passwordOverride;

    if (! isAccountName (settings.account))
        throw settingsError (file, "demo_account must be letters, digits or . _ @ + -");
    if (settings.password.empty())
        throw settingsError (file, "demo_password must not be empty");
    const auto parsedLevel = parsePwhashLevel (level);
    if (! parsedLevel)
        throw settingsError (file, "pwhash_level must be interactive or min");
    settings.pwhashLevel = *parsedLevel;
    // from_chars for an unsigned type refuses a sign, and the end check refuses trailing text such
    // as "10k". The upper limit of 1048576 KiB is 1 GiB.
    const auto [end, error] = std::from_chars (large.data(), large.data() + large.size(), settings.largePackageKiB);
    if (error != std::errc() || end != large.data() + large.size() || settings.largePackageKiB == 0
        || settings.largePackageKiB > 1024 * 1024)
        throw settingsError (file, "large_package_kib must be a whole number from 1 to 1048576");
    if (! isVersion (settings.hubUpdateVersion))
        throw settingsError (file, "hub_update_version must be a version such as 0.3.1");
    return settings;
}

} // namespace hubservice
