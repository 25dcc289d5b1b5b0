/*
 * Thin RAII wrappers over SQLite. Database owns one connection, Statement owns one prepared
 * statement on it, and Transaction holds one write transaction. Every failure becomes a
 * DatabaseError carrying SQLite's message. A Statement or Transaction must not outlive the
 * Database it was built from, because it keeps that connection's handle or a reference to it.
 */
#include "core/Database.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hubservice
{

namespace
{
[[noreturn]] void fail (sqlite3* db, const std::string& what)
{
    throw DatabaseError (what + ": " + (db != nullptr ? sqlite3_errmsg (db) : "no connection"));
}
/**
    The database holds password and token hashes: it is the owner's alone. SQLite
    gives its -wal and -shm files the mode of the database file, so making that
    file first, 0600, covers all three; files left by an older run are narrowed too.
*/
void makePrivate (const std::filesystem::path& file)
{
    // O_NOFOLLOW refuses a symlink at the database path, so the mode change applies to the file
    // itself. O_CREAT with 0600 makes a new file private from the moment it exists.
    const int fd = ::open (file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        throw DatabaseError ("cannot open " + file.string());
    // fchmod also narrows an existing file whose mode was wider, which the creation mode alone
    // would not do.
    const bool narrowed = ::fchmod (fd, S_IRUSR | S_IWUSR) == 0;
    ::close (fd);
    if (! narrowed)
        throw DatabaseError ("cannot make " + file.string() + " private");
    // Results are ignored here, because these files may not exist yet.
    for (const char* suffix : { "-wal", "-shm" })
        ::chmod ((file.string() + suffix).c_str(), S_IRUSR | S_IWUSR);
}
} // namespace

Database::Database (const std::filesystem::path& file)
{
    makePrivate (file);
    // FULLMUTEX puts SQLite in serialized mode, so this one connection may be used from several
    // threads.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    if (sqlite3_open_v2 (file.c_str(), &db, flags, nullptr) != SQLITE_OK)
    {
        // sqlite3_open_v2 can fail yet still return a handle, which must be closed. sqlite3_close
        // on null does nothing.
        const std::string message = db != nullptr ? sqlite3_errmsg (db) : "out of memory";
        sqlite3_close (db);
        db = nullptr;
        throw DatabaseError ("cannot open " + file.string() + ": " + message);
    }
    // The admin commands write from another process while the server runs.
    sqlite3_busy_timeout (db, 5000);
    // foreign_keys is a setting of each connection, so it has to be set on every open. In WAL
    // mode, readers keep going while another process writes.
    exec ("PRAGMA journal_mode=WAL");
    exec ("PRAGMA foreign_keys=ON");
    exec ("PRAGMA synchronous=NORMAL");
}

Database::~Database()
{
    sqlite3_close (db);
}

void Database::exec (const char* sql)
{
    char* error = nullptr;
    if (sqlite3_exec (db, sql, nullptr, nullptr, &error) != SQLITE_OK)
    {
        const std::string message = error != nullptr ? error : "unknown error";
        sqlite3_free (error);
        throw DatabaseError (message);
    }
}

std::int64_t Database::lastInsertId() const
{
    return sqlite3_last_insert_rowid (db);
}

int Database::changes() const
{
    return sqlite3_changes (db);
}

Statement::Statement (Database& database, const char* sql)
    : db (database.handle())
{
    if (sqlite3_prepare_v2 (db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        fail (db, "prepare");
}

Statement::~Statement()
{
    sqlite3_finalize (stmt);
}

Statement& Statement::bind (int index, std::string_view text)
{
    if (sqlite3_bind_text (stmt, index, text.data(), static_cast<int> (text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        fail (db, "bind");
    return *this;
}

Statement& Statement::bind (int index, std::int64_t value)
{
    if (sqlite3_bind_int64 (stmt, index, value) != SQLITE_OK)
        fail (db, "bind");
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step (stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // fail always throws, so control never falls off the end. SQLITE_BUSY after the 5-second
    // timeout also ends up here.
    fail (db, "step");
}

void Statement::run()
{
    // Steps the statement to completion and discards any rows.
    while (step())
    {
    }
}

std::string Statement::text (int column) const
{
    // A NULL column gives an empty string, the same as empty text. The byte count is read after
    // the text conversion, so the length matches the converted text.
    const auto* p = sqlite3_column_text (stmt, column);
    return p != nullptr ? std::string (reinterpret_cast<const char*> (p), static_cast<std::size_t> (sqlite3_column_bytes (stmt, column)))
                        : std::string();
}

std::int64_t Statement::integer (int column) const
{
    return sqlite3_column_int64 (stmt, column);
}

Transaction::Transaction (Database& database)
    : db (database)
{
    // IMMEDIATE takes the write lock at BEGIN, so a busy database fails here, after the busy
    // timeout, rather than part-way through the writes.
    db.exec ("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    // Without a commit, the destructor rolls back. Errors are swallowed because a destructor must
    // not throw.
    if (! done)
    {
        try
        {
            db.exec ("ROLLBACK");
        }
        catch (const DatabaseError&)
        {
        }
    }
}

void Transaction::commit()
{
    db.exec ("COMMIT");
    // done is set only after COMMIT succeeds. A failed COMMIT throws and leaves the rollback to
    // the destructor.
    done = true;
}

} // namespace hubservice
