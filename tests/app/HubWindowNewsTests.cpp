/*
 * Tests HubWindow's news handling in a signed-in window whose first news refresh has finished. It
 * covers how action strings select products or open the offers page, scrolling to a selected
 * product, card clicks reaching the window, the news button toggle and how refresh replies fill or
 * keep the page. A last test checks that an unanswered timed refresh leaves the message thread
 * responsive and is cancelled on close. RecordingLauncher swaps in a launcher that records
 * argument lists for the scope of one object.
 */
#include "HubWindowTestAccess.h"
#include "platform/PlatformTable.h"
#include "platform/ProcessLauncher.h"
#include "service/SiteAddress.h"
#include "support/MessageLoop.h"
#include "support/PixelHelpers.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace
{
    // Header rows get no id and the software header title; other rows use the id as their name,
    // with version "1.0".
    CatalogRow row (const juce::String& id, bool isHeader = false)
    {
        CatalogRow r;
        r.id = id;
        r.name = isHeader ? juce::String::fromUTF8 ("大件软件") : id;
        r.version = "1.0";
        r.isHeader = isHeader;
        return r;
    }

    /** Records what would have been started instead of starting it. */
    struct RecordingLauncher
    {
        // The lambda captures `this`, so the destructor must clear it before the object dies.
        RecordingLauncher()
        {
            platformtesting::setLauncherForTests ([this] (const juce::StringArray& arguments)
            {
                started.push_back (arguments);
                return true;
            });
        }

        ~RecordingLauncher() { platformtesting::setLauncherForTests (nullptr); }

        std::vector<juce::StringArray> started;
    };

    class HubWindowNews : public testing::Test
    {
    protected:
        // Waits for the refresh that has been started to finish, so each test begins with no
        // request in flight.
        HubWindowNews()
        {
            window.setSize (1180, 780);
            access.signIn();
            EXPECT_TRUE (runMessageLoopUntil ([this] { return ! access.newsFeed().isRefreshing(); }));
        }

        TemporaryHome home;
        HubWindow window;
        HubWindowTestAccess access { window };
    };
}

TEST_F (HubWindowNews, ActionsOpenTheOffersPageOrSelectAProductAndClose)
{
    // Indices: 0 header, 1 marlow, 2 mixbench, 3 header, 4 abc, 5 velvet-comp.
    access.deliverCatalog ({ row ({}, true), row ("marlow"), row ("mixbench"), row ({}, true), row ("abc"), row ("velvet-comp") });
    const juce::StringArray offersPage { currentPlatform().opener, siteRoot() + "/plugins" };

    struct Case { const char* action; const char* selected; bool popStaysOpen; bool opensOffers; };
    // "promo" opens the offers page and keeps the pop-up open. Text with a colon closes the pop-up
    // and selects the id after it when that id exists: any prefix or none works, ids match by
    // case, and "x:abc:1" still reaches abc. Text without a colon, or empty text, changes nothing.
    const Case cases[] = {
        { "promo", "marlow", true, true },
        { "product:abc", "abc", false, false },
        { "x:abc:1", "abc", false, false },
        { ":abc", "abc", false, false },
        { "update:velvet-comp", "velvet-comp", false, false },
        { "abc", "marlow", true, false },
        { "", "marlow", true, false },
        { "word:", "marlow", false, false },
        { "product:ABC", "marlow", false, false },
        { "product:unknown", "marlow", false, false },
    };

    for (const auto& c : cases)
    {
        // A fresh launcher in each case, so `started` holds only that case's launches.
        RecordingLauncher launcher;
        window.selectRow (1);
        access.newsPop().setVisible (true);

        window.handleNewsAction (c.action);

        EXPECT_EQ (access.selectedId(), juce::String (c.selected)) << "\"" << c.action << "\"";
        EXPECT_EQ (access.detailPanel().row.id, juce::String (c.selected)) << "\"" << c.action << "\"";
        EXPECT_EQ (access.newsPop().isVisible(), c.popStaysOpen) << "\"" << c.action << "\"";
        EXPECT_EQ (launcher.started, c.opensOffers ? std::vector<juce::StringArray> { offersPage }
                                                   : std::vector<juce::StringArray> {})
            << "\"" << c.action << "\"";
    }
}

// Builds p0..p19 at indices 1..20 under one header. Jumping down puts the row's bottom at the
// viewport bottom, a row already in view leaves the scroll alone, and jumping up puts the row's
// top at the viewport top.
TEST_F (HubWindowNews, AProductActionScrollsTheListToTheProduct)
{
    std::vector<CatalogRow> rows { row ({}, true) };
    for (int i = 0; i < 20; ++i)
        rows.push_back (row ("p" + juce::String (i)));
    access.deliverCatalog (rows);

    auto& viewport = dynamic_cast<juce::Viewport&> (access.child ("itemsViewport"));
    const auto shows = [&viewport, this] (int index)
    {
        const auto span = access.itemsPage().rowSpan (index);
        const auto top = viewport.getViewPositionY();
        return span.getStart() >= top && span.getEnd() <= top + viewport.getViewHeight();
    };
    ASSERT_TRUE (shows (1));
    ASSERT_FALSE (shows (20));

    window.handleNewsAction ("product:p19");
    EXPECT_EQ (access.selectedId(), "p19");
    EXPECT_TRUE (shows (20));
    EXPECT_EQ (viewport.getViewPositionY() + viewport.getViewHeight(), access.itemsPage().rowSpan (20).getEnd());

    // A row in view leaves the list where it is.
    const auto bottom = viewport.getViewPositionY();
    ASSERT_TRUE (shows (13));
    window.handleNewsAction ("product:p12");
    EXPECT_EQ (viewport.getViewPositionY(), bottom);

    window.handleNewsAction ("product:p0");
    EXPECT_TRUE (shows (1));
    EXPECT_EQ (viewport.getViewPositionY(), access.itemsPage().rowSpan (1).getStart());
}

// With a 26 px top band and 86 px cards, the second card spans 112..198, so a click at y 120 hits
// it and its "product:abc" action.
TEST_F (HubWindowNews, ACardClickReachesTheActionThroughThePage)
{
    access.deliverCatalog ({ row ({}, true), row ("marlow"), row ("abc") });
    window.selectRow (1);
    access.newsPop().setVisible (true);

    NewsItem item;
    item.type = "new";
    item.action = "product:abc";
    access.newsPage().show ({ NewsItem {}, item }, "10:00", 426);
    access.newsPage().mouseUp (testpixels::mouseUpAt (access.newsPage(), { 100.0f, 120.0f }));

    EXPECT_EQ (access.selectedId(), "abc");
    EXPECT_FALSE (access.newsPop().isVisible());
}

// Each click on the news button flips the pop-up's visibility.
TEST_F (HubWindowNews, TheNewsButtonOpensAndClosesThePopUp)
{
    EXPECT_FALSE (access.newsPop().isVisible());
    access.clickNewsButton();
    EXPECT_TRUE (access.newsPop().isVisible());
    access.clickNewsButton();
    EXPECT_FALSE (access.newsPop().isVisible());
}

// The time is read before and after, in case the minute turns during the fetch. Two items give 26
// + 2 x 86 = 198 px at width 426. A 500 reply, "ok":false or a non-JSON body each keep the items
// and the time, while an empty list shrinks the page to its 26 px band.
TEST_F (HubWindowNews, ARefreshFillsThePageAndAFailedOneKeepsItAndItsTime)
{
    LoopbackServer server;
    server.setReply ("/api/hub/news", 200,
                     R"({"ok":true,"news":[{"type":"promo","title":"A","action":"promo"},{"type":"new","title":"B"}]})");
    access.useNewsFrom (server.url ("/api/hub/news"));
    auto& page = access.newsPage();

    const auto before = juce::Time::getCurrentTime().formatted ("%H:%M");
    window.fetchNews();
    ASSERT_TRUE (runMessageLoopUntil ([&page] { return page.items.size() == 2; }));
    const auto after = juce::Time::getCurrentTime().formatted ("%H:%M");

    EXPECT_TRUE (page.updatedText == before || page.updatedText == after) << page.updatedText;
    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 426, 198));
    EXPECT_EQ (server.requests().at (0).headerCount ("x-hub-token"), 0u) << "news goes without the token";

    const auto shownTime = page.updatedText;
    for (auto [status, body] : { std::pair<int, const char*> { 500, R"({"ok":true,"news":[]})" },
                                 std::pair<int, const char*> { 200, R"({"ok":false})" },
                                 std::pair<int, const char*> { 200, "not json" } })
    {
        server.setReply ("/api/hub/news", status, body);
        window.fetchNews();
        ASSERT_TRUE (runMessageLoopUntil ([this] { return ! access.newsFeed().isRefreshing(); }));
        // Extra loop time after the request ends, so a late update of the page would show before
        // the checks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
        EXPECT_EQ (page.items.size(), 2u) << status << " " << body;
        EXPECT_EQ (page.updatedText, shownTime) << status << " " << body;
    }

    server.setReply ("/api/hub/news", 200, R"({"ok":true,"news":[]})");
    window.fetchNews();
    ASSERT_TRUE (runMessageLoopUntil ([&page] { return page.items.empty(); }));
    EXPECT_EQ (page.getHeight(), 26);
}

// Six cards make 26 + 6 x 86 = 542 px, more than the pop-up shows, so the page narrows by the
// scroll bar's thickness to fit the visible width, and no horizontal bar appears.
TEST_F (HubWindowNews, APageTallerThanThePopUpLeavesRoomForItsScrollBar)
{
    LoopbackServer server;
    server.setReply ("/api/hub/news", 200, R"({"ok":true,"news":[{},{},{},{},{},{}]})");
    access.useNewsFrom (server.url ("/api/hub/news"));
    auto& page = access.newsPage();
    auto& viewport = access.newsPop().viewport;

    window.fetchNews();
    ASSERT_TRUE (runMessageLoopUntil ([&page] { return page.items.size() == 6; }));

    EXPECT_EQ (page.getBounds(), juce::Rectangle<int> (0, 0, 426 - viewport.getScrollBarThickness(), 6 * 86 + 26));
    EXPECT_EQ (page.getWidth(), viewport.getMaximumVisibleWidth());
    EXPECT_FALSE (viewport.getHorizontalScrollBar().isVisible());
}

// The first 8999 ticks must not start a refresh; the 9000th sends one that the server never
// answers. Five posted calls must each run within 50 ms, which shows the message thread is not
// blocked, and destroying the window must take under 1 s.
TEST (HubWindowNewsTimer, TheFiveMinuteRefreshAgainstASilentServiceLeavesTheMessageThreadFree)
{
    TemporaryHome home;
    LoopbackServer server;
    auto window = std::make_unique<HubWindow>();
    HubWindowTestAccess access (*window);
    access.signIn();
    ASSERT_TRUE (runMessageLoopUntil ([&access] { return ! access.newsFeed().isRefreshing(); }));

    access.useNewsFrom (server.url ("/hang"));

    // The window's own timer ticks too whenever the message loop runs.
    while (access.tickCount() < 8999)
        access.tick();
    ASSERT_FALSE (access.newsFeed().isRefreshing());

    // The 9000th tick starts the request, which the server never answers.
    auto started = juce::Time::getMillisecondCounterHiRes();
    access.tick();
    EXPECT_TRUE (access.newsFeed().isRefreshing());

    for (int i = 0; i < 5; ++i)
    {
        bool answered = false;
        juce::MessageManager::callAsync ([&answered] { answered = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&answered] { return answered; }, 2000));
        EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 50.0) << "posted call " << i;

        // The pause separates the probes, and the clock is restarted so that each probe measures
        // only its own delay.
        juce::Thread::sleep (60);
        started = juce::Time::getMillisecondCounterHiRes();
    }

    EXPECT_TRUE (access.newsFeed().isRefreshing()) << "the request should still be waiting";

    // Quitting cancels the request instead of waiting for it.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    window.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, 1000.0);
}
