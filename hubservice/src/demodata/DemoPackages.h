#pragma once

#include "demodata/DemoCatalog.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace hubservice
{

/**
    Generates one product's package for a platform into folder and returns its
    path. Plugins: a zip with "<name>.vst3" (Contents/MacOS or
    Contents/x86_64-linux), "<name>.component" on mac, and "<name>.clap" /
    "<name>.lv2" bundles on Linux where the product has them. Software: a zip
    with one "<bundle>.app" at the top (executable in Contents/MacOS or
    Contents/Linux), or a plain installer file (.pkg on mac, .run on Linux). largeBytes sizes the payload of the products marked large.
*/
std::filesystem::path writeDemoPackage (const std::filesystem::path& folder, const DemoProduct& product,
                                        const std::string& platform, std::uint64_t largeBytes);

/** A hub update package: a zip with "OrvikPluginHub.app" at the top, stamped with version; a placeholder, not a working hub. */
std::filesystem::path writeDemoHubUpdate (const std::filesystem::path& folder, const std::string& version,
                                          const std::string& platform);

} // namespace hubservice
