#pragma once

#include "PackageSeal.h"

#include <optional>

namespace hubupdate
{
    /** The newest hub release as the update manifest describes it for one platform. */
    struct UpdateManifest
    {
        juce::String version;
        juce::String packageUrl; // empty: no package for this platform
        PackageSeal seal;
    };

    /** Reads a manifest reply for `platformName` (the keys PLATFORM, PLATFORM_sha256,
        PLATFORM_size and PLATFORM_sig). Nothing when the reply is not a JSON object or
        names no usable version: a version must start with a digit and hold only letters,
        digits, ".", "-" and "+" (at most 32), because it becomes part of a file name.
        A missing key reads as empty (size -1). The seal takes this platform and the version,
        so its signature holds only when the maker signed exactly that release. Pure; any thread.
    */
    std::optional<UpdateManifest> parseUpdateManifest (const juce::String& replyText, const juce::String& platformName);
}
