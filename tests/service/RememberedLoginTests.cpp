/*
 * Tests the remembered-login functions against a real password store through the SecretStoreTest
 * fixture. Saving writes only the account and CRLF to loginSaveFile, with mode 0600 in a 0700
 * folder, and puts the password in the store; loading reads both back. Loading an old file whose
 * second line holds a plaintext password moves that password into the store and rewrites the file.
 * Tests that need the store start with REQUIRE_SECRET_SERVICE. RememberedWithoutBus unsets the
 * session bus address to check that the file side still works.
 */
#include "service/RememberedLogin.h"
#include "support/TestHome.h"
#include "support/SecretServiceTesting.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
juce::String utf8 (const char* text)
{
    return juce::String::fromUTF8 (text);
}

// Reads raw bytes so the comparison sees exactly what is on disk, including the CRLF.
juce::String fileBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize());
}

// Plants a file with given permission bits and stops at the first step that fails. The nullptr
// line-feed argument keeps the text's line endings as written.
bool writeWithMode (const juce::File& file, const juce::String& text, int mode)
{
    return file.getParentDirectory().createDirectory()
        && file.replaceWithText (text, false, false, nullptr)
        && ::chmod (file.getFullPathName().toRawUTF8(), (mode_t) mode) == 0;
}

/** A fresh data folder per test, with the shared password-store fixture. */
class RememberedLoginTest : public SecretStoreTest
{
protected:
    void SetUp() override
    {
        // Each test starts with no data folder at all.
        loginSaveFile().getParentDirectory().deleteRecursively();
    }

    void TearDown() override
    {
        // The fixture's own teardown runs first, then the folder is removed again.
        SecretStoreTest::TearDown();
        loginSaveFile().getParentDirectory().deleteRecursively();
    }
};

TEST_F (RememberedLoginTest, TheFileIsInTheUserConfigFolder)
{
    // The expected path is built from HOME directly, independent of loginSaveFile.
    auto home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {}));
    EXPECT_EQ (loginSaveFile(), home.getChildFile (".config/OrvikHub/login.save"));
}

//==============================================================================
struct PasswordCase
{
    const char* name;
    const char* password; // UTF-8
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const PasswordCase& c, std::ostream* os)
{
    *os << c.name;
}

class RememberedPasswords : public RememberedLoginTest, public testing::WithParamInterface<PasswordCase>
{
};

// The file holds only the account and CRLF, so the password never reaches the disk. Mode 0600, a
// 0700 folder and exactly one visible child with no hidden ones show that no temporary or backup
// file is left behind.
TEST_P (RememberedPasswords, SaveKeepsTheAccountOnDiskAndThePasswordInTheStore)
{
    REQUIRE_SECRET_SERVICE();
    auto account = newAccount();
    auto password = utf8 (GetParam().password);

    saveRememberedLogin (*store, account, password);

    auto file = loginSaveFile();
    EXPECT_EQ (fileBytes (file), account + "\r\n");
    EXPECT_EQ (permissionBits (file), 0600);
    EXPECT_EQ (permissionBits (file.getParentDirectory()), 0700);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, ".*"), 0);
    EXPECT_EQ (store->lookup (account), std::optional<juce::String> (password));

    auto loaded = loadRememberedLogin (*store);
    EXPECT_EQ (loaded.account, account);
    EXPECT_EQ (loaded.password, password);
    EXPECT_TRUE (loaded.remembered);
}

// LineBreakInside shows that a password may contain CRLF, since it goes to the store and not into
// the file's single line.
INSTANTIATE_TEST_SUITE_P (Passwords, RememberedPasswords, testing::Values (
    PasswordCase { "Plain", "secret" },
    PasswordCase { "QuoteAndBackslash", "a\"b\\c" },
    PasswordCase { "Chinese", "\xe5\xaf\x86\xe7\xa0\x81\xe6\xb5\x8b\xe8\xaf\x95" },
    PasswordCase { "SpacesAtTheEnds", "  two spaces  " },
    PasswordCase { "LineBreakInside", "one\r\ntwo" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct MigrationCase
{
    const char* name;
    const char* fileText;     // "ACCOUNT" stands for the test's account
    const char* oldPassword;  // UTF-8
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const MigrationCase& c, std::ostream* os)
{
    *os << c.name;
}

class RememberedMigration : public RememberedLoginTest, public testing::WithParamInterface<MigrationCase>
{
};

// The first load returns the plaintext password and stores it. It also rewrites the file to the
// account line alone and narrows it from 0644 to 0600. The second load must then get the same
// password from the store.
TEST_P (RememberedMigration, MovesAPlaintextPasswordIntoTheStore)
{
    REQUIRE_SECRET_SERVICE();
    auto account = newAccount();
    auto file = loginSaveFile();
    auto oldPassword = utf8 (GetParam().oldPassword);
    // "ACCOUNT" in the case text is replaced by this test's fresh account.
    ASSERT_TRUE (writeWithMode (file, utf8 (GetParam().fileText).replace ("ACCOUNT", account), 0644));

    auto first = loadRememberedLogin (*store);

    EXPECT_EQ (first.account, account);
    EXPECT_EQ (first.password, oldPassword);
    EXPECT_TRUE (first.remembered);
    EXPECT_EQ (fileBytes (file), account + "\r\n");
    EXPECT_EQ (permissionBits (file), 0600);
    EXPECT_EQ (store->lookup (account), std::optional<juce::String> (oldPassword));

    auto second = loadRememberedLogin (*store);
    EXPECT_EQ (second.account, account);
    EXPECT_EQ (second.password, oldPassword);
    EXPECT_EQ (fileBytes (file), account + "\r\n");
}

// LF-only files are accepted, and the account line is trimmed while spaces around the password are
// kept.
INSTANTIATE_TEST_SUITE_P (OldFiles, RememberedMigration, testing::Values (
    MigrationCase { "CrLf", "ACCOUNT\r\nsecret", "secret" },
    MigrationCase { "LfOnly", "ACCOUNT\nsecret", "secret" },
    MigrationCase { "PasswordSpacesKept", "ACCOUNT\r\n pw 1 ", " pw 1 " },
    MigrationCase { "AccountTrimmed", "  ACCOUNT  \r\nsecret", "secret" },
    MigrationCase { "Chinese", "ACCOUNT\r\n\xe5\xaf\x86\xe7\xa0\x81", "\xe5\xaf\x86\xe7\xa0\x81" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (RememberedLoginTest, SavingAnotherAccountDropsThePreviousPassword)
{
    // Only one password stays stored: saving the second account removes the first account's.
    REQUIRE_SECRET_SERVICE();
    auto first = newAccount();
    auto second = newAccount();

    saveRememberedLogin (*store, first, "one");
    saveRememberedLogin (*store, second, "two");

    EXPECT_EQ (store->lookup (first), std::nullopt);
    EXPECT_EQ (store->lookup (second), std::optional<juce::String> ("two"));
    EXPECT_EQ (fileBytes (loginSaveFile()), second + "\r\n");
}

TEST_F (RememberedLoginTest, ForgetRemovesTheFileAndThePasswordsOfBothAccounts)
{
    // forget takes the current account as an argument, yet it must also remove the password of the
    // account named in the file.
    REQUIRE_SECRET_SERVICE();
    auto saved = newAccount();
    auto current = newAccount();
    saveRememberedLogin (*store, saved, "one");
    ASSERT_TRUE (store->store (current, "two"));

    forgetRememberedLogin (*store, current);

    EXPECT_FALSE (loginSaveFile().exists());
    EXPECT_EQ (store->lookup (saved), std::nullopt);
    EXPECT_EQ (store->lookup (current), std::nullopt);
    EXPECT_FALSE (loadRememberedLogin (*store).remembered);
}

TEST_F (RememberedLoginTest, AnAccountWithoutAStoredPasswordIsStillRemembered)
{
    // A file with no stored password still counts as remembered, with an empty password for the
    // user to type.
    REQUIRE_SECRET_SERVICE();
    auto account = newAccount();
    ASSERT_TRUE (writeWithMode (loginSaveFile(), account + "\r\n", 0600));

    auto loaded = loadRememberedLogin (*store);

    EXPECT_EQ (loaded.account, account);
    EXPECT_EQ (loaded.password, juce::String());
    EXPECT_TRUE (loaded.remembered);
}

TEST_F (RememberedLoginTest, AnAccountThatCannotBeOneLineIsNotRemembered)
{
    // An account containing a line break cannot be written as one line, so neither the file nor
    // the store gets anything.
    REQUIRE_SECRET_SERVICE();
    auto account = newAccount();
    used.add (account + "\nsecond");

    saveRememberedLogin (*store, account + "\nsecond", "pw");

    EXPECT_FALSE (loginSaveFile().exists());
    EXPECT_EQ (store->lookup (account + "\nsecond"), std::nullopt);
    EXPECT_EQ (store->lookup (account), std::nullopt);
}

//==============================================================================
struct UnusableFileCase
{
    const char* name;
    const char* fileText;
    bool deleted;
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo (const UnusableFileCase& c, std::ostream* os)
{
    *os << c.name;
}

class RememberedUnusableFiles : public RememberedLoginTest, public testing::WithParamInterface<UnusableFileCase>
{
};

// None of these needs the store: an empty or blank account is never remembered. Only
// "\r\nplaintext" is deleted, because it holds a password line; an empty file or "   \r\n" stays
// on disk.
TEST_P (RememberedUnusableFiles, LeaveTheFormEmpty)
{
    auto file = loginSaveFile();
    ASSERT_TRUE (writeWithMode (file, GetParam().fileText, 0644));

    auto loaded = loadRememberedLogin (*store);

    EXPECT_FALSE (loaded.remembered);
    EXPECT_EQ (loaded.account, juce::String());
    EXPECT_EQ (loaded.password, juce::String());
    EXPECT_EQ (file.exists(), ! GetParam().deleted);
}

INSTANTIATE_TEST_SUITE_P (Files, RememberedUnusableFiles, testing::Values (
    UnusableFileCase { "Empty", "", false },
    UnusableFileCase { "BlankFirstLineWithPassword", "\r\nplaintext", true },
    UnusableFileCase { "SpacesOnly", "   \r\n", false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RememberedLoginTest, AnOversizedFileIsNotRead)
{
    auto file = loginSaveFile();
    // About 70000 bytes: the file is refused as a whole even though its first line is a valid
    // account.
    ASSERT_TRUE (writeWithMode (file, "acc\r\n" + juce::String::repeatedString ("x", 70000), 0600));

    EXPECT_FALSE (loadRememberedLogin (*store).remembered);
}

TEST_F (RememberedLoginTest, AFileOpenToOthersIsNarrowedAtStartUp)
{
    auto file = loginSaveFile();
    // Mode 0644 is narrowed to 0600 by the load itself.
    ASSERT_TRUE (writeWithMode (file, "someone\r\n", 0644));

    EXPECT_TRUE (loadRememberedLogin (*store).remembered);
    EXPECT_EQ (permissionBits (file), 0600);
}

//==============================================================================
class RememberedWithoutBus : public RememberedLoginTest
{
protected:
    // Unset for the fixture's lifetime, so the store cannot reach a session bus.
    ScopedEnvironmentVariable noBus { "DBUS_SESSION_BUS_ADDRESS", std::nullopt };
};

TEST_F (RememberedWithoutBus, SaveKeepsTheAccountAndThePasswordMustBeTyped)
{
    auto account = newAccount();
    auto started = std::chrono::steady_clock::now();

    // Without a bus the password is not kept, but the account is, and both calls together finish
    // within a second.
    saveRememberedLogin (*store, account, "pw");
    auto loaded = loadRememberedLogin (*store);

    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (1));
    EXPECT_EQ (fileBytes (loginSaveFile()), account + "\r\n");
    EXPECT_EQ (permissionBits (loginSaveFile()), 0600);
    EXPECT_EQ (loaded.account, account);
    EXPECT_EQ (loaded.password, juce::String());
    EXPECT_TRUE (loaded.remembered);
}

TEST_F (RememberedWithoutBus, MigrationStillTakesThePlaintextOffTheDisk)
{
    auto account = newAccount();
    auto file = loginSaveFile();
    ASSERT_TRUE (writeWithMode (file, account + "\r\nplaintext", 0644));

    // The first load still returns the plaintext and rewrites the file without it. The password
    // could not be stored, so the second load comes back empty.
    auto first = loadRememberedLogin (*store);
    EXPECT_EQ (first.password, "plaintext");
    EXPECT_EQ (fileBytes (file), account + "\r\n");
    EXPECT_EQ (permissionBits (file), 0600);

    auto second = loadRememberedLogin (*store);
    EXPECT_EQ (second.account, account);
    EXPECT_EQ (second.password, juce::String());
    EXPECT_TRUE (second.remembered);
}

TEST_F (RememberedWithoutBus, ForgetStillDeletesTheFile)
{
    auto account = newAccount();
    saveRememberedLogin (*store, account, "pw");
    ASSERT_TRUE (loginSaveFile().existsAsFile());

    // The file is deleted even though the store cannot be reached.
    forgetRememberedLogin (*store, account);

    EXPECT_FALSE (loginSaveFile().exists());
}
} // namespace
