#pragma once

#include "TempDir.h"

#include "core/Store.h"
#include "http/HubServer.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace hubservice::test
{

struct Reply
{
    int status = 0; // 0: no connection
    std::string failure; // why there was no reply
    std::string body;
    nlohmann::json json; // discarded when the body is not JSON
    httplib::Headers headers;

    std::string header (const std::string& name) const;
    bool isJsonError() const; // an object with "ok": false and a non-empty "error" text
};

/**
    A real server on a free loopback port with a fresh state folder. Accounts
    use the cheapest Argon2id cost so tests stay quick.
*/
class TestService
{
public:
    explicit TestService (const std::function<void (ServiceConfig&)>& adjust = {});
    ~TestService();

    Store& store() { return *storage; }
    const StateLayout& state() const { return config.state; }
    const TempDir& temp() const { return folder; }
    int port() const { return server->port(); }
    std::string url (const std::string& path) const;

    std::unique_ptr<httplib::Client> client() const;
    Reply get (const std::string& path, const httplib::Headers& headers = {}) const;
    Reply post (const std::string& path, const std::string& body, const httplib::Headers& headers = {}) const;

    void addAccount (const std::string& account, const std::string& password);
    /** Signs in through the API; fails the test when that does not work. */
    std::string login (const std::string& account, const std::string& password) const;

    void addProduct (const std::string& id, ProductKind kind, const std::string& name, bool free = true);
    /** Publishes content as the product's package for platform; the file name ends in extension. */
    PackageRecord publish (const std::string& productId, const std::string& platform, const std::string& version,
                           const std::string& content, const std::string& extension = ".zip");

private:
    TempDir folder;
    ServiceConfig config;
    std::unique_ptr<Store> storage;
    std::unique_ptr<HubServer> server;
    int fileCounter = 0;
};

Reply toReply (const httplib::Result& result);

/** SHA-256 as lowercase hex, computed with libsodium directly rather than the service's helper. */
std::string independentSha256 (const std::string& bytes);

/** Bytes that do not repeat, so a wrong offset cannot go unnoticed. */
std::string distinctBytes (std::size_t size, unsigned seed = 1);

httplib::Headers tokenHeader (const std::string& token);

/** What the hub does with an update, written out independently: the signed release text built
    from the downloaded bytes' SHA-256 and size, then an Ed25519 check of the signature after its prefix.
*/
bool hubAcceptsUpdate (const std::string& package, const std::string& platform, const std::string& version,
                       const std::string& signature, const std::filesystem::path& publicKeyFile);

} // namespace hubservice::test
