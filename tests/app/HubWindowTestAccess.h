/*
 * Wraps one HubWindow by reference and exposes its private widgets, news feed, sign-in, catalog,
 * download list and install record to tests. Tests can then drive the window's callbacks directly,
 * such as login completion, timer ticks, catalog delivery and button clicks, and inspect layout
 * and text without a network. The constructor points the news feed at a closed loopback port
 * before any test can sign in. Edits to the download list take the download manager's lock,
 * because the window's threads share that list. Named children are looked up through a map that is
 * rebuilt on every lookup.
 */
#pragma once

#include "app/HubWindow.h"
#include "service/LoopbackServer.h"

#include <map>

/** Reaches the hub window's private state for tests that check layout and painting. */
class HubWindowTestAccess
{
public:
    explicit HubWindowTestAccess (HubWindow& w) : window (w)
    {
        // Signing in refreshes the news: keep that off the real service's port.
        useNewsFrom (LoopbackServer::closedPortUrl ("/api/hub/news"));
    }

    // Replaces the window's feed with a new one that reads from url. newsFeed() then dereferences
    // whichever feed was installed last.
    void useNewsFrom (const juce::URL& url) { window.useNewsFeed (std::make_unique<NewsFeed> (url)); }
    NewsFeed& newsFeed() { return *window.newsFeed; }
    NewsPage& newsPage() { return window.newsPage; }
    hubviews::NewsPop& newsPop() { return window.newsPop; }
    // Calls the button's onClick handler directly, with no mouse event and no check that the
    // button is visible or enabled. onClick is a std::function, so calling it while it is empty
    // throws std::bad_function_call.
    void clickNewsButton() { window.newsButton.onClick(); }

    // Skips the network login and runs the completion step with the given token, which defaults to
    // "test-token".
    void signIn (const juce::String& newToken = "test-token") { window.completeLogin (newToken); }
    void setLoginUrl (const juce::URL& url) { window.loginUrl = url; }
    void stopSignIns() { window.signIn.cancelAndWait (0); }
    void deliverCatalog (std::vector<CatalogRow> rows) { window.deliverCatalog (std::move (rows)); }
    // Runs one timer callback synchronously, so a test can step the timer without waiting for real
    // time to pass.
    void tick() { window.timerCallback(); }
    int tickCount() const { return window.tickCount; }
    void setAccount (const juce::String& text) { window.account = text; }
    juce::TextButton& accountButton() { return window.accountButton; }
    juce::ToggleButton& rememberToggle() { return window.rememberToggle; }

    // Sets the progress of every task currently in the list. The lock keeps the window's own
    // threads from seeing the list while it changes.
    void setDownloadProgress (double progress)
    {
        const juce::ScopedLock sl (window.downloads.lock);
        for (auto& task : window.downloads.tasks)
            task->progress = progress;
    }
    void setNotice (const juce::String& text) { window.noticeText = text; }
    const juce::String& notice() const { return window.noticeText; }
    void showUpdateButton() { window.updateButton.setVisible (true); }

    // Adds a downloading task with a blank id. It counts as an active download but matches no
    // product.
    void addActiveDownload()
    {
        auto task = std::make_shared<DownloadManager::Task>();
        task->state = DownloadManager::downloading;
        const juce::ScopedLock sl (window.downloads.lock);
        window.downloads.tasks.push_back (task);
    }

    // Adds a downloading task carrying a product id, so id-based checks such as uninstall see that
    // product as still downloading.
    void addActiveDownload (const juce::String& id)
    {
        auto task = std::make_shared<DownloadManager::Task>();
        task->id = id;
        task->state = DownloadManager::downloading;
        const juce::ScopedLock sl (window.downloads.lock);
        window.downloads.tasks.push_back (task);
    }

    // Stores a raw pointer, so the runner must outlive every use the window makes of it.
    void usePrivilegedRunner (PrivilegedRunner& runner) { window.privilegedRunner = &runner; }
    void reportInstallsTo (const juce::URL& url) { window.installReporter.endpoint = url; }

    void recordInstall (const juce::String& id, const juce::String& version) { window.catalog.setRecordedInstall (id, version); }
    bool hasRecordedInstall (const juce::String& id) const
    {
        // The recorded version is written here and thrown away; only whether a record exists is
        // returned.
        juce::String ignored;
        return window.catalog.recordedInstall (id, ignored);
    }

    juce::Component& child (const juce::String& name)
    {
        // The name must be one of the keys listed in children(); the assertion reports any other
        // name.
        auto map = children();
        auto found = map.find (name);
        jassert (found != map.end());
        return *found->second;
    }

    ItemsPage& itemsPage() { return *window.itemsPage; }

    /** The selected row's id, or "<none>". */
    juce::String selectedId()
    {
        auto& page = itemsPage();
        return juce::isPositiveAndBelow (page.selectedIndex, (int) page.rows.size())
                   ? page.rows[(size_t) page.selectedIndex].id
                   : juce::String ("<none>");
    }
    juce::Label& statusLabel() { return window.statusLabel; }
    juce::TextEditor& accountEditor() { return window.accountEditor; }
    juce::TextEditor& passwordEditor() { return window.passwordEditor; }
    hubviews::DetailPanel& detailPanel() { return window.detailPanel; }
    const juce::String& token() const { return window.token; }

private:
    // Each pointer refers to a member of the wrapped window and stays valid only while that window
    // lives.
    std::map<juce::String, juce::Component*> children()
    {
        std::map<juce::String, juce::Component*> map;
        map.emplace ("brandLabel", &window.brandLabel);
        map.emplace ("appTitleLabel", &window.appTitleLabel);
        map.emplace ("taglineLabel", &window.taglineLabel);
        map.emplace ("accountLabel", &window.accountLabel);
        map.emplace ("accountEditor", &window.accountEditor);
        map.emplace ("passwordLabel", &window.passwordLabel);
        map.emplace ("passwordEditor", &window.passwordEditor);
        map.emplace ("rememberToggle", &window.rememberToggle);
        map.emplace ("loginButton", &window.loginButton);
        map.emplace ("statusLabel", &window.statusLabel);
        map.emplace ("registerLink", &window.registerLink);
        map.emplace ("forgotLink", &window.forgotLink);
        map.emplace ("footerLabel", &window.footerLabel);
        map.emplace ("headerTitle", &window.headerTitle);
        map.emplace ("logoutButton", &window.logoutButton);
        map.emplace ("accountButton", &window.accountButton);
        map.emplace ("newsButton", &window.newsButton);
        map.emplace ("updateButton", &window.updateButton);
        map.emplace ("downloadBadge", &window.downloadBadge);
        map.emplace ("itemsViewport", &window.itemsViewport);
        map.emplace ("detailPanel", &window.detailPanel);
        map.emplace ("newsPop", &window.newsPop);
        map.emplace ("taskPop", &window.taskPop);
        return map;
    }

    // Held by reference, so the accessor must not outlive the window it wraps.
    HubWindow& window;
};
