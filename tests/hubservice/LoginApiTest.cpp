/*
 * Checks the login endpoint. A right password gives a new 64-hex-digit token each time, wrong or
 * unknown accounts get one shared Chinese error, and empty fields get another. Repeated failures
 * lock only that account name. The fixture allows 3 failures per 300 seconds. The limit tests
 * build their own services and send many logins at once from separate threads. They check that no
 * more guesses are verified than the limit, and that logins beyond the queue are refused with 503
 * while other requests carry on.
 */
#include "TestService.h"

#include "http/Replies.h"

#include <barrier>
#include <thread>

namespace
{
using namespace hubservice;
using namespace hubservice::test;
using nlohmann::json;

std::string loginBody (const std::string& account, const std::string& password)
{
    // The body is built with json dump, so any account name or password is escaped into valid
    // JSON.
    return json { { "account", account }, { "password", password } }.dump();
}

class LoginApiTest : public ::testing::Test
{
protected:
    LoginApiTest()
        : service ([] (ServiceConfig& c) { c.loginPolicy = { 3, std::chrono::seconds (300) }; })
    {
        service.addAccount ("alice", "correct horse");
        service.addAccount ("bob", "battery staple");
    }

    Reply attempt (const std::string& account, const std::string& password) const
    {
        return service.post ("/api/hub/login", loginBody (account, password));
    }

    TestService service;
};

TEST_F (LoginApiTest, RightPasswordGivesAFreshTokenThatOpensTheCatalog)
{
    const auto first = attempt ("alice", "correct horse");
    ASSERT_EQ (first.status, 200) << first.body;
    EXPECT_EQ (first.json["ok"], true);
    const auto token = first.json["token"].get<std::string>();
    EXPECT_EQ (token.size(), 64u);
    EXPECT_EQ (token.find_first_not_of ("0123456789abcdef"), std::string::npos);

    const auto second = attempt ("alice", "correct horse");
    // Two logins for the same account must give different tokens.
    EXPECT_NE (second.json["token"], first.json["token"]);

    EXPECT_EQ (service.get ("/api/hub/catalog?platform=mac", tokenHeader (token)).status, 200);
}

TEST_F (LoginApiTest, WrongAccountOrPasswordGivesTheSameChineseError)
{
    // A trailing space, a change of case, an unknown name, another account's password and a name
    // with a space all get the same 401 and message. The reply does not say which part was wrong.
    const std::pair<const char*, const char*> cases[] = {
        { "alice", "wrong" },
        { "alice", "correct horse " },
        { "Alice", "correct horse" },
        { "nobody", "correct horse" },
        { "bob", "correct horse" },
        { "has space", "x" },
    };
    for (const auto& [account, password] : cases)
    {
        const auto reply = attempt (account, password);
        EXPECT_EQ (reply.status, 401) << account;
        // The defaults true and "" make a missing field fail the check.
        EXPECT_EQ (reply.json.value ("ok", true), false) << account;
        EXPECT_EQ (reply.json.value ("error", ""), "账号或密码错误") << account;
        EXPECT_FALSE (reply.json.contains ("token")) << account;
    }
}

TEST_F (LoginApiTest, EmptyFieldsAskForBoth)
{
    for (const auto& body : { loginBody ("", "x"), loginBody ("alice", "") })
    {
        const auto reply = service.post ("/api/hub/login", body);
        EXPECT_EQ (reply.status, 400);
        EXPECT_EQ (reply.json.value ("error", ""), "请输入账号和密码");
    }
}

TEST_F (LoginApiTest, TooManyFailuresLockOnlyThatAccountEvenForTheRightPassword)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (attempt ("alice", "guess" + std::to_string (i)).status, 401);

    // After three wrong guesses even the right password gets 429 and no token.
    const auto locked = attempt ("alice", "correct horse");
    EXPECT_EQ (locked.status, 429);
    EXPECT_EQ (locked.json.value ("error", ""), "尝试次数过多，请稍后再试");
    EXPECT_FALSE (locked.json.contains ("token"));

    // bob is unaffected, so the lock is kept per account name.
    EXPECT_EQ (attempt ("bob", "battery staple").status, 200);
}

TEST_F (LoginApiTest, UnknownAccountsAreLimitedToo)
{
    for (int i = 0; i < 3; ++i)
        attempt ("ghost", "x");
    // A name with no account is counted the same way and locks after three failures.
    EXPECT_EQ (attempt ("ghost", "x").status, 429);
}

/** Sends all the logins at once, one thread each. */
std::vector<Reply> sendTogether (const TestService& service, const std::vector<std::string>& bodies)
{
    std::vector<Reply> replies (bodies.size());
    // One party per thread, and each thread connects before arriving, so all posts leave as close
    // together as possible.
    std::barrier start (static_cast<std::ptrdiff_t> (bodies.size()));
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < bodies.size(); ++i)
        threads.emplace_back ([&, i]
        {
            auto client = service.client();
            start.arrive_and_wait();
            // Each thread writes only its own slot, and the slots are read after join, so no lock
            // is needed.
            replies[i] = toReply (client->Post ("/api/hub/login", bodies[i], "application/json"));
        });
    for (auto& t : threads)
        t.join();
    return replies;
}

std::map<int, int> countByStatus (const std::vector<Reply>& replies)
{
    std::map<int, int> counts;
    for (const auto& reply : replies)
        ++counts[reply.status];
    return counts;
}

TEST (LoginLimitTest, GuessesSentTogetherAreVerifiedNoMoreThanTheLimit)
{
    struct Case
    {
        const char* name;
        int wrongGuesses;
        bool withRightPassword;
    };
    // There is a limit of 5 and a queue of 64, big enough to hold all 30 logins. The second case
    // puts the right password at index 29 / 2 = 14, and it may be refused with 429 like the
    // others.
    const Case cases[] = {
        { "30 wrong guesses", 30, false },
        { "29 wrong guesses and the right one", 29, true },
    };
    for (const auto& c : cases)
    {
        TestService service ([] (ServiceConfig& config)
        {
            config.loginPolicy = { 5, std::chrono::seconds (300) };
            config.loginQueue = 64;
        });
        // The real cost, so the guesses overlap while they are verified.
        ASSERT_TRUE (service.store().addAccount ("carol", hashPassword ("right one", PwhashLevel::interactive)));
        std::vector<std::string> bodies;
        for (int i = 0; i < c.wrongGuesses; ++i)
            bodies.push_back (loginBody ("carol", "guess " + std::to_string (i)));
        if (c.withRightPassword)
            bodies.insert (bodies.begin() + c.wrongGuesses / 2, loginBody ("carol", "right one"));

        auto counts = countByStatus (sendTogether (service, bodies));
        // 401 and 200 together are the attempts that were verified. Every reply must be one of the
        // three statuses, and at least size - 5 must be 429.
        EXPECT_LE (counts[401] + counts[200], 5) << c.name << ": at most the limit was verified";
        EXPECT_EQ (counts[401] + counts[200] + counts[429], static_cast<int> (bodies.size())) << c.name;
        EXPECT_GE (counts[429], static_cast<int> (bodies.size()) - 5) << c.name;
    }
}

TEST (LoginLimitTest, LoginsBeyondTheQueueAreRefusedAtOnceWhileOthersAreServed)
{
    // One hash slot and a queue of two. Of 12 logins sent at once, some must be refused with 503,
    // and at least the three in the slot and the queue must be verified.
    TestService service ([] (ServiceConfig& config)
    {
        config.hashSlots = 1;
        config.loginQueue = 2;
        config.decoyLevel = PwhashLevel::interactive;
    });
    std::vector<std::string> bodies;
    for (int i = 0; i < 12; ++i)
        bodies.push_back (loginBody ("nobody" + std::to_string (i), "x"));

    std::vector<Reply> replies;
    std::thread logins ([&] { replies = sendTogether (service, bodies); });
    // The 50 ms pause lets the logins arrive first, so news is requested while hashing is busy. It
    // must still answer within 500 ms.
    std::this_thread::sleep_for (std::chrono::milliseconds (50));
    const auto begin = std::chrono::steady_clock::now();
    const auto news = service.get ("/api/hub/news");
    const auto took = std::chrono::steady_clock::now() - begin;
    logins.join();

    EXPECT_EQ (news.status, 200);
    EXPECT_LT (took, std::chrono::milliseconds (500)) << "news does not wait for the logins";
    auto counts = countByStatus (replies);
    EXPECT_GE (counts[503], 1) << "a queue of two cannot hold twelve";
    EXPECT_GE (counts[401], 3) << "the slot and the queue are served";
    EXPECT_EQ (counts[401] + counts[503], 12);
    for (const auto& reply : replies)
    {
        if (reply.status != 503)
            continue;
        EXPECT_EQ (reply.json.value ("error", ""), errors::busy);
        // Busy refusals carry the shared busy message and a Retry-After of 1 second, which the
        // load test's client obeys.
        EXPECT_EQ (reply.header ("Retry-After"), "1");
    }
}

// Two failures, then a success. Without the reset, c and d would bring the count to four and the
// last login would get 429.
TEST_F (LoginApiTest, SuccessResetsTheFailureCount)
{
    attempt ("alice", "a");
    attempt ("alice", "b");
    ASSERT_EQ (attempt ("alice", "correct horse").status, 200);
    attempt ("alice", "c");
    attempt ("alice", "d");
    EXPECT_EQ (attempt ("alice", "correct horse").status, 200);
}
} // namespace
