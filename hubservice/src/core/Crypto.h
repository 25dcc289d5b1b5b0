#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hubservice
{

/** Must run once before any other function here; safe to call repeatedly and from several threads. */
void initCrypto();

/** Cost of new Argon2id password hashes. Verification always uses the cost stored in the hash. */
enum class PwhashLevel
{
    interactive, // libsodium's INTERACTIVE limits: what the demo and a real set-up use
    minimum      // libsodium's MIN limits: only for tests that create many accounts
};

std::optional<PwhashLevel> parsePwhashLevel (std::string_view text);

/** Argon2id hash in libsodium's self-describing string form. Throws std::runtime_error when out of memory. */
std::string hashPassword (std::string_view password, PwhashLevel level);
bool verifyPassword (const std::string& storedHash, std::string_view password);

/** 32 random bytes as 64 lowercase hex digits: what a client sends back in X-Hub-Token. */
std::string randomToken();

std::string toHex (const unsigned char* data, std::size_t size);
std::optional<std::vector<unsigned char>> fromHex (std::string_view hex);

using Sha256Digest = std::array<unsigned char, 32>;

/** Incremental SHA-256, fed in pieces so packages never sit in memory whole. */
class Sha256
{
public:
    Sha256();
    void update (const void* data, std::size_t size);
    Sha256Digest finish();

private:
    alignas (64) unsigned char state[128];
};

std::string sha256Hex (std::string_view data);

struct FileDigest
{
    Sha256Digest sha256 {};
    std::uint64_t size = 0;
};

/** Throws std::runtime_error when the file cannot be read. */
FileDigest digestFile (const std::filesystem::path& file);

} // namespace hubservice
