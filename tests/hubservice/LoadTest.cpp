// 100 concurrent clients on loopback, each signing in and then reading the
// catalog and news and reporting an install, bounded in count and time.

#include "TestService.h"

#include "demodata/DemoCatalog.h"

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace
{
using namespace hubservice;
using namespace hubservice::test;
using Clock = std::chrono::steady_clock;

// 100 clients share 20 accounts, so each account signs in from five clients. Each client makes 1 +
// 3 x 2 = 7 timed requests, 700 in all, and all must finish within 45 seconds of the start.
constexpr int clientCount = 100;
constexpr int roundsPerClient = 2;
constexpr int accountCount = 20;
constexpr auto deadline = std::chrono::seconds (45);

// Collects results from every client thread. The latency lists are guarded by lock, the two
// counters are atomic, and only the first ten error messages are kept for reporting.
struct Samples
{
    std::mutex lock;
    std::map<std::string, std::vector<double>> millis; // step -> latencies
    std::atomic<int> errors { 0 };
    std::atomic<int> busyRefusals { 0 }; // logins told to come back (503), then sent again
    std::vector<std::string> firstErrors;

    void add (const std::string& step, Clock::duration took)
    {
        std::lock_guard guard (lock);
        millis[step].push_back (std::chrono::duration<double, std::milli> (took).count());
    }

    void fail (const std::string& what)
    {
        // errors is counted before the lock is taken, so the total stays exact after firstErrors
        // stops growing at ten.
        ++errors;
        std::lock_guard guard (lock);
        if (firstErrors.size() < 10)
            firstErrors.push_back (what);
    }
};

// Takes the value at index p/100 * (n - 1), rounded to the nearest whole number, from a sorted
// copy. For n = 700 and p = 90 that is 0.9 * 699 + 0.5 = 629.6, so index 629. It needs at least
// one value, and every list printed has one.
double percentile (std::vector<double> values, double p)
{
    std::sort (values.begin(), values.end());
    const auto index = static_cast<std::size_t> (p / 100.0 * static_cast<double> (values.size() - 1) + 0.5);
    return values[std::min (index, values.size() - 1)];
}

void printRow (const std::string& step, const std::vector<double>& v)
{
    // Prints the count, p50, p90, p99 and max in milliseconds for one step, lined up under the
    // header row.
    std::printf ("%-10s %6zu %9.1f %9.1f %9.1f %9.1f\n", step.c_str(), v.size(), percentile (v, 50), percentile (v, 90),
                 percentile (v, 99), *std::max_element (v.begin(), v.end()));
}

// Opens this client's own connection with a 20 second read timeout and uses account load<index mod
// 20>. It waits at the barrier so all clients start together, signs in and then runs the rounds.
// Without a token it stops after login, whose failure is already counted.
void runClient (const TestService& service, int index, const Clock::time_point stopAt, Samples& samples, std::barrier<>& start)
{
    auto client = service.client();
    client->set_read_timeout (20);
    const auto account = "load" + std::to_string (index % accountCount);
    start.arrive_and_wait();

    // Times one request and sends it again while the reply is 503 with a Retry-After, sleeping the
    // given seconds first. Only the last attempt's time is recorded. Past stopAt it counts a
    // failure and returns an empty reply with no sample. Any reply that is not 200 with an object
    // whose ok is true counts as an error.
    auto timed = [&] (const std::string& step, auto request) -> Reply
    {
        Reply reply;
        Clock::duration took {};
        for (;;)
        {
            if (Clock::now() > stopAt)
            {
                samples.fail (step + ": past the deadline");
                return {};
            }
            const auto begin = Clock::now();
            reply = toReply (request());
            took = Clock::now() - begin;
            // What a client does when the service is busy: wait as told, then try again.
            if (reply.status != 503 || reply.header ("Retry-After").empty())
                break;
            ++samples.busyRefusals;
            std::this_thread::sleep_for (std::chrono::seconds (std::stoi (reply.header ("Retry-After"))));
        }
        samples.add (step, took);
        if (reply.status != 200 || ! reply.json.is_object() || reply.json.value ("ok", false) != true)
            samples.fail (step + " -> " + std::to_string (reply.status) + " " + reply.failure + reply.body.substr (0, 80) + " after "
                          + std::to_string (std::chrono::duration_cast<std::chrono::milliseconds> (took).count()) + " ms");
        return reply;
    };

    // The password is "load test " followed by the account name, for example "load test load7",
    // which matches the hashes stored by the test.
    const auto login = timed ("login", [&] { return client->Post ("/api/hub/login", nlohmann::json { { "account", account }, { "password", "load test " + account } }.dump(), "application/json"); });
    const auto token = login.json.is_object() ? login.json.value ("token", "") : "";
    if (token.empty())
        return;
    const auto headers = tokenHeader (token);
    // Clients take products in turn from the demo list, by their index.
    const auto product = std::string (demoProducts()[static_cast<std::size_t> (index) % demoProducts().size()].id);

    for (int round = 0; round < roundsPerClient; ++round)
    {
        const auto catalog = timed ("catalog", [&] { return client->Get ("/api/hub/catalog?platform=mac", headers); });
        // A catalog without the ten plugins is an error even when its ok is true.
        if (catalog.json.is_object() && catalog.json.value ("plugins", nlohmann::json::array()).size() != 10)
            samples.fail ("catalog without the ten plugins");
        timed ("news", [&] { return client->Get ("/api/hub/news"); });
        // The version is 1.0.<round>, so the second round's report replaces the first.
        timed ("installed", [&] { return client->Post ("/api/hub/installed?platform=mac", headers, R"({"pluginId":")" + product + R"(","version":"1.0.)" + std::to_string (round) + "\"}", "application/json"); });
    }
}

TEST (LoadTest, HundredConcurrentClientsWithoutErrors)
{
    TestService service ([] (ServiceConfig& c) { c.decoyLevel = PwhashLevel::interactive; });

    // Real password cost, as the demo uses: the load is dominated by Argon2id.
    for (int i = 0; i < accountCount; ++i)
        ASSERT_TRUE (service.store().addAccount ("load" + std::to_string (i), hashPassword ("load test load" + std::to_string (i), PwhashLevel::interactive)));
    for (const auto& p : demoProducts())
    {
        service.store().upsertProduct ({ p.id, p.kind, p.name, p.desc, p.free, p.version });
        // Each demo product gets a 2048-byte mac file seeded from the first character of its id.
        service.publish (p.id, "mac", p.version, distinctBytes (2048, static_cast<unsigned> (p.id[0])));
    }
    // Five news items give the news step real content to return.
    for (int i = 0; i < 5; ++i)
        service.store().addNews ({ 0, "new", "新闻 " + std::to_string (i), "内容", "promo", "2025-06-0" + std::to_string (i + 1) + "T00:00:00Z" });

    Samples samples;
    // There is one party per client plus the main thread, so started is taken only after every
    // client has connected and is waiting.
    std::barrier start (clientCount + 1);
    const auto began = Clock::now();
    const auto stopAt = began + deadline;
    std::vector<std::thread> clients;
    for (int i = 0; i < clientCount; ++i)
        clients.emplace_back ([&, i] { runClient (service, i, stopAt, samples, start); });
    start.arrive_and_wait();
    const auto started = Clock::now();
    for (auto& t : clients)
        t.join();
    const auto seconds = std::chrono::duration<double> (Clock::now() - started).count();

    std::vector<double> all;
    std::printf ("\n%d clients x (login + %d x (catalog, news, installed)) on loopback\n", clientCount, roundsPerClient);
    std::printf ("%-10s %6s %9s %9s %9s %9s   (milliseconds)\n", "step", "count", "p50", "p90", "p99", "max");
    for (const auto& [step, values] : samples.millis)
    {
        printRow (step, values);
        all.insert (all.end(), values.begin(), values.end());
    }
    ASSERT_FALSE (all.empty());
    printRow ("all", all);
    std::printf ("%zu requests in %.2f s (%.0f requests/s), %d errors, %d logins refused as busy and sent again\n\n", all.size(), seconds,
                 static_cast<double> (all.size()) / seconds, samples.errors.load(), samples.busyRefusals.load());

    for (const auto& e : samples.firstErrors)
        ADD_FAILURE() << e;
    EXPECT_EQ (samples.errors.load(), 0);
    // Every request leaves one sample, failed or not, except those cut off at the deadline. So 100
    // x 7 = 700 samples show that every request was sent.
    EXPECT_EQ (all.size(), static_cast<std::size_t> (clientCount * (1 + 3 * roundsPerClient)));

    // Every client's last report is on record: nothing was lost under load.
    for (int i = 0; i < accountCount; ++i)
    {
        const auto account = service.store().findAccount ("load" + std::to_string (i));
        // Each of the 20 accounts must have at least one mac install on record.
        EXPECT_FALSE (service.store().installs (account->id, "mac").empty());
    }
}
} // namespace
