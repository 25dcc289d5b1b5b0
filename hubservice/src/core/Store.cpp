/*
 * Keeps accounts, login tokens, products and their per-platform packages, installs, news and hub
 * releases in one SQLite file. Every method takes the mutex, prepares its statement, binds the
 * caller's values and reads the rows into plain records. replacePackage and addUpdate also open a
 * transaction and run a caller hook before committing, so a failing hook undoes their writes.
 */
#include "core/Store.h"

#include <ctime>

namespace hubservice
{

namespace
{
// Seconds since the epoch, used for the created, published and updated columns.
std::int64_t unixNow()
{
    return static_cast<std::int64_t> (std::time (nullptr));
}

// Produces the exact strings the CHECK constraint on products.kind allows.
const char* kindText (ProductKind kind)
{
    return kind == ProductKind::plugin ? "plugin" : "software";
}

// Reads six consecutive columns starting at first, in the order id, kind, name, description, free,
// version, so the SELECT must list them in that order.
ProductRecord readProduct (const Statement& s, int first)
{
    ProductRecord p;
    p.id = s.text (first);
    // Any kind other than the exact text plugin is read as software.
    p.kind = s.text (first + 1) == "plugin" ? ProductKind::plugin : ProductKind::software;
    p.name = s.text (first + 2);
    p.desc = s.text (first + 3);
    p.free = s.integer (first + 4) != 0;
    p.version = s.text (first + 5);
    return p;
}

// Column order must match the SELECT lists in updatePackages and updateByFile.
UpdateRecord readUpdate (const Statement& s)
{
    return { s.text (0), s.text (1), s.text (2), s.text (3), s.integer (4), s.text (5) };
}
} // namespace

Store::Store (const std::filesystem::path& databaseFile)
    : db (databaseFile)
{
    // Runs on every start; each statement uses IF NOT EXISTS, so an existing file keeps its tables
    // and rows.
    createSchema();
}

void Store::createSchema()
{
    std::lock_guard guard (lock);
    // Packages allow one row per product and platform, and the UNIQUE file columns stop two rows
    // from naming the same file; hub_updates relies on UNIQUE (version, platform) for its INSERT
    // OR REPLACE.
    db.exec (R"sql(
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    account TEXT NOT NULL UNIQUE,
    password_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS tokens (
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    expires_at INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS tokens_by_expiry ON tokens (expires_at);
CREATE TABLE IF NOT EXISTS products (
    id TEXT PRIMARY KEY,
    kind TEXT NOT NULL CHECK (kind IN ('plugin', 'software')),
    name TEXT NOT NULL,
    description TEXT NOT NULL,
    free INTEGER NOT NULL,
    version TEXT NOT NULL DEFAULT '',
    position INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS packages (
    product_id TEXT NOT NULL REFERENCES products(id),
    platform TEXT NOT NULL,
    version TEXT NOT NULL,
    file TEXT NOT NULL UNIQUE,
    sha256 TEXT NOT NULL,
    size INTEGER NOT NULL,
    published_at INTEGER NOT NULL,
    PRIMARY KEY (product_id, platform));
CREATE TABLE IF NOT EXISTS installs (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    platform TEXT NOT NULL,
    product_id TEXT NOT NULL REFERENCES products(id),
    version TEXT NOT NULL,
    updated_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, platform, product_id));
CREATE TABLE IF NOT EXISTS news (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    type TEXT NOT NULL,
    title TEXT NOT NULL,
    body TEXT NOT NULL,
    action TEXT NOT NULL,
    ts TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS hub_updates (
    seq INTEGER PRIMARY KEY AUTOINCREMENT,
    version TEXT NOT NULL,
    platform TEXT NOT NULL,
    file TEXT NOT NULL UNIQUE,
    sha256 TEXT NOT NULL,
    size INTEGER NOT NULL,
    signature TEXT NOT NULL,
    UNIQUE (version, platform));
)sql");
}

bool Store::addAccount (const std::string& account, const std::string& passwordHash)
{
    std::lock_guard guard (lock);
    Statement s (db, "INSERT INTO accounts (account, password_hash, created_at) VALUES (?, ?, ?) "
                     "ON CONFLICT (account) DO NOTHING");
    s.bind (1, account).bind (2, passwordHash).bind (3, unixNow()).run();
    // With DO NOTHING a duplicate name changes no rows, so the count tells a new account from an
    // existing one.
    return db.changes() == 1;
}

std::optional<AccountRecord> Store::findAccount (const std::string& account)
{
    std::lock_guard guard (lock);
    Statement s (db, "SELECT id, account, password_hash FROM accounts WHERE account = ?");
    s.bind (1, account);
    if (! s.step())
        return std::nullopt;
    return AccountRecord { s.integer (0), s.text (1), s.text (2) };
}

void Store::addToken (const std::string& tokenHash, std::int64_t accountId, std::int64_t expiresAt)
{
    std::lock_guard guard (lock);
    Statement s (db, "INSERT INTO tokens (token_hash, account_id, expires_at) VALUES (?, ?, ?)");
    s.bind (1, tokenHash).bind (2, accountId).bind (3, expiresAt).run();
}

std::optional<std::int64_t> Store::accountForToken (const std::string& tokenHash, std::int64_t now)
{
    std::lock_guard guard (lock);
    // Only a token whose expiry is still ahead of now is accepted; at expires_at equal to now it
    // is already refused.
    Statement s (db, "SELECT account_id FROM tokens WHERE token_hash = ? AND expires_at > ?");
    s.bind (1, tokenHash).bind (2, now);
    if (! s.step())
        return std::nullopt;
    return s.integer (0);
}

void Store::purgeExpiredTokens (std::int64_t now)
{
    std::lock_guard guard (lock);
    // Uses <=, the exact complement of accountForToken's test, so every purged token had already
    // stopped working.
    Statement s (db, "DELETE FROM tokens WHERE expires_at <= ?");
    s.bind (1, now).run();
}

void Store::upsertProduct (const ProductRecord& p)
{
    std::lock_guard guard (lock);
    // A new product gets an empty version and the position after the current highest, the first
    // getting 1; on conflict only the four descriptive fields change, keeping version and
    // position.
    Statement s (db, "INSERT INTO products (id, kind, name, description, free, version, position) "
                     "VALUES (?, ?, ?, ?, ?, '', (SELECT COALESCE(MAX(position), 0) + 1 FROM products)) "
                     "ON CONFLICT (id) DO UPDATE SET kind = excluded.kind, name = excluded.name, "
                     "description = excluded.description, free = excluded.free");
    s.bind (1, p.id).bind (2, kindText (p.kind)).bind (3, p.name).bind (4, p.desc).bind (5, std::int64_t { p.free ? 1 : 0 }).run();
}

std::optional<ProductRecord> Store::findProduct (const std::string& id)
{
    std::lock_guard guard (lock);
    Statement s (db, "SELECT id, kind, name, description, free, version FROM products WHERE id = ?");
    s.bind (1, id);
    if (! s.step())
        return std::nullopt;
    return readProduct (s, 0);
}

std::vector<CatalogEntry> Store::catalog (const std::string& platform)
{
    std::lock_guard guard (lock);
    // The platform sits in the join condition, not in WHERE, so products with no package for this
    // platform still appear, in position order.
    Statement s (db, "SELECT p.id, p.kind, p.name, p.description, p.free, p.version, "
                     "k.version, k.file, k.sha256, k.size "
                     "FROM products p LEFT JOIN packages k ON k.product_id = p.id AND k.platform = ? "
                     "ORDER BY p.position");
    s.bind (1, platform);
    std::vector<CatalogEntry> entries;
    while (s.step())
    {
        CatalogEntry entry { readProduct (s, 0), std::nullopt };
        // An empty file column is taken to mean no package row was joined for this platform.
        if (! s.text (7).empty())
            entry.package = PackageRecord { entry.product.id, platform, s.text (6), s.text (7), s.text (8), s.integer (9) };
        entries.push_back (std::move (entry));
    }
    return entries;
}

std::optional<std::string> Store::replacePackage (const PackageRecord& package, const std::function<void()>& beforeCommit)
{
    std::lock_guard guard (lock);
    // The mutex is taken before BEGIN IMMEDIATE, so no other call on this connection can run
    // inside the transaction.
    Transaction transaction (db);

    std::optional<std::string> previous;
    {
        Statement s (db, "SELECT file FROM packages WHERE product_id = ? AND platform = ?");
        s.bind (1, package.productId).bind (2, package.platform);
        // Only a different file is reported: republishing under the same name returns nothing, so
        // the caller keeps that file.
        if (s.step() && s.text (0) != package.file)
            previous = s.text (0);
    }
    Statement upsert (db, "INSERT INTO packages (product_id, platform, version, file, sha256, size, published_at) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?) ON CONFLICT (product_id, platform) DO UPDATE SET "
                          "version = excluded.version, file = excluded.file, sha256 = excluded.sha256, "
                          "size = excluded.size, published_at = excluded.published_at");
    upsert.bind (1, package.productId).bind (2, package.platform).bind (3, package.version).bind (4, package.file);
    upsert.bind (5, package.sha256).bind (6, package.size).bind (7, unixNow()).run();

    // The product's version becomes whatever was published last, on whichever platform.
    Statement version (db, "UPDATE products SET version = ? WHERE id = ?");
    version.bind (1, package.version).bind (2, package.productId).run();

    // Throwing here leaves the Transaction uncommitted; its destructor then rolls back the package
    // row and the version change.
    if (beforeCommit)
        beforeCommit();
    transaction.commit();
    // Returned only after commit, so the caller removes an old file only once the new row is
    // stored.
    return previous;
}

std::optional<PackageRecord> Store::packageByFile (const std::string& file)
{
    std::lock_guard guard (lock);
    Statement s (db, "SELECT product_id, platform, version, file, sha256, size FROM packages WHERE file = ?");
    s.bind (1, file);
    if (! s.step())
        return std::nullopt;
    return PackageRecord { s.text (0), s.text (1), s.text (2), s.text (3), s.text (4), s.integer (5) };
}

bool Store::recordInstall (std::int64_t accountId, const std::string& platform, const std::string& productId,
                           const std::string& version)
{
    std::lock_guard guard (lock);
    // The SELECT from products yields no row for an unknown id, so nothing is inserted and changes
    // stays 0; both a new row and an update of an existing one count as one change.
    Statement s (db, "INSERT INTO installs (account_id, platform, product_id, version, updated_at) "
                     "SELECT ?, ?, id, ?, ? FROM products WHERE id = ? "
                     "ON CONFLICT (account_id, platform, product_id) DO UPDATE SET "
                     "version = excluded.version, updated_at = excluded.updated_at");
    s.bind (1, accountId).bind (2, platform).bind (3, version).bind (4, unixNow()).bind (5, productId).run();
    return db.changes() == 1;
}

std::vector<std::pair<std::string, std::string>> Store::installs (std::int64_t accountId, const std::string& platform)
{
    std::lock_guard guard (lock);
    Statement s (db, "SELECT product_id, version FROM installs WHERE account_id = ? AND platform = ? ORDER BY product_id");
    s.bind (1, accountId).bind (2, platform);
    std::vector<std::pair<std::string, std::string>> result;
    while (s.step())
        result.emplace_back (s.text (0), s.text (1));
    return result;
}

std::int64_t Store::addNews (const NewsRecord& item)
{
    std::lock_guard guard (lock);
    Statement s (db, "INSERT INTO news (type, title, body, action, ts) VALUES (?, ?, ?, ?, ?)");
    s.bind (1, item.type).bind (2, item.title).bind (3, item.body).bind (4, item.action).bind (5, item.ts).run();
    return db.lastInsertId();
}

std::vector<NewsRecord> Store::news (int limit)
{
    std::lock_guard guard (lock);
    // ts is compared as text; id DESC orders items with equal ts newest insert first.
    Statement s (db, "SELECT id, type, title, body, action, ts FROM news ORDER BY ts DESC, id DESC LIMIT ?");
    s.bind (1, std::int64_t { limit });
    std::vector<NewsRecord> items;
    while (s.step())
        items.push_back ({ s.integer (0), s.text (1), s.text (2), s.text (3), s.text (4), s.text (5) });
    return items;
}

std::vector<std::string> Store::addUpdate (const std::vector<UpdateRecord>& packages, const std::function<void()>& beforeCommit)
{
    std::lock_guard guard (lock);
    Transaction transaction (db);
    std::vector<std::string> replaced;
    for (const auto& u : packages)
    {
        // Looked up before the REPLACE, which would otherwise delete the row that names the old
        // file.
        Statement previous (db, "SELECT file FROM hub_updates WHERE version = ? AND platform = ?");
        previous.bind (1, u.version).bind (2, u.platform);
        // A re-upload under the same file name is not reported, so that file is kept.
        if (previous.step() && previous.text (0) != u.file)
            replaced.push_back (previous.text (0));

        // REPLACE gives the row a new seq, so this release becomes the latest.
        Statement s (db, "INSERT OR REPLACE INTO hub_updates (version, platform, file, sha256, size, signature) "
                         "VALUES (?, ?, ?, ?, ?, ?)");
        // Unlike replacePackage, a row whose file matches but whose version or platform differs is
        // also removed by the REPLACE, without being reported.
        s.bind (1, u.version).bind (2, u.platform).bind (3, u.file).bind (4, u.sha256).bind (5, u.size).bind (6, u.signature).run();
    }
    // Runs after all rows are written; throwing rolls back every package of this release.
    if (beforeCommit)
        beforeCommit();
    transaction.commit();
    return replaced;
}

std::optional<std::string> Store::latestUpdateVersion()
{
    std::lock_guard guard (lock);
    // Picks the most recently added release by seq, not the highest version number.
    Statement s (db, "SELECT version FROM hub_updates ORDER BY seq DESC LIMIT 1");
    if (! s.step())
        return std::nullopt;
    return s.text (0);
}

// Empty when the version is unknown; packages come back sorted by platform.
std::vector<UpdateRecord> Store::updatePackages (const std::string& version)
{
    std::lock_guard guard (lock);
    Statement s (db, "SELECT version, platform, file, sha256, size, signature FROM hub_updates WHERE version = ? ORDER BY platform");
    s.bind (1, version);
    std::vector<UpdateRecord> result;
    while (s.step())
        result.push_back (readUpdate (s));
    return result;
}

// Looks a file name up among release packages, returning its version, platform, hash, size and
// signature.
std::optional<UpdateRecord> Store::updateByFile (const std::string& file)
{
    std::lock_guard guard (lock);
    Statement s (db, "SELECT version, platform, file, sha256, size, signature FROM hub_updates WHERE file = ?");
    s.bind (1, file);
    if (! s.step())
        return std::nullopt;
    return readUpdate (s);
}

} // namespace hubservice
