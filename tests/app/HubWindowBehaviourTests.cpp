/*
 * Drives a HubWindow through HubWindowTestAccess to check sign-in, remembered logins, link
 * opening, the tick counter, installs, catalog selection and the window's lifetime. The helpers
 * build catalog rows in which each non-empty group starts with its own header row, so selection
 * indices count those headers. The fixture gives each test a temporary home, a recording secret
 * store and a window sized 1180 x 780. Network answers come from LoopbackServer and PackageServer.
 * Asynchronous results are awaited with runMessageLoopUntil, which spins the message loop until a
 * condition holds.
 */
#include "HubWindowTestAccess.h"
#include "service/LoopbackServer.h"
#include "service/PackageServer.h"
#include "platform/ProcessLauncher.h"
#include "service/RememberedLogin.h"
#include "service/SiteAddress.h"
#include "support/FakeSecretStores.h"
#include "support/MessageLoop.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace
{
    // Builds a minimal row whose name equals its id, with version "1.0"; plugins are marked free,
    // software rows are not.
    CatalogRow product (const juce::String& id, bool plugin = true)
    {
        CatalogRow row;
        row.id = id;
        row.name = id;
        row.version = "1.0";
        row.isPlugin = plugin;
        row.free = plugin;
        return row;
    }

    // A header row has only a display name and the header flag, no id, so selection must skip it.
    CatalogRow header (const char* title)
    {
        CatalogRow row;
        row.name = juce::String::fromUTF8 (title);
        row.isHeader = true;
        return row;
    }

    // Headers go in only for non-empty groups, so catalog ({ "marlow" }, { "air-eq", "glass-verb"
    // }) gives indices 0 header, 1 marlow, 2 header, 3 air-eq, 4 glass-verb.
    std::vector<CatalogRow> catalog (std::initializer_list<const char*> softwareIds, std::initializer_list<const char*> pluginIds)
    {
        std::vector<CatalogRow> rows;
        if (softwareIds.size() > 0)
            rows.push_back (header ("大件软件"));
        for (auto* id : softwareIds)
            rows.push_back (product (id, false));
        if (pluginIds.size() > 0)
            rows.push_back (header ("音频插件"));
        for (auto* id : pluginIds)
            rows.push_back (product (id));
        return rows;
    }

    // Creates the save file's folder first so the write can succeed in a fresh temporary home;
    // tests write "demo\r\n" so that a new window looks "demo" up in its secret store.
    void writeLoginFile (const juce::String& content)
    {
        auto file = loginSaveFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content, false, false, nullptr);
    }

    class HubWindowBehaviour : public testing::Test
    {
    protected:
        // A fixed size gives layout-dependent checks, such as the badge bounds, known geometry.
        HubWindowBehaviour() { window.setSize (1180, 780); }

        // Members are built in declaration order, so the temporary home exists before the window
        // is made and outlives it.
        TemporaryHome home;
        std::shared_ptr<RecordingSecretStore> store = std::make_shared<RecordingSecretStore>();
        HubWindow window { store };
        HubWindowTestAccess access { window };
    };
}

TEST_F (HubWindowBehaviour, LoginNeedsBothAccountAndPassword)
{
    struct Case { const char* account; const char* password; };
    // The three cases are an empty account, a spaces-only account and an empty password; each must
    // give the same prompt and start nothing.
    for (auto c : { Case { "", "secret" }, Case { "   ", "secret" }, Case { "demo", "" } })
    {
        // Clearing the label first stops text left over from the previous case from passing the
        // check.
        access.statusLabel().setText ({}, juce::dontSendNotification);
        access.accountEditor().setText (c.account, false);
        access.passwordEditor().setText (c.password, false);
        window.startLogin();
        EXPECT_EQ (access.statusLabel().getText(), juce::String::fromUTF8 ("请输入账号和密码"))
            << "account \"" << c.account << "\", password \"" << c.password << "\"";
    }
}

// The account is trimmed both for the request and for the account button, while the password goes
// out exactly as typed, spaces included.
TEST_F (HubWindowBehaviour, SuccessfulLoginShowsTheTrimmedAccountAndClearsTheNotice)
{
    LoopbackServer server;
    server.setReply ("/login", 200, R"({"ok":true,"token":"t-1"})");
    access.setLoginUrl (server.url ("/login"));

    access.setNotice ("old notice");
    access.accountEditor().setText ("  demo  ", false);
    access.passwordEditor().setText (" pw ", false);
    window.startLogin();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return window.isSignedIn(); }));
    EXPECT_EQ (access.token(), "t-1");
    EXPECT_EQ (access.accountButton().getButtonText(), juce::String::fromUTF8 ("账号：demo"));
    EXPECT_EQ (access.notice(), juce::String());
    EXPECT_TRUE (access.child ("itemsViewport").isVisible());
    EXPECT_FALSE (access.child ("loginButton").isVisible());

    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].body, R"({"account":"demo","password":" pw "})");

    // Logging out must bring the login form back and hide the product detail panel.
    window.logout();
    EXPECT_FALSE (window.isSignedIn());
    EXPECT_EQ (access.statusLabel().getText(), juce::String::fromUTF8 ("已退出登录"));
    EXPECT_TRUE (access.child ("loginButton").isVisible());
    EXPECT_FALSE (access.child ("detailPanel").isVisible());
}

// A 401 reply carrying an "error" field: the status label shows that text, and the login button is
// disabled only while the attempt runs.
TEST_F (HubWindowBehaviour, ARefusedLoginShowsTheServiceText)
{
    LoopbackServer server;
    server.setReply ("/login", 401, R"({"ok":false,"error":"wrong"})");
    access.setLoginUrl (server.url ("/login"));

    access.accountEditor().setText ("demo", false);
    access.passwordEditor().setText ("bad", false);
    window.startLogin();
    EXPECT_FALSE (access.child ("loginButton").isEnabled()); // while the attempt runs

    ASSERT_TRUE (runMessageLoopUntil ([&] { return access.statusLabel().getText() == "wrong"; }));
    EXPECT_FALSE (window.isSignedIn());
    EXPECT_TRUE (access.child ("loginButton").isEnabled());
}

// A remembered login fills both fields and ticks the toggle only when both fields are empty; if
// either field holds typed text, nothing is changed and the toggle stays off.
TEST_F (HubWindowBehaviour, RememberedLoginNeverOverwritesWhatTheUserTyped)
{
    struct Case { const char* name; const char* typedAccount; const char* typedPassword; bool filled; };

    for (auto c : { Case { "nothing typed", "", "", true },
                    Case { "account typed", "me", "", false },
                    Case { "password typed", "", "mine", false } })
    {
        writeLoginFile ("demo\r\n");
        auto remembered = std::make_shared<RecordingSecretStore>();
        remembered->store ("demo", "stored-pw");

        HubWindow other (remembered);
        HubWindowTestAccess otherAccess (other);
        otherAccess.accountEditor().setText (c.typedAccount, false);
        otherAccess.passwordEditor().setText (c.typedPassword, false);

        // First waits until the store has been asked for "demo", then runs the loop another 100 ms
        // so that a late fill would have time to land before the checks.
        runMessageLoopUntil ([&] { return remembered->callsSoFar().contains ("lookup demo"); });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

        EXPECT_EQ (otherAccess.accountEditor().getText(), c.filled ? juce::String ("demo") : juce::String (c.typedAccount)) << c.name;
        EXPECT_EQ (otherAccess.passwordEditor().getText(), c.filled ? juce::String ("stored-pw") : juce::String (c.typedPassword)) << c.name;
        EXPECT_EQ (otherAccess.rememberToggle().getToggleState(), c.filled) << c.name;
    }
}

// The register and forgot links both open /register, and the account button opens /account; each
// click must launch the platform opener exactly once with the page URL.
TEST_F (HubWindowBehaviour, LinksOpenTheSitePagesThroughTheOpener)
{
    std::vector<juce::StringArray> launches;
    platformtesting::setLauncherForTests ([&launches] (const juce::StringArray& arguments)
    {
        launches.push_back (arguments);
        return true;
    });

    for (auto [child, page] : { std::pair { "registerLink", "/register" }, std::pair { "forgotLink", "/register" },
                                std::pair { "accountButton", "/account" } })
    {
        launches.clear();
        dynamic_cast<juce::Button&> (access.child (child)).triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);

        ASSERT_EQ (launches.size(), 1u) << child;
        EXPECT_EQ (launches[0], juce::StringArray (juce::String (currentPlatform().opener), sitePageUrl (page).toString (true))) << child;
    }

    // The launcher lambda captures `launches` by reference, so it is replaced before that vector
    // goes out of scope.
    platformtesting::setLauncherForTests ({});
}

// While signed out, ticks leave the counter at 0; after sign-in, each tick counts.
TEST_F (HubWindowBehaviour, TimerDoesNothingWhileSignedOut)
{
    for (int i = 0; i < 100; ++i)
        access.tick();
    EXPECT_EQ (access.tickCount(), 0);

    access.signIn();
    for (int i = 0; i < 100; ++i)
        access.tick();
    EXPECT_EQ (access.tickCount(), 100);
}

// The counter wraps back to 0 on the 9000th tick, so the next tick reads 1.
TEST_F (HubWindowBehaviour, TimerWrapsItsNewsCountEvery9000Ticks)
{
    access.signIn();
    for (int i = 0; i < 9000; ++i)
        access.tick();
    EXPECT_EQ (access.tickCount(), 0);
    access.tick();
    EXPECT_EQ (access.tickCount(), 1);
}

TEST_F (HubWindowBehaviour, TimerShowsTheBadgeOnlyWhileADownloadIsActive)
{
    access.signIn();
    access.tick();
    EXPECT_FALSE (access.child ("downloadBadge").isVisible());

    access.addActiveDownload();
    access.tick();
    EXPECT_TRUE (access.child ("downloadBadge").isVisible());
    // The badge sits at 612..802, ending where the news button begins in the signed-in header.
    EXPECT_EQ (access.child ("downloadBadge").getBounds(), juce::Rectangle<int> (612, 8, 190, 48));
}

// The row points at the package server with a matching hash and size. The first click starts a
// download; a second click on the same product only sets the busy notice and does not add a second
// task.
TEST_F (HubWindowBehaviour, AProductIsInstalledOnceAtATimeAndASecondClickIsToldSo)
{
    PackageServer server;
    auto row = product ("echo");
    row.name = "Echo";
    row.url = server.url ("/stall").toString (true);
    row.sha256 = server.bodySha256();
    row.size = (juce::int64) server.body().size();

    window.onRowAction (row);
    EXPECT_EQ (access.notice(), juce::String::fromUTF8 ("Echo 开始下载…"));

    window.onRowAction (row);
    EXPECT_EQ (access.notice(), juce::String::fromUTF8 ("Echo 正在安装，请稍候"));
    EXPECT_EQ (window.downloadTasks().size(), 1u);
}

// In this catalog, index 1 is marlow and index 4 is glass-verb. The indices -1, 5 and 100 are out
// of range, and 0 and 2 are headers, so none of them may change the selection.
TEST_F (HubWindowBehaviour, SelectionIgnoresNegativePastTheEndAndHeaderRows)
{
    access.deliverCatalog (catalog ({ "marlow" }, { "air-eq", "glass-verb" }));
    window.selectRow (1);
    ASSERT_EQ (access.selectedId(), "marlow");

    for (int index : { -1, 5, 100, 0, 2 })
    {
        window.selectRow (index);
        EXPECT_EQ (access.selectedId(), "marlow") << "index " << index;
    }

    window.selectRow (4);
    EXPECT_EQ (access.selectedId(), "glass-verb");
    EXPECT_EQ (access.detailPanel().row.id, "glass-verb");
}

// A catalog that arrives while signed out selects nothing; signing in then selects the first
// product, which is index 1, after the header.
TEST_F (HubWindowBehaviour, FirstSignInSelectsTheFirstProduct)
{
    access.deliverCatalog (catalog ({}, { "air-eq", "glass-verb" }));
    EXPECT_EQ (access.itemsPage().selectedIndex, -1);

    access.signIn();
    EXPECT_EQ (access.selectedId(), "air-eq");
    EXPECT_TRUE (access.detailPanel().hasRow);
}

// The new order is header 0, marlow 1, stagebox 2, mixbench 3, header 4, glass-verb 5, air-eq 6,
// so the selection follows the id from index 4 to index 5.
TEST_F (HubWindowBehaviour, RefetchKeepsTheSelectedProductWhereverItMoved)
{
    access.deliverCatalog (catalog ({ "marlow" }, { "air-eq", "glass-verb" }));
    window.selectRow (4);

    access.deliverCatalog (catalog ({ "marlow", "stagebox", "mixbench" }, { "glass-verb", "air-eq" }));
    EXPECT_EQ (access.itemsPage().selectedIndex, 5);
    EXPECT_EQ (access.selectedId(), "glass-verb");
    EXPECT_EQ (access.detailPanel().row.id, "glass-verb");
}

// When the selected id is gone, the first product is selected (stagebox). An empty catalog leaves
// no selection, a zero-height page and an empty detail panel.
TEST_F (HubWindowBehaviour, RefetchWithoutTheSelectedProductSelectsTheFirstOne)
{
    access.deliverCatalog (catalog ({ "marlow" }, { "air-eq", "glass-verb" }));
    window.selectRow (4);

    access.deliverCatalog (catalog ({ "stagebox" }, { "air-eq" }));
    EXPECT_EQ (access.selectedId(), "stagebox");
    EXPECT_EQ (access.detailPanel().row.id, "stagebox");

    access.deliverCatalog ({});
    EXPECT_EQ (access.itemsPage().selectedIndex, -1);
    EXPECT_EQ (access.itemsPage().getHeight(), 0);
    EXPECT_FALSE (access.detailPanel().hasRow) << "the panel still shows a product the list no longer has";
}

// The nameless row starts at index 3, after header, air-eq and glass-verb. The insertion at begin
// () + 1 lands after the header and moves it to index 4, yet it stays selected.
TEST_F (HubWindowBehaviour, RefetchKeepsASelectedProductThatHasNoId)
{
    auto rows = catalog ({}, { "air-eq", "glass-verb" });
    rows.push_back (product (""));
    rows.back().name = "Nameless";
    access.deliverCatalog (rows);
    window.selectRow (3);
    ASSERT_EQ (access.detailPanel().row.name, "Nameless");

    rows.insert (rows.begin() + 1, product ("wide-stage"));
    access.deliverCatalog (rows);
    EXPECT_EQ (access.itemsPage().selectedIndex, 4);
    EXPECT_EQ (access.detailPanel().row.name, "Nameless");
}

TEST (HubWindowLifetime, StatusPostedAfterTheWindowIsGoneIsDropped)
{
    TemporaryHome home;
    auto store = std::make_shared<RecordingSecretStore>();
    auto window = std::make_unique<HubWindow> (store);
    HubWindowTestAccess access (*window);

    // A status set on the message thread appears once the dispatch loop has run.
    window->setStatus ("first");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (access.statusLabel().getText(), "first");

    // Posted from another thread, delivered after the window was deleted. A second window
    // made meanwhile usually lands at the same address: a post that held the raw pointer
    // would show "late" there (and the sanitizer builds would report the use after free).
    std::thread ([&] { window->setStatus ("late"); }).join();
    window.reset();
    HubWindow second (store);
    HubWindowTestAccess secondAccess (second);

    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_NE (secondAccess.statusLabel().getText(), "late");
}

namespace
{
    using Clock = std::chrono::steady_clock;

    // Elapsed whole milliseconds on the steady clock, so changes to the wall clock cannot skew the
    // timing checks.
    long long millisecondsSince (Clock::time_point start)
    {
        return std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    }
}

// Destroying the window while a sign-in request is unanswered must return in under 3 s.
TEST (HubWindowLifetime, ClosingDuringASignInWaitsAtMostThreeSeconds)
{
    TemporaryHome home;
    LoopbackServer server; // "/hang" answers only when the server goes, after the window
    auto window = std::make_unique<HubWindow> (std::make_shared<RecordingSecretStore>());
    HubWindowTestAccess access (*window);
    access.setLoginUrl (server.url ("/hang"));

    access.accountEditor().setText ("demo", false);
    access.passwordEditor().setText ("pw", false);
    window->startLogin();
    // Gives the sign-in request time to be under way before the window is destroyed.
    juce::Thread::sleep (200);

    const auto started = Clock::now();
    window.reset();
    EXPECT_LT (millisecondsSince (started), 3000);
}

// Both the start-up lookup and the remember-on store go to a store that never answers. Sign-in
// must still finish within 2 s, closing must take under 3 s, and the store must see a cancel.
TEST (HubWindowLifetime, APasswordStoreThatNeverAnswersHoldsUpNeitherSignInNorClosing)
{
    TemporaryHome home;
    writeLoginFile ("demo\r\n"); // so the start-up load asks the store, which hangs

    LoopbackServer server;
    server.setReply ("/login", 200, R"({"ok":true,"token":"t-1"})");

    auto store = std::make_shared<HangingSecretStore>();
    auto window = std::make_unique<HubWindow> (store);
    HubWindowTestAccess access (*window);
    access.setLoginUrl (server.url ("/login"));
    // With the toggle on, completing the sign-in also calls the hanging store.
    access.rememberToggle().setToggleState (true, juce::dontSendNotification);

    access.accountEditor().setText ("demo", false);
    access.passwordEditor().setText ("pw", false);
    window->startLogin();

    const auto signInStarted = Clock::now();
    ASSERT_TRUE (runMessageLoopUntil ([&] { return window->isSignedIn(); }, 2000));
    EXPECT_LT (millisecondsSince (signInStarted), 2000);

    const auto closeStarted = Clock::now();
    window.reset();
    EXPECT_LT (millisecondsSince (closeStarted), 3000);
    EXPECT_TRUE (store->wasCancelled());
}

TEST_F (HubWindowBehaviour, RememberPasswordCountsAsTheToggleStandsWhenTheSignInCompletes)
{
    // The completion is posted to the message loop, so a change made before the loop runs
    // is a change made while "请稍候…" shows.
    struct Case { bool atClick, atCompletion; const char* expectedCall; const char* unexpectedCall; };

    // Each case flips the toggle between the click and the completion; only the value at
    // completion decides whether the store records a store or a remove of "demo".
    for (auto c : { Case { false, true, "store demo", "remove demo" }, Case { true, false, "remove demo", "store demo" } })
    {
        loginSaveFile().deleteFile(); // so the new window has nothing to fill in
        auto recorded = std::make_shared<RecordingSecretStore>();
        HubWindow other (recorded);
        HubWindowTestAccess otherAccess (other);

        LoopbackServer server;
        server.setReply ("/login", 200, R"({"ok":true,"token":"t-1"})");
        otherAccess.setLoginUrl (server.url ("/login"));

        otherAccess.accountEditor().setText ("demo", false);
        otherAccess.passwordEditor().setText ("pw", false);
        otherAccess.rememberToggle().setToggleState (c.atClick, juce::dontSendNotification);
        other.startLogin();
        // The wait text shows at once, before the posted completion runs, so the toggle change on
        // the next line counts as one made during the wait.
        EXPECT_EQ (otherAccess.statusLabel().getText(), juce::String::fromUTF8 ("请稍候…"));
        otherAccess.rememberToggle().setToggleState (c.atCompletion, juce::dontSendNotification);

        ASSERT_TRUE (runMessageLoopUntil ([&] { return recorded->callsSoFar().contains (c.expectedCall); })) << c.expectedCall;
        EXPECT_TRUE (other.isSignedIn());
        EXPECT_FALSE (recorded->callsSoFar().contains (c.unexpectedCall)) << recorded->callsSoFar().joinIntoString (", ");
    }
}

TEST_F (HubWindowBehaviour, ASignInThatCannotStartSaysSoAndLeavesTheFormUsable)
{
    // With no sign-in thread able to start, the window must show an error and re-enable the form
    // instead of hanging on the wait text.
    access.stopSignIns(); // from now on no sign-in thread starts

    access.accountEditor().setText ("demo", false);
    access.passwordEditor().setText ("pw", false);
    window.startLogin();

    EXPECT_EQ (access.statusLabel().getText(), juce::String::fromUTF8 ("无法登录，请稍后再试"));
    EXPECT_TRUE (access.child ("loginButton").isEnabled());
    EXPECT_FALSE (window.isSignedIn());
}

// The report must carry the token that was current when the install was queued, not the token of
// whoever is signed in when it finishes.
TEST_F (HubWindowBehaviour, AnInstallIsReportedForTheAccountThatQueuedIt)
{
    LoopbackServer server;
    server.setReply ("/installed", 200, R"({"ok":true})");
    access.reportInstallsTo (server.url ("/installed?platform=linux"));

    access.signIn ("token-of-a");
    auto row = product ("echo");
    // A closed-port URL, so no real download finishes; the test reports the completion itself.
    row.url = LoopbackServer::closedPortUrl ("/echo.zip").toString (true);
    window.startInstall (row);

    const auto tasks = window.downloadTasks();
    ASSERT_EQ (tasks.size(), 1u);
    EXPECT_EQ (tasks[0]->token, "token-of-a");

    // Someone else signs in before the install completes.
    window.logout();
    access.signIn ("token-of-b");
    // Completes the task after account b has signed in, so the check below shows that the report
    // still uses token-of-a.
    window.onTaskInstalled (tasks[0]);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return ! server.requests().empty(); }));
    const auto requests = server.requests();
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].header ("x-hub-token"), "token-of-a");
    EXPECT_EQ (requests[0].body, R"({"pluginId":"echo","version":"1.0"})");
}
