/*
 * Tests RememberedLoginQueue against fake secret stores inside a temporary home. A forget queued
 * while load is still migrating an old plaintext file must run after that migration. shutdown with
 * a time limit must cancel a store call that never returns and drop the save still queued behind
 * it.
 */
#include "service/RememberedLoginQueue.h"
#include "support/FakeSecretStores.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace
{
class RememberedLoginQueueTest : public testing::Test
{
protected:
    TemporaryHome home;
};

TEST_F (RememberedLoginQueueTest, AForgetAskedForDuringTheStartUpMigrationRunsAfterIt)
{
    // An old file with the password in the clear: loading moves it into the store.
    auto file = loginSaveFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("someone\r\nplaintext", false, false, nullptr));

    auto store = std::make_shared<RecordingSecretStore>();
    std::atomic<bool> loaded { false };

    {
        RememberedLoginQueue queue (store);
        queue.load ([&loaded] (const RememberedLogin&) { loaded = true; });
        // Queued straight after load, while the migration may still be running; the store log
        // below shows it waited.
        queue.forget ("someone");
        queue.shutdown (5000);
    }

    EXPECT_TRUE (loaded.load());
    // The migrated password is stored first and only then removed, and the old file is gone.
    EXPECT_EQ (store->callsSoFar(), juce::StringArray ({ "store someone", "remove someone" }));
    EXPECT_FALSE (store->secretOf ("someone").has_value());
    EXPECT_FALSE (file.exists());
}

TEST_F (RememberedLoginQueueTest, ShutdownCancelsAStoreThatNeverAnswersAndDropsTheRest)
{
    auto file = loginSaveFile();
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("someone\r\n", false, false, nullptr));

    auto store = std::make_shared<HangingSecretStore>();
    RememberedLoginQueue queue (store);
    queue.load ([] (const RememberedLogin&) {});
    // Queued behind a load whose lookup never answers.
    queue.save ("someone", "pw");

    const auto started = std::chrono::steady_clock::now();
    queue.shutdown (200);
    const auto took = std::chrono::steady_clock::now() - started;

    // shutdown (200) must return well within 1500 ms even though the store never answers.
    EXPECT_LT (took, std::chrono::milliseconds (1500));
    EXPECT_TRUE (store->wasCancelled());
    // The lookup of the load was in progress; the save never reached the store.
    EXPECT_EQ (store->callsSoFar(), juce::StringArray ({ "lookup" }));
}
} // namespace
