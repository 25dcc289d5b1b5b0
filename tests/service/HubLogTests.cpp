/*
 * Tests where hubLog writes and what it writes. It covers the log file in the state folder, the
 * private fallback folder under the temporary root, the first choice being kept for the process,
 * leaving a planted link's target untouched, the UTF-8 CR LF line format, escaping of control
 * characters, whole lines under concurrent writers, and the cut of overlong messages. Each test
 * sets its roots with ScopedUserRoots before its first hubLog call, because that call fixes the
 * file; HubLogTest clears the choice before and after every test. Lines are read back with
 * readLogLines and checked through logMessage, which also proves each line carries the time
 * prefix.
 */
#include "service/HubLog.h"
#include "service/LogLines.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <thread>
#include <unistd.h>

// Internal linkage: the case structs of different test files share short names.
namespace
{
/** Points the log at a state folder of its own for one test, and lets the next test
    choose again from the program-wide test home.
*/
class HubLogTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test builds its roots under this folder.
        folder = makeTestFolder ("hublog");
        // Clears the cached file so this test's roots decide where the log goes.
        hublogdetail::forgetLogFileForTests();
    }

    void TearDown() override
    {
        // Cleared again so a later test does not keep writing to a path inside this test's folder.
        hublogdetail::forgetLogFileForTests();
    }

    juce::File folder;
};

TEST_F (HubLogTest, WritesToTheStateFolderWhenItCanBeOpened)
{
    ScopedUserRoots state ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("state"); });

    hubLog ("first");
    hubLog ("second");

    auto expected = folder.getChildFile ("state/OrvikHub/hub.log");
    EXPECT_EQ (hubLogFile(), expected);
    // The log file is readable and writable by its owner only.
    EXPECT_EQ (permissionBits (expected), 0600);

    auto lines = readLogLines (expected);
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (logMessage (lines[0]), juce::String ("first"));
    EXPECT_EQ (logMessage (lines[1]), juce::String ("second"));
}

TEST_F (HubLogTest, FallsBackToTheTemporaryFolderWhenTheStateFolderIsBlocked)
{
    // A plain file where the "OrvikHub" folder should be: the folder can't be made.
    auto state = folder.getChildFile ("state");
    ASSERT_TRUE (state.createDirectory());
    ASSERT_TRUE (state.getChildFile ("OrvikHub").replaceWithText ("not a folder"));

    auto temp = folder.getChildFile ("tmp");
    ASSERT_TRUE (temp.createDirectory());

    ScopedUserRoots roots ([&] (PlatformRoots& r) { r.stateHome = state; r.temp = temp; });

    hubLog ("to the fallback");

    // Inside the user's private folder, never loose in the shared temporary folder.
    auto privateFolder = temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid()));
    EXPECT_EQ (hubLogFile(), privateFolder.getChildFile ("orvikhub.log"));
    EXPECT_EQ (permissionBits (privateFolder), 0700);
    EXPECT_FALSE (temp.getChildFile ("orvikhub.log").exists());
    auto lines = readLogLines (privateFolder.getChildFile ("orvikhub.log"));
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (logMessage (lines[0]), juce::String ("to the fallback"));
}

TEST_F (HubLogTest, KeepsTheFirstChoiceForTheRestOfTheProcess)
{
    // optional lets the roots change mid-test: reset ends the first scope before the second
    // begins.
    std::optional<ScopedUserRoots> state;
    state.emplace ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("one"); });
    hubLog ("chosen here");

    state.reset();
    state.emplace ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("two"); });
    hubLog ("still there");

    EXPECT_EQ (hubLogFile(), folder.getChildFile ("one/OrvikHub/hub.log"));
    EXPECT_EQ (readLogLines (folder.getChildFile ("one/OrvikHub/hub.log")).size(), 2u);
    // The second roots are never used; not even their folder is created.
    EXPECT_FALSE (folder.getChildFile ("two").exists());
}

TEST_F (HubLogTest, DoesNotFollowALinkPlantedAtTheFallbackName)
{
    auto state = folder.getChildFile ("state");
    ASSERT_TRUE (state.createDirectory());
    ASSERT_TRUE (state.getChildFile ("OrvikHub").replaceWithText ("not a folder"));

    auto temp = folder.getChildFile ("tmp");
    ASSERT_TRUE (temp.createDirectory());
    auto privateFolder = temp.getChildFile ("orvikhub-" + juce::String ((int) ::geteuid()));
    ASSERT_TRUE (privateFolder.createDirectory());
    auto victim = folder.getChildFile ("victim.txt");
    ASSERT_TRUE (victim.replaceWithText ("untouched"));
    // Creates a link at the fallback log path that points at victim; a write that followed it
    // would change victim's text.
    ASSERT_TRUE (victim.createSymbolicLink (privateFolder.getChildFile ("orvikhub.log"), false));

    ScopedUserRoots roots ([&] (PlatformRoots& r) { r.stateHome = state; r.temp = temp; });

    hubLog ("must not land in the link's target");

    EXPECT_EQ (victim.loadFileAsString(), "untouched");
}

TEST_F (HubLogTest, LinesAreUtf8WithoutByteOrderMarkAndEndWithCrLf)
{
    ScopedUserRoots state ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("state"); });
    // Multi-byte UTF-8 text, so a byte order mark or a different encoding would show in the bytes.
    auto text = juce::String::fromUTF8 ("登录 \xe2\x9c\x93");

    hubLog (text);

    juce::MemoryBlock bytes;
    ASSERT_TRUE (hubLogFile().loadFileAsData (bytes));
    auto* data = static_cast<const unsigned char*> (bytes.getData());

    // More than three bytes, so the mark check and the last-two-bytes check stay inside the
    // buffer.
    ASSERT_GT (bytes.getSize(), 3u);
    EXPECT_FALSE (data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf);
    EXPECT_EQ (data[bytes.getSize() - 2], '\r');
    EXPECT_EQ (data[bytes.getSize() - 1], '\n');

    auto lines = readLogLines (hubLogFile());
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (logMessage (lines[0]), text);
}

TEST_F (HubLogTest, ControlCharactersCannotStartANewLine)
{
    ScopedUserRoots state ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("state"); });

    struct Case
    {
        const char* text;
        const char* logged;
    };

    const Case cases[] = {
        { "a\nb", "a\\nb" },
        { "a\r\n01 Jan 2030 1:00:00am  forged", "a\\r\\n01 Jan 2030 1:00:00am  forged" },
        { "bell\x07", "bell\\u0007" },
        { "tab\tkept", "tab\tkept" },
    };

    for (auto& c : cases)
        hubLog (c.text);

    auto lines = readLogLines (hubLogFile());
    // One line per call shows that no input was split into two lines.
    ASSERT_EQ (lines.size(), std::size (cases));

    for (size_t i = 0; i < std::size (cases); ++i)
        EXPECT_EQ (logMessage (lines[i]), juce::String (cases[i].logged)) << cases[i].logged;
}

TEST_F (HubLogTest, LinesFromConcurrentThreadsStayWhole)
{
    ScopedUserRoots state ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("state"); });
    // 4 threads of 250 lines give 1000 lines of 1000 characters each.
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 250;

    std::vector<std::thread> threads;

    for (int t = 0; t < threadCount; ++t)
    {
        threads.emplace_back ([t]
        {
            // Long lines with one letter per thread: any mix shows as a foreign letter.
            auto message = juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) ('a' + t)), 1000);

            for (int i = 0; i < linesPerThread; ++i)
                hubLog (message);
        });
    }

    for (auto& thread : threads)
        thread.join();

    auto lines = readLogLines (hubLogFile());
    ASSERT_EQ (lines.size(), (size_t) (threadCount * linesPerThread));

    std::map<juce::juce_wchar, int> perLetter;

    for (auto& line : lines)
    {
        auto message = logMessage (line);
        ASSERT_TRUE (message.has_value()) << line;
        ASSERT_EQ (message->length(), 1000);
        // A line of one repeated letter shows no other thread's text got into it.
        ASSERT_TRUE (message->containsOnly (message->substring (0, 1))) << *message;
        ++perLetter[(*message)[0]];
    }

    // Exactly one letter per thread, each counted 250 times below, so no line was lost or
    // duplicated.
    ASSERT_EQ (perLetter.size(), (size_t) threadCount);

    for (auto& [letter, count] : perLetter)
        EXPECT_EQ (count, linesPerThread) << (char) letter;
}

TEST_F (HubLogTest, AnOverlongMessageIsCut)
{
    ScopedUserRoots state ([&] (PlatformRoots& r) { r.stateHome = folder.getChildFile ("state"); });

    // 100000 characters, far past the cut.
    hubLog (juce::String::repeatedString ("z", 100000));

    auto lines = readLogLines (hubLogFile());
    ASSERT_EQ (lines.size(), 1u);
    auto message = logMessage (lines[0]);
    ASSERT_TRUE (message.has_value());
    // What is kept: the first 4000 characters followed by one marker character.
    EXPECT_EQ (*message, juce::String::repeatedString ("z", 4000) + juce::String::fromUTF8 ("\xe2\x80\xa6"));
}
} // namespace
