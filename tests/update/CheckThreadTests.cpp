#include "UpdateServiceFixture.h"

#include "update/CheckThread.h"

#include "service/LoopbackServer.h"

#include <gtest/gtest.h>

namespace
{
    struct ThreadFixture
    {
        juce::TemporaryFile stageHolder;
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

    /** A manifest whose package never ends, so the check stays in its download. */
    void serveEndlessPackage (LoopbackServer& server)
    {
        const auto manifest = juce::String ("{\"ok\":true,\"version\":\"0.3.2\",\"linux\":\"")
                            + server.url ("/endless").toString (true)
                            + "\",\"linux_size\":900000000,\"linux_sha256\":\"" + juce::String::repeatedString ("ab", 32)
                            + "\",\"linux_sig\":\"" + juce::String::repeatedString ("cd", 64) + "\"}";
        server.setReply ("/update/orvikhub.json", 200, manifest.toStdString());
    }

    TEST (UpdateCheckThread, QuittingDuringADownloadTakesAtMostASecondAndLeavesNoPartialPackage)
    {
        ThreadFixture fixture;
        LoopbackServer server;
        serveEndlessPackage (server);

        auto checker = std::make_unique<hubupdate::UpdateChecker> (
            fixture.settingsFor (server.url ("/update/orvikhub.json"), hubupdate::parseUpdateKey (juce::String::repeatedString ("11", 32))));
        ASSERT_TRUE (checker->startCheck ({}));

        const auto partial = fixture.stage.getChildFile ("update-0.3.2.zip.part");
        ASSERT_TRUE (fixture.waitFor ([&] { return partial.getSize() > 0; })) << "the download never started";

        const auto started = juce::Time::getMillisecondCounterHiRes();
        checker.reset();
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - started;

        EXPECT_LT (elapsed, 1000.0);
        EXPECT_FALSE (partial.exists());
        EXPECT_EQ (fixture.stage.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
    }

    TEST (UpdateCheckThread, OnlyOneCheckRunsAtATime)
    {
        ThreadFixture fixture;
        LoopbackServer server;
        serveEndlessPackage (server);

        hubupdate::UpdateChecker checker (
            fixture.settingsFor (server.url ("/update/orvikhub.json"), hubupdate::parseUpdateKey (juce::String::repeatedString ("11", 32))));

        EXPECT_TRUE (checker.startCheck ({}));
        EXPECT_TRUE (checker.isChecking());
        EXPECT_FALSE (checker.startCheck ({}));
    }

    TEST (UpdateCheckThread, TheNoticeArrivesOnTheMessageThreadEvenAfterTheCheckerIsGone)
    {
        ThreadFixture fixture;
        UpdateService hub;
        hub.release ("0.3.2", { { "linux", hubservice::test::distinctBytes (5000, 7) } });

        juce::String notified;
        bool onMessageThread = false;

        auto checker = std::make_unique<hubupdate::UpdateChecker> (fixture.settingsFor (hub.manifestUrl(), hub.publicKey()));
        ASSERT_TRUE (checker->startCheck ([&] (const juce::String& version)
        {
            notified = version;
            onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        }));

        ASSERT_TRUE (fixture.waitFor ([&] { return ! checker->isChecking(); }));
        checker.reset(); // the thread object goes before its notice is delivered
        EXPECT_TRUE (notified.isEmpty());

        for (int i = 0; i < 100 && notified.isEmpty(); ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        EXPECT_EQ (notified, "0.3.2");
        EXPECT_TRUE (onMessageThread);
    }

    TEST (UpdateCheckThread, AFinishedCheckIsReplacedByTheNextOne)
    {
        ThreadFixture fixture;
        UpdateService hub;
        hub.release ("0.3.1", { { "linux", hubservice::test::distinctBytes (5000, 7) } });

        hubupdate::UpdateChecker checker (fixture.settingsFor (hub.manifestUrl(), hub.publicKey()));
        ASSERT_TRUE (checker.startCheck ({}));
        ASSERT_TRUE (fixture.waitFor ([&] { return ! checker.isChecking(); }));
        EXPECT_TRUE (checker.startCheck ({}));
    }
}
