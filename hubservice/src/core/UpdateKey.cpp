/*
 * Manages the Ed25519 key pair used to sign hub releases, through libsodium. A secret key is
 * generated or loaded from a hex file that must be a regular file owned by the running user and
 * closed to group and others; its bytes are wiped in the destructor, after a move and in every
 * temporary buffer. Signing and verification both build the same text message from a release with
 * releaseMessage, so both ends must agree on that format. Public keys are written and read as
 * plain hex.
 */
#include "core/UpdateKey.h"

#include "core/Validation.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace hubservice
{

// Fixes the sizes the code relies on: a 32-byte public key, a 64-byte secret key and a 64-byte
// signature.
static_assert (crypto_sign_PUBLICKEYBYTES == 32 && crypto_sign_SECRETKEYBYTES == 64 && crypto_sign_BYTES == 64);

namespace
{
// Used only for the public key, which needs none of the checks the secret file gets.
std::string readTrimmed (const std::filesystem::path& file)
{
    std::ifstream in (file);
    if (! in)
        throw std::runtime_error ("cannot read key file " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    auto s = text.str();
    // Trailing newlines, carriage returns and spaces are stripped, so a key saved with a final
    // newline still decodes.
    while (! s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return s;
}

// O_EXCL makes creation fail when the file exists, so an existing key is never overwritten.
void writeNew (const std::filesystem::path& file, const std::string& text, mode_t mode)
{
    const int fd = ::open (file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        throw std::runtime_error ("cannot create " + file.string() + " (it must not exist yet)");
    const auto written = ::write (fd, text.data(), text.size());
    // A short write or a failed fsync is reported only after the descriptor is closed.
    const bool ok = written == static_cast<ssize_t> (text.size()) && ::fsync (fd) == 0;
    ::close (fd);
    if (! ok)
        throw std::runtime_error ("cannot write " + file.string());
}
} // namespace

// Reads the secret key as exactly 128 hex characters, optionally followed by trailing whitespace.
UpdateSecretKey UpdateSecretKey::load (const std::filesystem::path& file)
{
    // Opened once and checked on the open file, so a link or a swapped file cannot slip in between.
    const int fd = ::open (file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error ("cannot read key file " + file.string() + " (a symbolic link is not accepted)");
    // Closes the descriptor on every exit, including each throw below.
    struct Closer
    {
        int fd;
        ~Closer() { ::close (fd); }
    } closer { fd };

    struct stat info {};
    // Checks run on the opened descriptor, so they describe the file that is actually read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
        throw std::runtime_error ("key file " + file.string() + " is not a regular file");
    // Another user's file is refused even when it is readable.
    if (info.st_uid != ::geteuid())
        throw std::runtime_error ("key file " + file.string() + " must belong to the user running this command");
    // Any group or other permission bit, such as mode 640, refuses the key.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        throw std::runtime_error ("key file " + file.string() + " must be readable by its owner only (chmod 600)");

    // Read into memory of our own that is wiped on every path out.
    std::array<char, 256> text {};
    // Zeroes the whole buffer on return or throw, so no hex copy of the secret outlives this call.
    struct Wiper
    {
        std::array<char, 256>& bytes;
        ~Wiper() { sodium_memzero (bytes.data(), bytes.size()); }
    } wiper { text };

    std::size_t length = 0;
    // Reads at most 256 bytes; a longer file fills the buffer and then fails the length check
    // below.
    while (length < text.size())
    {
        const auto got = ::read (fd, text.data() + length, text.size() - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw std::runtime_error ("cannot read key file " + file.string());
        if (got == 0)
            break;
        length += static_cast<std::size_t> (got);
    }
    // For example 128 hex characters plus a newline are 129 bytes, trimmed back to 128.
    while (length > 0 && (text[length - 1] == '\n' || text[length - 1] == '\r' || text[length - 1] == ' '))
        --length;

    UpdateSecretKey key;
    std::size_t decoded = 0;
    const char* end = nullptr;
    // The decoder must produce exactly 64 bytes and consume every character, so stray or non-hex
    // characters are rejected.
    if (length != key.secret.size() * 2
        || sodium_hex2bin (key.secret.data(), key.secret.size(), text.data(), length, nullptr, &decoded, &end) != 0
        || decoded != key.secret.size() || end != text.data() + length)
        throw std::runtime_error ("key file " + file.string() + " does not hold a 64-byte hex secret key");
    return key;
}

// Makes a fresh random pair and keeps only the secret half.
UpdateSecretKey UpdateSecretKey::generate()
{
    UpdateSecretKey key;
    UpdatePublicKey ignored {};
    // The public half is discarded because publicKey() derives it again from the secret.
    crypto_sign_keypair (ignored.data(), key.secret.data());
    return key;
}

UpdateSecretKey::~UpdateSecretKey()
{
    sodium_memzero (secret.data(), secret.size());
}

// Copies the secret and then zeroes the source, so only one object holds it.
UpdateSecretKey::UpdateSecretKey (UpdateSecretKey&& other) noexcept
    : secret (other.secret)
{
    sodium_memzero (other.secret.data(), other.secret.size());
}

// Derives the public key from the secret key, which libsodium's Ed25519 secret key format carries
// inside it.
UpdatePublicKey UpdateSecretKey::publicKey() const
{
    UpdatePublicKey key {};
    crypto_sign_ed25519_sk_to_pk (key.data(), secret.data());
    return key;
}

// Builds the text that is signed, one key=value line per field ending with a newline; an invalid
// platform or version, or a size of zero, throws instead.
std::string releaseMessage (const SignedRelease& release)
{
    if (! isPlatform (release.platform) || ! isVersion (release.version) || release.size == 0)
        throw std::runtime_error ("a release needs a platform, a version and a non-empty package");

    // Any change to this text invalidates every signature made before it.
    return std::string ("orvik-hub-update\n") + "product=" + hubProductName + "\n" + "platform=" + release.platform + "\n"
         + "version=" + release.version + "\n" + "sha256=" + toHex (release.sha256.data(), release.sha256.size()) + "\n"
         + "size=" + std::to_string (release.size) + "\n";
}

// The result is releaseSignaturePrefix followed by 128 hex characters for the 64-byte detached
// signature.
std::string UpdateSecretKey::signRelease (const SignedRelease& release) const
{
    const auto message = releaseMessage (release);
    // A detached signature is kept apart from the message, which is rebuilt from the release when
    // verifying.
    std::array<unsigned char, 64> signature {};
    crypto_sign_detached (signature.data(), nullptr, reinterpret_cast<const unsigned char*> (message.data()), message.size(),
                          secret.data());
    return releaseSignaturePrefix + toHex (signature.data(), signature.size());
}

// Writes the secret file first, owner read and write only, then the public file, readable by all.
void UpdateSecretKey::writeFiles (const std::filesystem::path& publicFile, const std::filesystem::path& secretFile) const
{
    // Refused when either file exists, so half of an existing pair is never replaced.
    if (std::filesystem::exists (publicFile) || std::filesystem::exists (secretFile))
        throw std::runtime_error ("key files already exist; remove them first to make a new pair");

    // Built in place so no unwiped temporary copy of the secret is left behind.
    std::string secretHex (secret.size() * 2 + 1, '\0');
    // The buffer holds 129 bytes: 128 hex digits plus the terminator that sodium_bin2hex writes.
    sodium_bin2hex (secretHex.data(), secretHex.size(), secret.data(), secret.size());
    // Replaces that terminator with the newline the file ends in.
    secretHex.back() = '\n';
    try
    {
        // Wiped on both the failure path and the normal path below.
        writeNew (secretFile, secretHex, S_IRUSR | S_IWUSR);
    }
    catch (...)
    {
        sodium_memzero (secretHex.data(), secretHex.size());
        throw;
    }
    sodium_memzero (secretHex.data(), secretHex.size());

    const auto pub = publicKey();
    // Written after the secret, so a public key file exists only beside a secret file.
    writeNew (publicFile, toHex (pub.data(), pub.size()) + "\n", S_IRUSR | S_IWUSR | S_IRGRP | S_IROTH);
}

// Returns false for a missing prefix, bad hex or a signature that is not 64 bytes; an invalid
// release throws from releaseMessage.
bool verifyReleaseSignature (const UpdatePublicKey& key, const SignedRelease& release, const std::string& signature)
{
    const std::string_view prefix (releaseSignaturePrefix);
    // compare on the first prefix-length characters also fails safely when the signature is
    // shorter than the prefix.
    if (signature.compare (0, prefix.size(), prefix) != 0)
        return false;
    const auto bytes = fromHex (std::string_view (signature).substr (prefix.size()));
    if (! bytes || bytes->size() != crypto_sign_BYTES)
        return false;
    // The message is rebuilt from the release fields, so any changed field, hash or size fails
    // verification.
    const auto message = releaseMessage (release);
    return crypto_sign_verify_detached (bytes->data(), reinterpret_cast<const unsigned char*> (message.data()), message.size(),
                                        key.data()) == 0;
}

// Expects 64 hex characters, i.e. 32 bytes, with trailing whitespace allowed.
UpdatePublicKey loadPublicKey (const std::filesystem::path& file)
{
    const auto bytes = fromHex (readTrimmed (file));
    // Bad hex and a wrong length give the same error.
    if (! bytes || bytes->size() != 32)
        throw std::runtime_error ("key file " + file.string() + " does not hold a 32-byte hex public key");
    UpdatePublicKey key {};
    std::copy (bytes->begin(), bytes->end(), key.begin());
    return key;
}

} // namespace hubservice
