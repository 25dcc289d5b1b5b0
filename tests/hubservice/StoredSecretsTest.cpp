/*
 * Checks where secrets end up. The password is stored only as an argon2id hash and the session
 * token only as its SHA-256 hex digest. Neither appears in any file of the service's state folder
 * or in the request log. The database and its WAL and shared-memory files must be readable and
 * writable by the owner alone.
 */
#include "TestService.h"

#include <fstream>
#include <sstream>

namespace
{
using namespace hubservice;
using namespace hubservice::test;

// Reads the whole file as raw bytes.
std::string readAll (const std::filesystem::path& file)
{
    std::ifstream in (file, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST (StoredSecretsTest, PasswordsAndTokensNeverReachTheDatabaseOrTheLogInTheClear)
{
    const std::string password = "plain-text-password-7731";
    std::string token;
    std::string log;
    {
        TestService service ([] (ServiceConfig& c) { c.logRequests = true; });
        service.addAccount ("alice", password);
        // Capture starts after the account exists, so the log covers a login, a catalog request
        // with the token and a failed login.
        testing::internal::CaptureStderr();
        token = service.login ("alice", password);
        service.get ("/api/hub/catalog?platform=mac", tokenHeader (token));
        service.post ("/api/hub/login", R"({"account":"alice","password":"wrong-guess-9"})");

        const auto stored = service.store().findAccount ("alice")->passwordHash;
        // rfind from position 0 tests that the stored hash starts with the argon2id prefix.
        EXPECT_EQ (stored.rfind ("$argon2id$", 0), 0u) << stored;
        EXPECT_TRUE (verifyPassword (stored, password));

        std::string everything;
        // Only regular files directly under the state root are joined; subfolders are not
        // searched.
        for (const auto& entry : std::filesystem::directory_iterator (service.state().root))
            if (entry.is_regular_file())
                everything += readAll (entry.path());
        ASSERT_FALSE (token.empty());
        EXPECT_EQ (everything.find (password), std::string::npos);
        EXPECT_EQ (everything.find (token), std::string::npos);
        // Finding the digest shows that the search does reach the stored token.
        EXPECT_NE (everything.find (independentSha256 (token)), std::string::npos) << "the token is kept as its hash";
    }
    // Read once the service has stopped: a request's line is written after its reply.
    log = testing::internal::GetCapturedStderr();
    EXPECT_NE (log.find ("POST /api/hub/login"), std::string::npos) << log;
    EXPECT_EQ (log.find (password), std::string::npos);
    EXPECT_EQ (log.find ("wrong-guess-9"), std::string::npos);
    EXPECT_EQ (log.find (token), std::string::npos);
}
TEST (StoredSecretsTest, TheDatabaseAndItsJournalFilesAreTheOwnersAlone)
{
    TestService service;
    service.addAccount ("alice", "pw");
    const auto token = service.login ("alice", "pw");
    ASSERT_FALSE (token.empty());

    const auto database = service.state().database();
    // The login has written to the database, so each of these three files is expected to exist.
    for (const auto& file : { database, std::filesystem::path (database.string() + "-wal"), std::filesystem::path (database.string() + "-shm") })
    {
        ASSERT_TRUE (std::filesystem::exists (file)) << file;
        EXPECT_EQ (std::filesystem::status (file).permissions() & std::filesystem::perms::all,
                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << file;
    }
}
} // namespace
