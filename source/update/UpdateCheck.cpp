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
        std::optional<StagedPackage> newestVerifiedStaged (const CheckSettings& settings)
        {
            for (;;)
            {
                auto newest = newestStaged (settings.stageFolder, settings.runningVersion);

                if (! newest.has_value())
                    return std::nullopt;

                const PackageSeal seal { -1, {}, newest->signatureFile().loadFileAsString().trim() };

                if (verifyPackage (newest->file, seal, settings.key).wasOk())
                    return newest;

                newest->file.deleteFile();
                newest->signatureFile().deleteFile();
            }
        }

        CheckResult offer (const StagedPackage& package, bool downloaded, const juce::String& detail)
        {
            return { package.version, downloaded, detail };
        }
    }

    CheckResult runUpdateCheck (const CheckSettings& settings, const std::function<bool()>& shouldStop, HttpCancel& cancel)
    {
        if (! settings.stageFolder.isDirectory())
            return { {}, false, "no staging folder" };

        const auto manifest = parseUpdateManifest (httpGet (settings.manifestUrl, {}, &cancel), settings.platformName);

        if (! manifest.has_value())
            return { {}, false, "no manifest" };

        if (cmpVersion (manifest->version, settings.runningVersion) <= 0)
            return { {}, false, "not newer than the running version" };

        const auto staged = newestVerifiedStaged (settings);

        if (staged.has_value() && cmpVersion (staged->version, manifest->version) >= 0)
            return offer (*staged, false, "already staged");

        const auto noUpdate = [&staged] (const juce::String& why) -> CheckResult
        {
            return staged.has_value() ? offer (*staged, false, why) : CheckResult { {}, false, why };
        };

        const auto& seal = manifest->seal;
        const juce::URL packageUrl (manifest->packageUrl);

        if (manifest->packageUrl.isEmpty() || ! (packageUrl.getScheme() == "https" || packageUrl.getScheme() == "http"))
            return noUpdate ("no package for this platform");

        if (seal.size <= 0 || seal.size > settings.maxPackageBytes || seal.sha256.isEmpty() || seal.signature.isEmpty())
            return noUpdate ("package not sealed");

        if (! settings.key.has_value())
            return noUpdate ("no trusted key");

        const auto target = settings.stageFolder.getChildFile (stagedFileName (manifest->version, manifest->packageUrl));
        const auto partial = target.getSiblingFile (target.getFileName() + ".part");

        FileDownloadRequest request;
        request.url = packageUrl;
        request.destination = partial;
        request.expectedSize = seal.size;
        request.expectedSha256 = seal.sha256.toLowerCase();
        request.stallSeconds = settings.stallSeconds;
        request.shouldCancel = shouldStop;

        const auto download = downloadFile (request);

        if (! download.ok())
        {
            partial.deleteFile();
            return noUpdate ("download failed: " + download.detail);
        }

        if (auto verified = verifyPackage (partial, seal, settings.key); verified.failed())
        {
            partial.deleteFile();
            return noUpdate ("package refused: " + verified.getErrorMessage());
        }

        const StagedPackage package { target, manifest->version };

        if (! package.signatureFile().replaceWithText (seal.signature) || ! partial.moveFileTo (target))
        {
            partial.deleteFile();
            package.signatureFile().deleteFile();
            return noUpdate ("could not stage the package");
        }

        removeStagedExcept (settings.stageFolder, target);
        return offer (package, true, "staged");
    }
}
