/*
 * Tests the signed update channel. release writes one package per platform and publishes them with
 * the secret key. The manifest endpoint then lists the version and, for each platform, a URL,
 * size, SHA-256 and signature. The fixture writes a fresh key pair in SetUp, before any test body.
 * Other tests check the exact signed text, that a signature binds every field and its prefix, that
 * fields able to blur the text are refused, and that key files must be private and are never
 * overwritten.
 */
#include "TestService.h"

#include "core/UpdateKey.h"
#include "publish/Publisher.h"

#include <fstream>
#include <functional>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

class UpdateManifestTest : public ::testing::Test
{
protected:
    // Writes each platform's content to a temporary zip named by platform and version. It then
    // publishes them under that version with the secret key loaded from the state folder.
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

    // Runs after the member initialisers, so the service and its state folder exist before the
    // keys are written into it.
    void SetUp() override
    {
        UpdateSecretKey::generate().writeFiles (service.state().publicKeyFile(), service.state().secretKeyFile());
    }

    TestService service;
    // Different sizes and seeds give the two platforms different bytes, so a swapped package would
    // show.
    const std::string macPackage = distinctBytes (70000, 11);
    const std::string linuxPackage = distinctBytes (50000, 12);
};

TEST_F (UpdateManifestTest, NoReleaseYetIsNotFound)
{
    // Before any release there is nothing to describe, and the refusal is still a JSON error.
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
        // The URL must start with the service's own /update/ address; the part after the base URL
        // is then fetched as a path.
        ASSERT_EQ (url.rfind (service.url ("/update/"), 0), 0u) << url;
        EXPECT_EQ (url.substr (url.size() - 4), ".zip");
        EXPECT_EQ (reply.json[platform + "_sha256"], independentSha256 (content));
        EXPECT_EQ (reply.json[platform + "_size"], content.size());

        const auto download = service.get (url.substr (service.url ("").size()));
        ASSERT_EQ (download.status, 200);
        EXPECT_TRUE (download.body == content);
        const auto signature = reply.json[platform + "_sig"].get<std::string>();
        const auto key = service.state().publicKeyFile();
        // The check that the hub itself runs. Each call below changes one input the signature
        // covers and must be refused.
        EXPECT_TRUE (hubAcceptsUpdate (download.body, platform, "0.3.2", signature, key));

        auto tampered = download.body;
        // Flips the low bit of the byte at index 100; both packages are far longer than that.
        tampered[100] = static_cast<char> (tampered[100] ^ 1);
        EXPECT_FALSE (hubAcceptsUpdate (tampered, platform, "0.3.2", signature, key));
        EXPECT_FALSE (hubAcceptsUpdate (download.body, platform, "0.3.3", signature, key)) << "relabelled version";
        EXPECT_FALSE (hubAcceptsUpdate (download.body, platform == "mac" ? "linux" : "mac", "0.3.2", signature, key));
        EXPECT_FALSE (hubAcceptsUpdate (download.body + "x", platform, "0.3.2", signature, key)) << "longer package";
    }
}

TEST_F (UpdateManifestTest, TheLatestReleaseWinsAndAMissingPlatformIsEmpty)
{
    release ("0.3.2", { { "mac", macPackage }, { "linux", linuxPackage } });
    // The newer release has only a mac package, which carries the linux bytes. Nothing of 0.3.2
    // remains in the manifest, so linux is empty.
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
    // The manifest's signature, checked against a newly generated public key, must fail.
    EXPECT_FALSE (hubAcceptsUpdate (macPackage, "mac", "0.3.2", reply.json["mac_sig"], otherKey));
}

TEST (ReleaseSignature, TheSignedTextIsOneFixedLinePerField)
{
    SignedRelease release { "linux", "0.4.0", {}, 67380 };
    // With every digest byte 0xab, the expected hex is 32 pairs of ab.
    release.sha256.fill (0xab);
    std::string hex;
    for (int i = 0; i < 32; ++i)
        hex += "ab";
    // Fixed header lines, then one key=value line per field, each ending in a newline; the digest
    // is lowercase hex and the size is decimal.
    EXPECT_EQ (releaseMessage (release),
               "orvik-hub-update\nproduct=OrvikPluginHub\nplatform=linux\nversion=0.4.0\nsha256=" + hex + "\nsize=67380\n");
}

TEST (ReleaseSignature, ASignatureBindsEveryFieldAndAnOlderBareSignatureIsRefused)
{
    const auto key = UpdateSecretKey::generate();
    SignedRelease signedRelease { "linux", "0.4.0", {}, 5000 };
    signedRelease.sha256.fill (7);
    const auto signature = key.signRelease (signedRelease);
    // A signature starts with releaseSignaturePrefix; rfind from position 0 tests just that.
    ASSERT_EQ (signature.rfind (releaseSignaturePrefix, 0), 0u);
    EXPECT_TRUE (verifyReleaseSignature (key.publicKey(), signedRelease, signature));

    const std::vector<std::pair<const char*, std::function<void (SignedRelease&)>>> changes = {
        { "version", [] (SignedRelease& r) { r.version = "0.3.0"; } },
        { "platform", [] (SignedRelease& r) { r.platform = "mac"; } },
        { "size", [] (SignedRelease& r) { r.size = 5001; } },
        { "sha256", [] (SignedRelease& r) { r.sha256[31] ^= 1; } },
    };
    for (const auto& [field, change] : changes)
    {
        auto other = signedRelease;
        change (other);
        EXPECT_FALSE (verifyReleaseSignature (key.publicKey(), other, signature)) << field;
    }

    // The same signature without its prefix is refused, even though every field matches.
    const auto bare = signature.substr (std::string (releaseSignaturePrefix).size());
    EXPECT_FALSE (verifyReleaseSignature (key.publicKey(), signedRelease, bare)) << "a signature without its prefix";
    EXPECT_FALSE (verifyReleaseSignature (UpdateSecretKey::generate().publicKey(), signedRelease, signature)) << "another key";
}

TEST (ReleaseSignature, FieldsThatCouldBlurTheTextAreNeverSigned)
{
    const auto key = UpdateSecretKey::generate();
    // A newline or an equals sign in a field could add or split a key=value line, so signing
    // throws; a size of zero is refused as well.
    for (const auto& release : { SignedRelease { "linux", "0.4.0\nversion=9.9", {}, 1 }, SignedRelease { "linux", "0.4=0", {}, 1 },
                                 SignedRelease { "linux\n", "0.4.0", {}, 1 }, SignedRelease { "linux", "0.4.0", {}, 0 } })
        EXPECT_THROW (key.signRelease (release), std::runtime_error) << release.platform << " " << release.version;
}

TEST_F (UpdateManifestTest, SecretKeyFileMustBePrivate)
{
    // Adding group read to the secret key file must make load throw.
    std::filesystem::permissions (service.state().secretKeyFile(), std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    EXPECT_THROW (UpdateSecretKey::load (service.state().secretKeyFile()), std::runtime_error);
}

TEST_F (UpdateManifestTest, KeyFilesAreNeverOverwritten)
{
    // SetUp has already written both key files, so writing to the same paths again must throw.
    EXPECT_THROW (UpdateSecretKey::generate().writeFiles (service.state().publicKeyFile(), service.state().secretKeyFile()),
                  std::runtime_error);
}
} // namespace
