/*
 * Tests the background update check against a local server. The checker reads a signed manifest,
 * downloads or hashes a package in the staging folder, and posts a notice when it finds a new
 * version. The tests destroy the checker during a download and during a hash and time the
 * destructor. They also check that a second start is refused while a check runs but accepted after
 * it ends, and that the notice reaches the message thread even after the checker is gone.
 */
#include "UpdateServiceFixture.h"

#include "update/CheckThread.h"
#include "update/StagingFolder.h"

#include "service/LoopbackServer.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
    struct ThreadFixture
    {
        juce::TemporaryFile stageHolder;
        // Only the temporary file's unique path is used; the constructor makes a folder there.
        juce::File stage = stageHolder.getFile();

        ThreadFixture() { stage.createDirectory(); }

        hubupdate::CheckSettings settingsFor (const juce::URL& manifestUrl, std::optional<hubupdate::UpdatePublicKey> key) const
        {
            hubupdate::CheckSettings s;
            s.manifestUrl = manifestUrl;
            s.runningVersion = "0.3.1";
            s.platformName = "linux";
            s.key = key;
            s.stageFolder = stage;
            return s;
        }

        // Polls every 5 ms and returns false once the timeout passes with the condition still
        // unmet.
        bool waitFor (const std::function<bool()>& condition, int timeoutMs = 10000) const
        {
            const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
            while (! condition())
            {
                if (juce::Time::getMillisecondCounter() > end)
                    return false;
                juce::Thread::sleep (5);
            }
            return true;
        }
    };

    /** A key of the test's own, and the same key as the hub reads it. */
    struct TestKey
    {
        hubservice::UpdateSecretKey secret = hubservice::UpdateSecretKey::generate();

        std::optional<hubupdate::UpdatePublicKey> hubKey() const
        {
            const auto publicKey = secret.publicKey();
            return hubupdate::parseUpdateKey (juce::String::toHexString (publicKey.data(), (int) publicKey.size(), 0));
        }
    };

    /** A signed manifest whose package never ends, so the check stays in its download. */
    void serveEndlessPackage (LoopbackServer& server, const TestKey& key)
    {
        hubservice::SignedRelease release { "linux", "0.3.2", {}, 900000000 };
        // The all-0xab digest, the size and the signature agree with the manifest fields, so the
        // manifest verifies and the check goes on to the download.
        release.sha256.fill (0xab);
        const auto manifest = juce::String ("{\"ok\":true,\"version\":\"0.3.2\",\"linux\":\"")
                            + server.url ("/endless").toString (true)
                            + "\",\"linux_size\":900000000,\"linux_sha256\":\"" + juce::String::repeatedString ("ab", 32)
                            + "\",\"linux_sig\":\"" + key.secret.signRelease (release) + "\"}";
        server.setReply ("/update/orvikhub.json", 200, manifest.toStdString());
    }

    TEST (UpdateCheckThread, QuittingDuringADownloadTakesAtMostASecondAndLeavesNoPartialPackage)
    {
        ThreadFixture fixture;
        LoopbackServer server;
        const TestKey key;
        serveEndlessPackage (server, key);

        auto checker = std::make_unique<hubupdate::UpdateChecker> (fixture.settingsFor (server.url ("/update/orvikhub.json"), key.hubKey()));
        ASSERT_TRUE (checker->startCheck ({}));

        const auto partial = fixture.stage.getChildFile ("update-0.3.2.zip.part");
        // A growing .part file shows the download is under way before the checker is destroyed.
        ASSERT_TRUE (fixture.waitFor ([&] { return partial.getSize() > 0; })) << "the download never started";

        const auto started = juce::Time::getMillisecondCounterHiRes();
        // Destroying the checker has to stop the running check; the time this takes is what gets
        // measured.
        checker.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        EXPECT_LT (elapsed, 1000.0);
        // The stage folder must end empty: no partial file and no package or seal.
        EXPECT_FALSE (partial.exists());
        EXPECT_EQ (fixture.stage.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    TEST (UpdateCheckThread, QuittingDuringTheHashOfALargeStagedPackageReturnsPromptlyAndDeletesNothing)
    {
        ThreadFixture fixture;
        LoopbackServer server;
        server.setReply ("/update/orvikhub.json", 200, R"({"ok":true,"version":"0.3.3","linux":""})");

        // Sparse, sealed for a digest it does not have: only a hash that runs to the end finds that out and deletes it.
        const auto package = fixture.stage.getChildFile ("update-0.3.2.zip");
        // 512 << 20 is 536870912 bytes; truncate extends the empty file to that size without
        // writing anything, so it reads as zeros.
        constexpr juce::int64 size = juce::int64 (512) << 20;
        ASSERT_TRUE (package.create());
        ASSERT_EQ (::truncate (package.getFullPathName().toRawUTF8(), size), 0);

        const TestKey key;
        hubservice::SignedRelease release { "linux", "0.3.2", {}, (std::uint64_t) size };
        // The seal claims a digest of all 0x01 bytes, which the zero-filled file cannot hash to,
        // while its size and signature are valid.
        release.sha256.fill (1);
        const hubupdate::PackageSeal seal { "linux", "0.3.2", juce::String::repeatedString ("01", 32), size, key.secret.signRelease (release) };
        const auto sealFile = hubupdate::StagedPackage::sealFileOf (package);
        ASSERT_TRUE (hubupdate::writeSealFile (package, seal));

        auto checker = std::make_unique<hubupdate::UpdateChecker> (fixture.settingsFor (server.url ("/update/orvikhub.json"), key.hubKey()));
        ASSERT_TRUE (checker->startCheck ({}));
        // 300 ms later the hash must still be running; otherwise the stop would not land during
        // it.
        juce::Thread::sleep (300);
        ASSERT_TRUE (checker->isChecking()) << "the hash ended before the stop: make the package larger";

        const auto started = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        EXPECT_LT (elapsed, 1000.0);
        EXPECT_TRUE (package.existsAsFile()) << "the hash ran to its end";
        EXPECT_TRUE (sealFile.existsAsFile());
        // The two entries are the package and its seal.
        EXPECT_EQ (fixture.stage.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2) << "no partial file";
    }

    TEST (UpdateCheckThread, OnlyOneCheckRunsAtATime)
    {
        ThreadFixture fixture;
        LoopbackServer server;
        const TestKey key;
        serveEndlessPackage (server, key);

        hubupdate::UpdateChecker checker (fixture.settingsFor (server.url ("/update/orvikhub.json"), key.hubKey()));

        EXPECT_TRUE (checker.startCheck ({}));
        EXPECT_TRUE (checker.isChecking());
        // Refused because the first check is still in the endless download.
        EXPECT_FALSE (checker.startCheck ({}));
    }

    TEST (UpdateCheckThread, TheNoticeArrivesOnTheMessageThreadEvenAfterTheCheckerIsGone)
    {
        ThreadFixture fixture;
        UpdateService hub;
        // The released 0.3.2 is newer than the running 0.3.1, so the check reports it.
        hub.release ("0.3.2", { { "linux", hubservice::test::distinctBytes (5000, 7) } });

        juce::String notified;
        bool onMessageThread = false;

        auto checker = std::make_unique<hubupdate::UpdateChecker> (fixture.settingsFor (hub.manifestUrl(), hub.publicKey()));
        ASSERT_TRUE (checker->startCheck ([&] (const juce::String& version)
        {
            notified = version;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }));

        // The check is finished here and its notice posted, but not yet delivered.
        ASSERT_TRUE (fixture.waitFor ([&] { return ! checker->isChecking(); }));
        checker.reset(); // the thread object goes before its notice is delivered
        EXPECT_TRUE (notified.isEmpty());

        // Dispatches messages for about two seconds at most, stopping as soon as the notice
        // arrives.
        for (int i = 0; i < 100 && notified.isEmpty(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (notified, "0.3.2");
        EXPECT_TRUE (onMessageThread);
    }

    TEST (UpdateCheckThread, AFinishedCheckIsReplacedByTheNextOne)
    {
        ThreadFixture fixture;
        UpdateService hub;
        // The release equals the running version 0.3.1, so this check ends without a new version.
        hub.release ("0.3.1", { { "linux", hubservice::test::distinctBytes (5000, 7) } });

        hubupdate::UpdateChecker checker (fixture.settingsFor (hub.manifestUrl(), hub.publicKey()));
        ASSERT_TRUE (checker.startCheck ({}));
        ASSERT_TRUE (fixture.waitFor ([&] { return ! checker.isChecking(); }));
        // Once a check has finished, the same checker accepts the next start.
        EXPECT_TRUE (checker.startCheck ({}));
    }
}
