#pragma once

#include "core/Crypto.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace hubservice
{

using UpdatePublicKey = std::array<unsigned char, 32>;

/** The product name every hub release is signed for. */
inline constexpr const char* hubProductName = "OrvikPluginHub";

/** Marks a signature over releaseMessage; a bare signature over the digest alone is older and refused. */
inline constexpr const char* releaseSignaturePrefix = "release-v1:";

/** What a release signature binds: one platform's package of one hub version. */
struct SignedRelease
{
    std::string platform;
    std::string version;
    Sha256Digest sha256 {};
    std::uint64_t size = 0;
};

/**
    The exact bytes that are signed, one "key=value" line each, every line ending in "\n":

        orvik-hub-update
        product=OrvikPluginHub
        platform=<mac|linux>
        version=<version>
        sha256=<64 lowercase hex digits>
        size=<decimal byte count, no sign or leading zero>

    The platform and version must pass isPlatform and isVersion (neither can hold '=' or a
    line break), so no two releases share a message. Throws std::runtime_error otherwise.
*/
std::string releaseMessage (const SignedRelease& release);

/**
    The maker's Ed25519 update key. The secret half lives only in a file that
    the publishing command reads (hex, mode 0600) and is wiped from memory when
    this object goes.
*/
class UpdateSecretKey
{
public:
    /** Throws std::runtime_error when the file is missing, readable by others or malformed. */
    static UpdateSecretKey load (const std::filesystem::path& file);
    static UpdateSecretKey generate();

    ~UpdateSecretKey();
    UpdateSecretKey (const UpdateSecretKey&) = delete;
    UpdateSecretKey& operator= (const UpdateSecretKey&) = delete;
    UpdateSecretKey (UpdateSecretKey&& other) noexcept;
    UpdateSecretKey& operator= (UpdateSecretKey&&) = delete;

    UpdatePublicKey publicKey() const;

    /** The signature of a release as the manifest carries it: releaseSignaturePrefix and the
        hex Ed25519 signature (128 digits) over releaseMessage (release). Throws
        std::runtime_error when a field could make the message ambiguous.
    */
    std::string signRelease (const SignedRelease& release) const;

    /** Writes the public key (hex) and the secret key (hex, mode 0600). Refuses to overwrite either. */
    void writeFiles (const std::filesystem::path& publicFile, const std::filesystem::path& secretFile) const;

private:
    UpdateSecretKey() = default;
    std::array<unsigned char, 64> secret {};
};

/** True when `signature` (as signRelease writes it) is `key`'s signature over releaseMessage (release). */
bool verifyReleaseSignature (const UpdatePublicKey& key, const SignedRelease& release, const std::string& signature);

/** Throws std::runtime_error when the file is missing or malformed. */
UpdatePublicKey loadPublicKey (const std::filesystem::path& file);

} // namespace hubservice
