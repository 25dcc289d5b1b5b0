#include "TestService.h"

#include "http/Replies.h"

namespace
{
using namespace hubservice;
using namespace hubservice::test;
using nlohmann::json;

std::string loginBody (const std::string& account, const std::string& password)
{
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
    EXPECT_NE (second.json["token"], first.json["token"]);

    EXPECT_EQ (service.get ("/api/hub/catalog?platform=mac", tokenHeader (token)).status, 200);
}

TEST_F (LoginApiTest, WrongAccountOrPasswordGivesTheSameChineseError)
{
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

    const auto locked = attempt ("alice", "correct horse");
    EXPECT_EQ (locked.status, 429);
    EXPECT_EQ (locked.json.value ("error", ""), "尝试次数过多，请稍后再试");
    EXPECT_FALSE (locked.json.contains ("token"));

    EXPECT_EQ (attempt ("bob", "battery staple").status, 200);
}

TEST_F (LoginApiTest, UnknownAccountsAreLimitedToo)
{
    for (int i = 0; i < 3; ++i)
        attempt ("ghost", "x");
    EXPECT_EQ (attempt ("ghost", "x").status, 429);
}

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
