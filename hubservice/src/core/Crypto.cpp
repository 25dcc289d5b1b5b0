/*
 * Wraps libsodium for the service: Argon2id password hashing and checking, random tokens, hex
 * conversion, and SHA-256 over strings and files. initCrypto must succeed before anything else
 * here is used. Sha256 keeps libsodium's hashing state in a fixed buffer inside the object, so the
 * header needs no sodium.h. sha256Hex and digestFile both feed that class.
 */
#include "core/Crypto.h"

#include <sodium.h>

#include <fstream>
#include <stdexcept>

namespace hubservice
{

// Sha256::state is 128 bytes. This check stops the build if libsodium's state is larger, instead
// of letting it overrun the buffer.
static_assert (sizeof (crypto_hash_sha256_state) <= 128, "Sha256 state buffer too small");

void initCrypto()
{
    // sodium_init returns 1 when it has already run, which is not negative, so repeated calls
    // pass.
    if (sodium_init() < 0)
        throw std::runtime_error ("libsodium failed to initialise");
}

std::optional<PwhashLevel> parsePwhashLevel (std::string_view text)
{
    if (text == "interactive")
        return PwhashLevel::interactive;
    if (text == "min" || text == "minimum")
        return PwhashLevel::minimum;
    return std::nullopt;
}

std::string hashPassword (std::string_view password, PwhashLevel level)
{
    // Both limits come from the same level. libsodium writes them into the hash string, so
    // verification later needs no level.
    const auto ops = level == PwhashLevel::interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE : crypto_pwhash_OPSLIMIT_MIN;
    const auto mem = level == PwhashLevel::interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE : crypto_pwhash_MEMLIMIT_MIN;

    // crypto_pwhash_STRBYTES includes room for the terminating NUL, so the buffer can be returned
    // as a C string.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg (out, password.data(), password.size(), ops, mem, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error ("password hashing ran out of memory");
    return out;
}

bool verifyPassword (const std::string& storedHash, std::string_view password)
{
    return crypto_pwhash_str_verify (storedHash.c_str(), password.data(), password.size()) == 0;
}

std::string randomToken()
{
    // 32 bytes become 64 hex digits. The raw bytes are wiped after encoding, so only the hex form
    // leaves the function.
    unsigned char bytes[32];
    randombytes_buf (bytes, sizeof (bytes));
    auto text = toHex (bytes, sizeof (bytes));
    sodium_memzero (bytes, sizeof (bytes));
    return text;
}

std::string toHex (const unsigned char* data, std::size_t size)
{
    // sodium_bin2hex writes a terminating NUL, so one extra byte is reserved and then popped. For
    // example, 3 bytes need 7 chars and leave 6.
    std::string out (size * 2 + 1, '\0');
    sodium_bin2hex (out.data(), out.size(), data, size);
    out.pop_back();
    return out;
}

std::optional<std::vector<unsigned char>> fromHex (std::string_view hex)
{
    // An odd length is refused up front. After that every character must be a hex digit: no ignore
    // set is given and end must reach the end of the text, so "0g" or "ab " fails.
    if (hex.size() % 2 != 0)
        return std::nullopt;

    std::vector<unsigned char> out (hex.size() / 2);
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_hex2bin (out.data(), out.size(), hex.data(), hex.size(), nullptr, &written, &end) != 0
        || written != out.size() || end != hex.data() + hex.size())
        return std::nullopt;
    return out;
}

Sha256::Sha256()
{
    crypto_hash_sha256_init (reinterpret_cast<crypto_hash_sha256_state*> (state));
}

void Sha256::update (const void* data, std::size_t size)
{
    crypto_hash_sha256_update (reinterpret_cast<crypto_hash_sha256_state*> (state),
                               static_cast<const unsigned char*> (data), size);
}

Sha256Digest Sha256::finish()
{
    Sha256Digest digest {};
    crypto_hash_sha256_final (reinterpret_cast<crypto_hash_sha256_state*> (state), digest.data());
    return digest;
}

std::string sha256Hex (std::string_view data)
{
    Sha256 hash;
    hash.update (data.data(), data.size());
    const auto digest = hash.finish();
    return toHex (digest.data(), digest.size());
}

FileDigest digestFile (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    if (! in)
        throw std::runtime_error ("cannot read " + file.string());

    Sha256 hash;
    FileDigest result;
    std::vector<char> buffer (1 << 16);
    // Reads 64 KiB at a time. The final short read is still hashed and counted, because gcount
    // reports what was read before end of file set failbit and ended the loop.
    while (in)
    {
        in.read (buffer.data(), static_cast<std::streamsize> (buffer.size()));
        const auto got = static_cast<std::size_t> (in.gcount());
        hash.update (buffer.data(), got);
        result.size += got;
    }
    // bad() separates a real read error from the normal end of file that stops the loop.
    if (in.bad())
        throw std::runtime_error ("read error in " + file.string());
    result.sha256 = hash.finish();
    return result;
}

} // namespace hubservice
