#pragma once

#include "core/Crypto.h"

#include <array>
#include <filesystem>
#include <string>

namespace hubservice
{

using UpdatePublicKey = std::array<unsigned char, 32>;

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

    /** Hex Ed25519 signature (128 digits) over the 32 raw bytes of a package's SHA-256 digest. */
    std::string signDigest (const Sha256Digest& digest) const;

    /** Writes the public key (hex) and the secret key (hex, mode 0600). Refuses to overwrite either. */
    void writeFiles (const std::filesystem::path& publicFile, const std::filesystem::path& secretFile) const;

private:
    UpdateSecretKey() = default;
    std::array<unsigned char, 64> secret {};
};

bool verifyDigestSignature (const UpdatePublicKey& key, const Sha256Digest& digest, const std::string& signatureHex);

/** Throws std::runtime_error when the file is missing or malformed. */
UpdatePublicKey loadPublicKey (const std::filesystem::path& file);

} // namespace hubservice
