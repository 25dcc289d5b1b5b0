#pragma once

#include "TestService.h"

#include "core/UpdateKey.h"
#include "publish/Publisher.h"

#include "update/UpdateKey.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <map>

/** A real hub service with an update key pair of its own, and helpers that publish, sign
    and re-sign hub releases in it. Test thread only.
*/
class UpdateService
{
public:
    UpdateService()
    {
        hubservice::UpdateSecretKey::generate().writeFiles (service.state().publicKeyFile(), service.state().secretKeyFile());
    }

    /** The key the hub under test is to trust. */
    std::optional<hubupdate::UpdatePublicKey> publicKey() const
    {
        std::string hex;
        std::ifstream (service.state().publicKeyFile()) >> hex;
        return hubupdate::parseUpdateKey (hex);
    }

    /** Publishes `content` as the package of each platform named, signed with the service's key. */
    std::vector<hubservice::UpdateRecord> release (const std::string& version, const std::map<std::string, std::string>& contents)
    {
        hubservice::UpdatePublish request { version, {}, false };
        for (const auto& [platform, content] : contents)
        {
            const auto file = service.temp().path() / (platform + "-" + version + ".zip");
            std::ofstream (file, std::ios::binary) << content;
            request.sources[platform] = file;
        }
        return hubservice::publishHubUpdate (service.store(), service.state(), request,
                                             hubservice::UpdateSecretKey::load (service.state().secretKeyFile()));
    }

    /** Replaces the stored record of a release (the manifest is built from it). */
    void replaceRecord (const hubservice::UpdateRecord& record) { service.store().addUpdate ({ record }); }

    std::filesystem::path fileOf (const hubservice::UpdateRecord& record) const { return service.state().updateDir() / record.file; }

    juce::URL manifestUrl() const { return juce::URL (juce::String (service.url ("/update/orvikhub.json"))); }

    /** The signature another key would make over the same release. */
    static std::string signatureByAnotherKey (const hubservice::UpdateRecord& record)
    {
        hubservice::SignedRelease release { record.platform, record.version, {}, static_cast<std::uint64_t> (record.size) };
        const auto digest = hubservice::fromHex (record.sha256);
        std::copy (digest->begin(), digest->end(), release.sha256.begin());
        return hubservice::UpdateSecretKey::generate().signRelease (release);
    }

    hubservice::test::TestService service;
};
