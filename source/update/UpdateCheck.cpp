/*
 * Runs one update check: reads the manifest, re-verifies the best staged package, and when the
 * manifest offers a newer version, checks the seal's signature before any byte is fetched,
 * downloads under a ".part" name, then writes the seal, renames the package into place and prunes
 * every other staged file. The result names the version the caller can offer, whether from this
 * download or an earlier staging.
 */
#include "UpdateCheck.h"

#include "PackageSeal.h"
#include "StagingFolder.h"
#include "UpdateManifest.h"

#include "../catalog/Versions.h"
#include "../service/FileDownload.h"

namespace hubupdate
{
    namespace
    {
        /** The newest staged package newer than the running hub whose bytes still match the
            signature kept beside it; staged packages that fail are deleted.
        */
        std::optional<StagedPackage> newestVerifiedStaged (const CheckSettings& settings, const std::function<bool()>& shouldStop)
        {
            // Deletes a failing candidate and looks again, so a damaged newest package does not
            // hide an older one that still verifies.
            for (;;)
            {
                auto newest = newestStaged (settings.stageFolder, settings.runningVersion, settings.platformName, settings.key);

                if (! newest.has_value())
                    return std::nullopt;

                const auto verified = verifyPackage (newest->file, newest->seal, settings.key, shouldStop);

                if (verified.wasOk())
                    return newest;

                // A failure caused by stopping says nothing about the file, so nothing is deleted.
                if (shouldStop())
                    return std::nullopt;

                newest->file.deleteFile();
                newest->sealFile().deleteFile();
            }
        }

        CheckResult offer (const StagedPackage& package, bool downloaded, const juce::String& detail)
        {
            return { package.seal.version, downloaded, detail };
        }
    }

    CheckResult runUpdateCheck (const CheckSettings& settings, const std::function<bool()>& shouldStop, HttpCancel& cancel)
    {
        if (! settings.stageFolder.isDirectory())
            return { {}, false, "no staging folder" };

        const auto manifest = parseUpdateManifest (httpGet (settings.manifestUrl, {}, &cancel), settings.platformName);

        if (! manifest.has_value())
            return { {}, false, "no manifest" };

        // A manifest that is not newer offers nothing, even when a package is staged.
        if (cmpVersion (manifest->version, settings.runningVersion) <= 0)
            return { {}, false, "not newer than the running version" };

        const auto staged = newestVerifiedStaged (settings, shouldStop);

        if (shouldStop())
            return { {}, false, "stopped" };

        // Staged 1.3.0 against manifest 1.2.0 offers 1.3.0 without downloading.
        if (staged.has_value() && cmpVersion (staged->seal.version, manifest->version) >= 0)
            return offer (*staged, false, "already staged");

        const auto noUpdate = [&staged] (const juce::String& why) -> CheckResult
        {
            // Each later refusal still offers an already verified staged package, if there is one.
            return staged.has_value() ? offer (*staged, false, why) : CheckResult { {}, false, why };
        };

        const auto& seal = manifest->seal;
        const juce::URL packageUrl (manifest->packageUrl);

        // Only http and https URLs are fetched.
        if (manifest->packageUrl.isEmpty() || ! (packageUrl.getScheme() == "https" || packageUrl.getScheme() == "http"))
            return noUpdate ("no package for this platform");

        // Cheap checks before the signature; the size is bounded by maxPackageBytes, 1 GiB by
        // default.
        if (seal.size <= 0 || seal.size > settings.maxPackageBytes || seal.sha256.isEmpty() || seal.signature.isEmpty())
            return noUpdate ("package not sealed");

        if (! settings.key.has_value())
            return noUpdate ("no trusted key");

        // Checked before a byte is fetched: the signature must cover this very version, size and digest.
        if (! sealIsSigned (seal, *settings.key))
            return noUpdate ("package refused: bad signature");

        // The name uses the manifest's version, which parseUpdateManifest also copied into the
        // seal.
        const auto target = settings.stageFolder.getChildFile (stagedFileName (manifest->version, manifest->packageUrl));
        const auto partial = target.getSiblingFile (target.getFileName() + ".part");

        FileDownloadRequest request;
        request.url = packageUrl;
        request.destination = partial;
        request.expectedSize = seal.size;
        // Lowercased, the form releaseMessage signs the digest in.
        request.expectedSha256 = seal.sha256.toLowerCase();
        request.stallSeconds = settings.stallSeconds;
        request.shouldCancel = shouldStop;

        const auto download = downloadFile (request);

        if (! download.ok())
        {
            partial.deleteFile();
            return noUpdate ("download failed: " + download.detail);
        }

        // The download checked the signed size and SHA-256 as the bytes arrived.
        const StagedPackage package { target, seal };

        // The seal is written before the rename; if either step fails, both files are removed.
        if (! writeSealFile (target, seal) || ! partial.moveFileTo (target))
        {
            partial.deleteFile();
            package.sealFile().deleteFile();
            return noUpdate ("could not stage the package");
        }

        // Leaves only the new package and its seal, removing older packages, seals and stray
        // ".part" files.
        removeStagedExcept (settings.stageFolder, target);
        return offer (package, true, "staged");
    }
}
