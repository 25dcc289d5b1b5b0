#include "core/UpdateKey.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hubservice
{

static_assert (crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SECRETKEYBYTES == 64 && crypto_sign_BYTES == 64);

namespace
{
std::string readTrimmed (const std::filesystem::path& file)
{
    std::ifstream in (file);
    if (! in)
        throw std::runtime_error ("cannot read key file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    auto s = text.str();
    while (! s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

void writeNew (const std::filesystem::path& file, const std::string& text, mode_t mode)
{
    const int fd = ::open (file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error ("cannot create " + file.string() + " (it must not exist yet)");
    const auto written = ::write (fd, text.data(), text.size());
    const bool ok = written == static_cast<ssize_t> (text.size()) && ::fsync (fd) == 0;
    ::close (fd);
    if (! ok)
        throw std::runtime_error ("cannot write " + file.string());
}
} // namespace

UpdateSecretKey UpdateSecretKey::load (const std::filesystem::path& file)
{
    struct stat info {};
    if (::stat (file.c_str(), &info) != 0)
        throw std::runtime_error ("cannot read key file " + file.string());
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw std::runtime_error ("key file " + file.string() + " must be readable by its owner only (chmod 600)");

    auto hex = readTrimmed (file);
    auto bytes = fromHex (hex);
    sodium_memzero (hex.data(), hex.size());
    if (! bytes || bytes->size() != 64)
        throw std::runtime_error ("key file " + file.string() + " does not hold a 64-byte hex secret key");

    UpdateSecretKey key;
    std::copy (bytes->begin(), bytes->end(), key.secret.begin());
    sodium_memzero (bytes->data(), bytes->size());
    return key;
}

UpdateSecretKey UpdateSecretKey::generate()
{
    UpdateSecretKey key;
    UpdatePublicKey ignored {};
    crypto_sign_keypair (ignored.data(), key.secret.data());
    return key;
}

UpdateSecretKey::~UpdateSecretKey()
{
    sodium_memzero (secret.data(), secret.size());
}

UpdateSecretKey::UpdateSecretKey (UpdateSecretKey&& other) noexcept
    : secret (other.secret)
{
    sodium_memzero (other.secret.data(), other.secret.size());
}

UpdatePublicKey UpdateSecretKey::publicKey() const
{
    UpdatePublicKey key {};
    crypto_sign_ed25519_sk_to_pk (key.data(), secret.data());
    return key;
}

std::string UpdateSecretKey::signDigest (const Sha256Digest& digest) const
{
    std::array<unsigned char, 64> signature {};
    crypto_sign_detached (signature.data(), nullptr, digest.data(), digest.size(), secret.data());
    return toHex (signature.data(), signature.size());
}

void UpdateSecretKey::writeFiles (const std::filesystem::path& publicFile, const std::filesystem::path& secretFile) const
{
    if (std::filesystem::exists (publicFile) || std::filesystem::exists (secretFile))
        throw std::runtime_error ("key files already exist; remove them first to make a new pair");

    // Built in place so no unwiped temporary copy of the secret is left behind.
    std::string secretHex (secret.size() * 2 + 1, '\0');
    sodium_bin2hex (secretHex.data(), secretHex.size(), secret.data(), secret.size());
    secretHex.back() = '\n';
    try
    {
        writeNew (secretFile, secretHex, S_IRUSR | S_IWUSR);
    }
    catch (...)
    {
        sodium_memzero (secretHex.data(), secretHex.size());
        throw;
    }
    sodium_memzero (secretHex.data(), secretHex.size());

    const auto pub = publicKey();
    writeNew (publicFile, toHex (pub.data(), pub.size()) + "\n", S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
}

bool verifyDigestSignature (const UpdatePublicKey& key, const Sha256Digest& digest, const std::string& signatureHex)
{
    const auto signature = fromHex (signatureHex);
    if (! signature || signature->size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached (signature->data(), digest.data(), digest.size(), key.data()) == 0;
}

UpdatePublicKey loadPublicKey (const std::filesystem::path& file)
{
    const auto bytes = fromHex (readTrimmed (file));
    if (! bytes || bytes->size() != 32)
        throw std::runtime_error ("key file " + file.string() + " does not hold a 32-byte hex public key");
    UpdatePublicKey key {};
    std::copy (bytes->begin(), bytes->end(), key.begin());
    return key;
}

} // namespace hubservice
