#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace hubservice
{

struct DatabaseError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

/** One SQLite connection. Not thread-safe by itself: Store serialises access. */
class Database
{
public:
    explicit Database (const std::filesystem::path& file);
    ~Database();
    Database (const Database&) = delete;
    Database& operator= (const Database&) = delete;

    void exec (const char* sql);
    sqlite3* handle() const { return db; }
    std::int64_t lastInsertId() const;
    int changes() const;

private:
    sqlite3* db = nullptr;
};

/** A prepared statement; values only ever reach SQL through bind(). Throws DatabaseError. */
class Statement
{
public:
    Statement (Database& database, const char* sql);
    ~Statement();
    Statement (const Statement&) = delete;
    Statement& operator= (const Statement&) = delete;

    Statement& bind (int index, std::string_view text);
    Statement& bind (int index, std::int64_t value);

    /** True while a row is available; false once the statement is done. */
    bool step();
    void run(); // steps a statement that returns no rows

    std::string text (int column) const;
    std::int64_t integer (int column) const;

private:
    sqlite3* db;
    sqlite3_stmt* stmt = nullptr;
};

/** BEGIN IMMEDIATE ... COMMIT; rolls back when left without commit(). */
class Transaction
{
public:
    explicit Transaction (Database& database);
    ~Transaction();
    void commit();

private:
    Database& db;
    bool done = false;
};

} // namespace hubservice
