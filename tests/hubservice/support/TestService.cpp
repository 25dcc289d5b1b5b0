/*
 * Support for tests against a live HubServer: TestService fills a ServiceConfig for a temporary
 * state folder, opens the Store, binds and starts the server, then offers request, account,
 * product and publishing helpers over it. toReply flattens an httplib result into a Reply, and the
 * free functions give an independent SHA-256, repeatable filler bytes, the token header and an
 * outside check of a signed update.
 */
#include "TestService.h"

#include "publish/Publisher.h"

#include <sodium.h>

#include <csignal>
#include <fstream>

namespace hubservice::test
{

std::string Reply::header (const std::string& name) const
{
    const auto it = headers.find (name);
    return it == headers.end() ? std::string() : it->second;
}

bool Reply::isJsonError() const
{
    // A missing ok counts as true, so only an explicit false with a non-empty error string passes.
    return json.is_object() && json.value ("ok", true) == false && json.contains ("error") && json["error"].is_string()
           && ! json["error"].get<std::string>().empty();
}

Reply toReply (const httplib::Result& result)
{
    Reply reply;
    if (! result)
    {
        reply.failure = httplib::to_string (result.error());
        return reply;
    }
    reply.status = result->status;
    reply.body = result->body;
    reply.headers = result->headers;
    // Parsing without exceptions leaves a discarded value for a non-JSON body, which is_object
    // then rejects.
    reply.json = nlohmann::json::parse (reply.body, nullptr, false);
    return reply;
}

TestService::TestService (const std::function<void (ServiceConfig&)>& adjust)
{
    // Ignored so writing to a socket the peer closed returns an error instead of ending the test
    // process.
    std::signal (SIGPIPE, SIG_IGN);
    config.host = "127.0.0.1";
    // Port 0 lets bind choose a free port, which port() reads back from the server.
    config.port = 0;
    config.state = StateLayout { folder.path() / "state" };
    config.decoyLevel = PwhashLevel::minimum;
    config.logRequests = false;
    config.threads = 8;
    // adjust runs after the defaults, so it may override any of them, and before the state, store
    // or server exist.
    if (adjust)
        adjust (config);

    config.state.create();
    storage = std::make_unique<Store> (config.state.database());
    server = std::make_unique<HubServer> (config, *storage);
    server->bind();
    server->start();
}

TestService::~TestService()
{
    server->stop();
}

std::string TestService::url (const std::string& path) const
{
    return server->publicUrl() + path;
}

std::unique_ptr<httplib::Client> TestService::client() const
{
    auto c = std::make_unique<httplib::Client> ("127.0.0.1", port());
    c->set_connection_timeout (5);
    c->set_read_timeout (10);
    return c;
}

Reply TestService::get (const std::string& path, const httplib::Headers& headers) const
{
    return toReply (client()->Get (path, headers));
}

Reply TestService::post (const std::string& path, const std::string& body, const httplib::Headers& headers) const
{
    return toReply (client()->Post (path, headers, body, "application/json"));
}

void TestService::addAccount (const std::string& account, const std::string& password)
{
    // ASSERT_TRUE here ends only this helper on failure; the calling test keeps running.
    ASSERT_TRUE (storage->addAccount (account, hashPassword (password, PwhashLevel::minimum)));
}

std::string TestService::login (const std::string& account, const std::string& password) const
{
    const auto reply = post ("/api/hub/login", nlohmann::json { { "account", account }, { "password", password } }.dump());
    EXPECT_EQ (reply.status, 200) << reply.body;
    return reply.json.is_object() ? reply.json.value ("token", "") : "";
}

void TestService::addProduct (const std::string& id, ProductKind kind, const std::string& name, bool free)
{
    storage->upsertProduct ({ id, kind, name, name + " 的说明", free, "" });
}

PackageRecord TestService::publish (const std::string& productId, const std::string& platform, const std::string& version,
                                    const std::string& content, const std::string& extension)
{
    const auto file = folder.path() / ("upload-" + std::to_string (++fileCounter) + extension);
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // publishPackage reads the file.
    std::ofstream (file, std::ios::binary) << content;
    return publishPackage (*storage, config.state, { productId, platform, version, file, false });
}

std::string independentSha256 (const std::string& bytes)
{
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256 (digest, reinterpret_cast<const unsigned char*> (bytes.data()), bytes.size());
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex (hex, sizeof (hex), digest, sizeof (digest));
    return hex;
}

std::string distinctBytes (std::size_t size, unsigned seed)
{
    std::string bytes (size, '\0');
    // Each byte is the low 8 bits of a xorshift step on 32-bit state derived from seed, so equal
    // size and seed give equal bytes.
    std::uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes)
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char> (x & 0xFF);
    }
    return bytes;
}

bool hubAcceptsUpdate (const std::string& package, const std::string& platform, const std::string& version,
                       const std::string& signature, const std::filesystem::path& publicKeyFile)
{
    const std::string prefix = "release-v1:";
    if (signature.rfind (prefix, 0) != 0)
        return false;
    const auto signatureHex = signature.substr (prefix.size());

    std::string keyHex;
    std::ifstream (publicKeyFile) >> keyHex;
    unsigned char key[crypto_sign_PUBLICKEYBYTES], bytes[crypto_sign_BYTES];
    std::size_t keyLength = 0, signatureLength = 0;
    // The key file must hold hex for exactly 32 bytes and the text after release-v1: hex for
    // exactly 64; anything else is refused before any verification.
    if (sodium_hex2bin (key, sizeof (key), keyHex.data(), keyHex.size(), nullptr, &keyLength, nullptr) != 0 || keyLength != sizeof (key)
        || sodium_hex2bin (bytes, sizeof (bytes), signatureHex.data(), signatureHex.size(), nullptr, &signatureLength, nullptr) != 0
        || signatureLength != sizeof (bytes))
        return false;

    // Changing the package's bytes changes its SHA-256 and size lines, so the signature no longer
    // verifies.
    const auto message = "orvik-hub-update\nproduct=OrvikPluginHub\nplatform=" + platform + "\nversion=" + version
                       + "\nsha256=" + independentSha256 (package) + "\nsize=" + std::to_string (package.size()) + "\n";
    return crypto_sign_verify_detached (bytes, reinterpret_cast<const unsigned char*> (message.data()), message.size(), key) == 0;
}

httplib::Headers tokenHeader (const std::string& token)
{
    return { { "X-Hub-Token", token } };
}

} // namespace hubservice::test
