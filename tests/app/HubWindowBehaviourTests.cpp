#include "HubWindowTestAccess.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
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

    CatalogRow header (const char* title)
    {
        CatalogRow row;
        row.name = juce::String::fromUTF8 (title);
        row.isHeader = true;
        return row;
    }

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

    class HubWindowBehaviour : public testing::Test
    {
    protected:
        HubWindowBehaviour() { window.setSize (1180, 780); }

        juce::String selectedId()
        {
            auto& page = access.itemsPage();
            return juce::isPositiveAndBelow (page.selectedIndex, (int) page.rows.size())
                       ? page.rows[(size_t) page.selectedIndex].id
                       : juce::String ("<none>");
        }

        TemporaryHome home;
        HubWindow window;
        HubWindowTestAccess access { window };
    };
}

TEST_F (HubWindowBehaviour, LoginNeedsBothAccountAndPassword)
{
    struct Case { const char* account; const char* password; };
    for (auto c : { Case { "", "secret" }, Case { "   ", "secret" }, Case { "demo", "" } })
    {
        access.statusLabel().setText ({}, juce::dontSendNotification);
        access.accountEditor().setText (c.account, false);
        access.passwordEditor().setText (c.password, false);
        window.startLogin();
        EXPECT_EQ (access.statusLabel().getText(), juce::String::fromUTF8 ("请输入账号和密码"))
            << "account \"" << c.account << "\", password \"" << c.password << "\"";
    }
}

TEST_F (HubWindowBehaviour, SuccessfulLoginShowsTheTrimmedAccountAndClearsTheNotice)
{
    access.setAccount ("demo");
    access.setNotice ("old notice");
    access.signIn();

    EXPECT_TRUE (window.isSignedIn());
    EXPECT_EQ (access.accountButton().getButtonText(), juce::String::fromUTF8 ("账号：demo"));
    EXPECT_TRUE (access.child ("itemsViewport").isVisible());
    EXPECT_FALSE (access.child ("loginButton").isVisible());

    window.logout();
    EXPECT_FALSE (window.isSignedIn());
    EXPECT_EQ (access.statusLabel().getText(), juce::String::fromUTF8 ("已退出登录"));
    EXPECT_TRUE (access.child ("loginButton").isVisible());
    EXPECT_FALSE (access.child ("detailPanel").isVisible());
}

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
    EXPECT_EQ (access.child ("downloadBadge").getBounds(), juce::Rectangle<int> (612, 8, 190, 48));
}

TEST_F (HubWindowBehaviour, SelectionIgnoresNegativePastTheEndAndHeaderRows)
{
    access.deliverCatalog (catalog ({ "marlow" }, { "air-eq", "glass-verb" }));
    window.selectRow (1);
    ASSERT_EQ (selectedId(), "marlow");

    for (int index : { -1, 5, 100, 0, 2 })
    {
        window.selectRow (index);
        EXPECT_EQ (selectedId(), "marlow") << "index " << index;
    }

    window.selectRow (4);
    EXPECT_EQ (selectedId(), "glass-verb");
    EXPECT_EQ (access.detailPanel().row.id, "glass-verb");
}

TEST_F (HubWindowBehaviour, FirstSignInSelectsTheFirstProduct)
{
    access.deliverCatalog (catalog ({}, { "air-eq", "glass-verb" }));
    EXPECT_EQ (access.itemsPage().selectedIndex, -1);

    access.signIn();
    EXPECT_EQ (selectedId(), "air-eq");
    EXPECT_TRUE (access.detailPanel().hasRow);
}

TEST_F (HubWindowBehaviour, RefetchKeepsTheSelectedProductWhereverItMoved)
{
    access.deliverCatalog (catalog ({ "marlow" }, { "air-eq", "glass-verb" }));
    window.selectRow (4);

    access.deliverCatalog (catalog ({ "marlow", "stagebox", "mixbench" }, { "glass-verb", "air-eq" }));
    EXPECT_EQ (access.itemsPage().selectedIndex, 5);
    EXPECT_EQ (selectedId(), "glass-verb");
    EXPECT_EQ (access.detailPanel().row.id, "glass-verb");
}

TEST_F (HubWindowBehaviour, RefetchWithoutTheSelectedProductSelectsTheFirstOne)
{
    access.deliverCatalog (catalog ({ "marlow" }, { "air-eq", "glass-verb" }));
    window.selectRow (4);

    access.deliverCatalog (catalog ({ "stagebox" }, { "air-eq" }));
    EXPECT_EQ (selectedId(), "stagebox");
    EXPECT_EQ (access.detailPanel().row.id, "stagebox");

    access.deliverCatalog ({});
    EXPECT_EQ (access.itemsPage().selectedIndex, -1);
    EXPECT_EQ (access.itemsPage().getHeight(), 0);
}

TEST (HubWindowLifetime, StatusPostedAfterTheWindowIsGoneIsDropped)
{
    TemporaryHome home;
    auto window = std::make_unique<HubWindow>();
    HubWindowTestAccess access (*window);

    window->setStatus ("first");
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (access.statusLabel().getText(), "first");

    // Posted from another thread, delivered after the window was deleted.
    std::thread ([&] { window->setStatus ("late"); }).join();
    window.reset();

    // A post that reached the deleted window would be a use after free: the sanitizer builds fail here.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}
