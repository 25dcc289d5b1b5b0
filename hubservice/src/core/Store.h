#pragma once

#include "core/Database.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hubservice
{

struct AccountRecord
{
    std::int64_t id = 0;
    std::string account;
    std::string passwordHash;
};

enum class ProductKind { plugin, software };

struct ProductRecord
{
    std::string id;
    ProductKind kind = ProductKind::plugin;
    std::string name;
    std::string desc;
    bool free = true;
    std::string version; // latest version published on any platform
};

struct PackageRecord
{
    std::string productId;
    std::string platform;
    std::string version;
    std::string file; // name inside the packages folder
    std::string sha256;
    std::int64_t size = 0;
};

struct CatalogEntry
{
    ProductRecord product;
    std::optional<PackageRecord> package; // this platform's package, if any
};

struct NewsRecord
{
    std::int64_t id = 0;
    std::string type;
    std::string title;
    std::string body;
    std::string action;
    std::string ts;
};

struct UpdateRecord
{
    std::string version;
    std::string platform;
    std::string file; // name inside the update folder
    std::string sha256;
    std::int64_t size = 0;
    std::string signature; // as UpdateSecretKey::signRelease writes it
};

/**
    Everything the service keeps, in one SQLite file. Callers validate values
    first; the store only binds them. All members are thread-safe: one
    connection, one mutex, and every call is short.
*/
class Store
{
public:
    explicit Store (const std::filesystem::path& databaseFile);

    /** Returns false when the account already exists. */
    bool addAccount (const std::string& account, const std::string& passwordHash);
    std::optional<AccountRecord> findAccount (const std::string& account);

    void addToken (const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresAt);
    std::optional<std::int64_t> accountForToken (const std::string& tokenHash, std::int64_t now);
    void purgeExpiredTokens (std::int64_t now);

    /** Inserts or updates name, description, kind and price; keeps the version and list position. */
    void upsertProduct (const ProductRecord& product);
    std::optional<ProductRecord> findProduct (const std::string& id);
    std::vector<CatalogEntry> catalog (const std::string& platform);

    /**
        Stores the package and the product's latest version; returns the file it replaced,
        if another. beforeCommit runs inside the transaction, after the writes succeeded:
        when it throws, nothing is stored.
    */
    std::optional<std::string> replacePackage (const PackageRecord& package, const std::function<void()>& beforeCommit = {});
    std::optional<PackageRecord> packageByFile (const std::string& file);

    /** Returns false when the product does not exist. */
    bool recordInstall (std::int64_t accountId, const std::string& platform, const std::string& productId,
                        const std::string& version);
    std::vector<std::pair<std::string, std::string>> installs (std::int64_t accountId, const std::string& platform);

    std::int64_t addNews (const NewsRecord& item);
    /** Newest first. */
    std::vector<NewsRecord> news (int limit);

    /**
        Adds one release of the hub; its packages replace those of an earlier release of
        the same version, whose files (when others) are returned. beforeCommit as for
        replacePackage.
    */
    std::vector<std::string> addUpdate (const std::vector<UpdateRecord>& packages, const std::function<void()>& beforeCommit = {});
    std::optional<std::string> latestUpdateVersion();
    std::vector<UpdateRecord> updatePackages (const std::string& version);
    std::optional<UpdateRecord> updateByFile (const std::string& file);

private:
    void createSchema();

    std::mutex lock;
    Database db;
};

} // namespace hubservice
