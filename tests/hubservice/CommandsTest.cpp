/*
 * Runs the administration command line in-process through runCommand, using string streams for
 * stdin, stdout and stderr, then opens the state database with Store to check what the commands
 * wrote. The cases show exit code 0 for success, 2 for usage mistakes and 1 for failures while a
 * command runs. The last test instead spawns the server binary, reads its announcement line from a
 * pipe, makes one request and stops it with SIGTERM.
 */
#include "cli/Commands.h"

#include "Shell.h"
#include "TestService.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <sstream>

extern char** environ;

namespace
{
using namespace hubservice;
using namespace hubservice::test;

struct CommandResult
{
    int code;
    std::string out;
    std::string err;
};

class CommandsTest : public ::testing::Test
{
protected:
    // The arguments are taken by value, so replacing each literal "STATE" with the temporary state
    // root leaves the caller's vector untouched. This lets case tables be written before the
    // directory's path is known.
    CommandResult run (std::vector<std::string> args, const std::string& input = "") const
    {
        for (auto& a : args)
            if (a == "STATE")
                a = state().root.string();
        std::istringstream in (input);
        std::ostringstream out, err;
        const int code = runCommand (args, in, out, err);
        return { code, out.str(), err.str() };
    }

    StateLayout state() const { return StateLayout { dir.path() / "state" }; }

    std::filesystem::path writeFile (const std::string& name, const std::string& content) const
    {
        const auto file = dir.path() / name;
        // Binary mode writes the bytes unchanged. The temporary stream closes, and so flushes, at
        // the end of this statement, before the path is returned.
        std::ofstream (file, std::ios::binary) << content;
        return file;
    }

    TempDir dir;
};

TEST_F (CommandsTest, AdministrationFromTheCommandLine)
{
    ASSERT_EQ (run ({ "keygen", "--state", "STATE" }).code, 0);
    EXPECT_TRUE (std::filesystem::exists (state().publicKeyFile()));
    // Masking with perms::all keeps only the permission bits, so the secret key must be readable
    // and writable by its owner and by nobody else.
    EXPECT_EQ (std::filesystem::status (state().secretKeyFile()).permissions() & std::filesystem::perms::all,
               std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    // The password comes from stdin. The later check against "s3cret pass" shows the trailing
    // newline is dropped and the inner space is kept.
    EXPECT_EQ (run ({ "add-account", "--state", "STATE", "--account", "carol", "--pwhash", "min" }, "s3cret pass\n").code, 0);
    const auto again = run ({ "add-account", "--state", "STATE", "--account", "carol", "--pwhash", "min" }, "other\n");
    EXPECT_EQ (again.code, 1);
    EXPECT_NE (again.err.find ("already exists"), std::string::npos);

    EXPECT_EQ (run ({ "add-product", "--state", "STATE", "--id", "warm-drive", "--kind", "plugin", "--name", "Warm Drive",
                      "--desc", "电子管风格的饱和", "--paid" }).code, 0);

    const auto package = distinctBytes (12345, 8);
    const auto published = run ({ "publish", "--state", "STATE", "--product", "warm-drive", "--platform", "linux",
                                  "--version", "0.9.5", "--file", writeFile ("Warm Drive.zip", package).string() });
    ASSERT_EQ (published.code, 0) << published.err;
    EXPECT_NE (published.out.find (independentSha256 (package)), std::string::npos) << published.out;

    EXPECT_EQ (run ({ "add-news", "--state", "STATE", "--type", "update", "--title", "Warm Drive 0.9.5", "--body", "修复",
                      "--action", "product:warm-drive" }).code, 0);
    // A news action naming an unknown product exits with 1, not 2, because the failure comes from
    // looking the product up, not from the arguments' form.
    EXPECT_EQ (run ({ "add-news", "--state", "STATE", "--type", "new", "--title", "x", "--body", "y", "--action", "product:absent" }).code, 1);

    const auto update = run ({ "publish-update", "--state", "STATE", "--version", "0.3.5", "--mac",
                               writeFile ("hub.zip", distinctBytes (4000, 9)).string() });
    EXPECT_EQ (update.code, 0) << update.err;

    Store store (state().database());
    const auto account = store.findAccount ("carol");
    ASSERT_TRUE (account.has_value());
    EXPECT_TRUE (verifyPassword (account->passwordHash, "s3cret pass"));
    const auto catalog = store.catalog ("linux");
    ASSERT_EQ (catalog.size(), 1u);
    EXPECT_FALSE (catalog[0].product.free);
    // The stored name is built from the id, the version, the platform and the first 12 hex digits
    // of the hash, followed by the uploaded file's extension, here ".zip".
    EXPECT_EQ (catalog[0].package->file, "warm-drive_0.9.5_linux_" + independentSha256 (package).substr (0, 12) + ".zip");
    EXPECT_EQ (catalog[0].package->size, 12345);
    ASSERT_EQ (store.news (10).size(), 1u);
    EXPECT_EQ (store.news (10)[0].action, "product:warm-drive");
    EXPECT_EQ (store.latestUpdateVersion().value_or (""), "0.3.5");
}

TEST_F (CommandsTest, MistakesEndWithTheRightExitCode)
{
    const auto package = writeFile ("p.zip", "zip bytes").string();
    const auto readme = writeFile ("readme.txt", "text").string();
    const auto spareKey = (dir.path() / "spare.sec").string();
    // A spare key pair outside the state folder is the source for the symlinked and group-readable
    // key files that the cases below must reject.
    ASSERT_EQ (run ({ "keygen", "--public", (dir.path() / "spare.pub").string(), "--secret", spareKey }).code, 0);
    const auto linkedKey = dir.path() / "linked.sec";
    std::filesystem::create_symlink (spareKey, linkedKey);
    const auto sharedKey = dir.path() / "shared.sec";
    std::filesystem::copy_file (spareKey, sharedKey);
    std::filesystem::permissions (sharedKey, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
    // The listener holds a port for the whole test, so any serve command pointed at that port must
    // fail to bind it.
    const TestService listening; // holds a port, so serving on it must fail
    const auto busyAddress = "127.0.0.1:" + std::to_string (listening.port());

    // Each case is a name, the arguments, the stdin text and the expected exit code.
    std::vector<std::tuple<const char*, std::vector<std::string>, std::string, int>> cases = {
        { "no command", {}, "", 2 },
        { "unknown command", { "frobnicate" }, "", 2 },
        { "missing state", { "add-product", "--id", "x", "--kind", "plugin", "--name", "X", "--desc", "d" }, "", 2 },
        { "unknown option", { "add-account", "--state", "STATE", "--account", "a", "--password", "pw" }, "", 2 },
        { "no password on stdin", { "add-account", "--state", "STATE", "--account", "dave" }, "", 1 },
        { "bad account name", { "add-account", "--state", "STATE", "--account", "da ve" }, "pw\n", 2 },
        { "bad kind", { "add-product", "--state", "STATE", "--id", "x", "--kind", "effect", "--name", "X", "--desc", "d" }, "", 2 },
        { "bad id", { "add-product", "--state", "STATE", "--id", "X Y", "--kind", "plugin", "--name", "X", "--desc", "d" }, "", 2 },
        { "name with newline", { "add-product", "--state", "STATE", "--id", "x", "--kind", "plugin", "--name", "X\nY", "--desc", "d" }, "", 2 },
        { "publish unknown product", { "publish", "--state", "STATE", "--product", "nope", "--platform", "mac", "--version", "1.0", "--file", package }, "", 1 },
        { "bad news type", { "add-news", "--state", "STATE", "--type", "gossip", "--title", "t", "--body", "b", "--action", "promo" }, "", 2 },
        { "bad news action", { "add-news", "--state", "STATE", "--type", "new", "--title", "t", "--body", "b", "--action", "open:x" }, "", 2 },
        { "update without key", { "publish-update", "--state", "STATE", "--version", "1.0", "--mac", package }, "", 1 },
        { "update of unknown type", { "publish-update", "--state", "STATE", "--version", "1.0", "--mac", readme, "--key", spareKey }, "", 1 },
        { "thread count", { "serve", "--state", "STATE", "--threads", "0" }, "", 2 },
        { "update key through a link", { "publish-update", "--state", "STATE", "--version", "1.0", "--mac", package, "--key", linkedKey.string() }, "", 1 },
        { "update key readable by the group", { "publish-update", "--state", "STATE", "--version", "1.0", "--mac", package, "--key", sharedKey.string() }, "", 1 },
        { "port in use", { "serve", "--state", "STATE", "--listen", busyAddress, "--quiet" }, "", 1 },
    };
    // Giving a file to another user needs root, so this case is only added when the test runs as
    // root.
    if (geteuid() == 0)
    {
        const auto foreignKey = dir.path() / "foreign.sec";
        std::filesystem::copy_file (spareKey, foreignKey);
        ASSERT_EQ (chown (foreignKey.c_str(), 65534, 65534), 0);
        cases.push_back ({ "update key of another user", { "publish-update", "--state", "STATE", "--version", "1.0", "--mac", package, "--key", foreignKey.string() }, "", 1 });
    }
    for (const auto& [name, args, input, code] : cases)
    {
        const auto result = run (args, input);
        EXPECT_EQ (result.code, code) << name << ": " << result.err;
    }
    const auto packages = state().packagesDir();
    // None of the failing cases may leave a package file in the state folder.
    EXPECT_TRUE (! std::filesystem::exists (packages) || std::filesystem::is_empty (packages));
    // The bind failure must also be reported on stderr with the address it tried.
    EXPECT_NE (run ({ "serve", "--state", "STATE", "--listen", busyAddress, "--quiet" }).err.find ("cannot listen on " + busyAddress), std::string::npos);
}

TEST_F (CommandsTest, ServeRunsUntilSigterm)
{
    int pipeFds[2];
    ASSERT_EQ (pipe (pipeFds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeFds[1], STDOUT_FILENO);
    // The child must not keep the read end open, and the parent closes the write end after the
    // spawn. Once the child exits, the pipe then reaches end of file instead of blocking.
    posix_spawn_file_actions_addclose (&actions, pipeFds[0]);

    // The server binary's path comes from a build-time definition.
    const std::string binary = ORVIKHUBD_PATH;
    const auto stateDir = state().root.string();
    // Port 0 lets the system pick a free port; the real port is read back from the server's
    // announcement line.
    std::vector<std::string> args = { binary, "serve", "--state", stateDir, "--listen", "127.0.0.1:0", "--pwhash", "min", "--quiet" };
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    pid_t pid = 0;
    ASSERT_EQ (posix_spawn (&pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeFds[1]);

    std::string line;
    pollfd readable { pipeFds[0], POLLIN, 0 };
    char c = 0;
    // Reads one byte at a time until a newline arrives. Each poll waits up to 20 seconds, and the
    // loop also stops on a timeout, on end of file or on a failed read.
    while (line.find ('\n') == std::string::npos && poll (&readable, 1, 20000) > 0 && read (pipeFds[0], &c, 1) == 1)
        line += c;

    std::smatch match;
    const bool announced = std::regex_search (line, match, std::regex ("serving http://127\\.0\\.0\\.1:([0-9]+) "));
    if (announced)
    {
        httplib::Client client ("127.0.0.1", std::stoi (match[1].str()));
        const auto reply = toReply (client.Get ("/api/hub/news"));
        EXPECT_EQ (reply.status, 200);
    }
    // The child is signalled and reaped before any assertion can return early, so a failed check
    // never leaves the server running.
    kill (pid, SIGTERM);
    int status = 0;
    waitpid (pid, &status, 0);
    close (pipeFds[0]);

    ASSERT_TRUE (announced) << line;
    // A normal exit with status 0 after SIGTERM shows the server treats the signal as an orderly
    // shutdown.
    EXPECT_TRUE (WIFEXITED (status));
    EXPECT_EQ (WEXITSTATUS (status), 0);
}
} // namespace
