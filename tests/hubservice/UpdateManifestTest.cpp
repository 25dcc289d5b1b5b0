#include "TestService.h"

#include "core/UpdateKey.h"
#include "publish/Publisher.h"

#include <fstream>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

class UpdateManifestTest : public ::testing::Test
{
protected:
    void release (const std::string& version, const std::map<std::string, std::string>& contents)
    {
        UpdatePublish request { version, {}, false };
        for (const auto& [platform, content] : contents)
        {
            const auto file = service.temp().path() / (platform + "-" + version + ".zip");
            std::ofstream (file, std::ios::binary) << content;
            request.sources[platform] = file;
        }
        publishHubUpdate (service.store(), service.state(), request, UpdateSecretKey::load (service.state().secretKeyFile()));
    }

    void SetUp() override
    {
        UpdateSecretKey::generate().writeFiles (service.state().publicKeyFile(), service.state().secretKeyFile());
    }

    TestService service;
    const std::string macPackage = distinctBytes (70000, 11);
    const std::string linuxPackage = distinctBytes (50000, 12);
};

TEST_F (UpdateManifestTest, NoReleaseYetIsNotFound)
{
    const auto reply = service.get ("/update/orvikhub.json");
    EXPECT_EQ (reply.status, 404);
    EXPECT_TRUE (reply.isJsonError());
}

TEST_F (UpdateManifestTest, ManifestNamesSignedPackagesThatTheHubAccepts)
{
    release ("0.3.2", { { "mac", macPackage }, { "linux", linuxPackage } });
    const auto reply = service.get ("/update/orvikhub.json");
    ASSERT_EQ (reply.status, 200) << reply.body;
    EXPECT_EQ (reply.json["version"], "0.3.2");

    for (const auto& [platform, content] : { std::pair { std::string ("mac"), macPackage }, std::pair { std::string ("linux"), linuxPackage } })
    {
        SCOPED_TRACE (platform);
        const auto url = reply.json[platform].get<std::string>();
        ASSERT_EQ (url.rfind (service.url ("/update/"), 0), 0u) << url;
        EXPECT_EQ (url.substr (url.size() - 4), ".zip");
        EXPECT_EQ (reply.json[platform + "_sha256"], independentSha256 (content));
        EXPECT_EQ (reply.json[platform + "_size"], content.size());

        const auto download = service.get (url.substr (service.url ("").size()));
        ASSERT_EQ (download.status, 200);
        EXPECT_TRUE (download.body == content);
        const auto signature = reply.json[platform + "_sig"].get<std::string>();
        EXPECT_TRUE (hubAcceptsUpdate (download.body, signature, service.state().publicKeyFile()));

        auto tampered = download.body;
        tampered[100] = static_cast<char> (tampered[100] ^ 1);
        EXPECT_FALSE (hubAcceptsUpdate (tampered, signature, service.state().publicKeyFile()));
    }
}

TEST_F (UpdateManifestTest, TheLatestReleaseWinsAndAMissingPlatformIsEmpty)
{
    release ("0.3.2", { { "mac", macPackage }, { "linux", linuxPackage } });
    release ("0.4.0", { { "mac", linuxPackage } });
    const auto reply = service.get ("/update/orvikhub.json");
    EXPECT_EQ (reply.json["version"], "0.4.0");
    EXPECT_EQ (reply.json["linux"], "");
    EXPECT_EQ (reply.json["mac_sha256"], independentSha256 (linuxPackage));
}

TEST_F (UpdateManifestTest, ASignatureFromAnotherKeyIsRejected)
{
    release ("0.3.2", { { "mac", macPackage } });
    const auto reply = service.get ("/update/orvikhub.json");
    const auto otherKey = service.temp().path() / "other.pub";
    UpdateSecretKey::generate().writeFiles (otherKey, service.temp().path() / "other.sec");
    EXPECT_FALSE (hubAcceptsUpdate (macPackage, reply.json["mac_sig"], otherKey));
}

TEST_F (UpdateManifestTest, SecretKeyFileMustBePrivate)
{
    std::filesystem::permissions (service.state().secretKeyFile(), std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    EXPECT_THROW (UpdateSecretKey::load (service.state().secretKeyFile()), std::runtime_error);
}

TEST_F (UpdateManifestTest, KeyFilesAreNeverOverwritten)
{
    EXPECT_THROW (UpdateSecretKey::generate().writeFiles (service.state().publicKeyFile(), service.state().secretKeyFile()),
                  std::runtime_error);
}
} // namespace
