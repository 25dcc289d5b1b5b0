#pragma once

#include "UpdateKey.h"

#include "../service/HttpClient.h"

#include <functional>

namespace hubupdate
{
    /** Everything one update check needs, fixed before it starts. */
    struct CheckSettings
    {
        juce::URL manifestUrl;
        juce::String runningVersion;
        juce::String platformName;               // the manifest key of this platform
        std::optional<UpdatePublicKey> key;      // packages must be signed with it
        juce::File stageFolder;                  // invalid: nothing is checked
        juce::int64 maxPackageBytes = juce::int64 (1) << 30;
        int stallSeconds = 30;
    };

    /** How one check ended. `stagedVersion` is the newest verified staged package newer than
        the running hub after the check, or empty when there is none to offer.
    */
    struct CheckResult
    {
        juce::String stagedVersion;
        bool downloaded = false;
        juce::String detail; // English, for tests and logs
    };

    /** One update check: reads the manifest for this platform; when it names a version newer
        than the running one and newer than any verified staged package, checks that the
        maker's signature covers exactly that platform, version, size and SHA-256, downloads the
        package under a ".part" name checking size and SHA-256 as it arrives, and only then
        stages it (with its seal beside it) and deletes every other staged package. A staged
        package that no longer verifies is deleted. Nothing is staged for a version that is
        not newer than the running one.

        `shouldStop` is polled while hashing staged packages (every 4 MiB) and downloading;
        `cancel` aborts the manifest request. A stopped or failed download leaves no file
        behind, and a stopped hash deletes nothing. Blocks: worker threads only.
    */
    CheckResult runUpdateCheck (const CheckSettings& settings, const std::function<bool()>& shouldStop, HttpCancel& cancel);
}
