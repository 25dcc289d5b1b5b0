#pragma once

#include "app/HubWindow.h"

/** Reaches the hub window's private state for tests that check layout and painting. */
class HubWindowTestAccess
{
public:
    explicit HubWindowTestAccess (HubWindow& w) : window (w) {}

    void signIn (const juce::String& newToken = "test-token") { window.completeLogin (newToken); }
    void setNotice (const juce::String& text) { window.noticeText = text; }
    void showUpdateButton() { window.updateButton.setVisible (true); }

    void addActiveDownload()
    {
        auto task = std::make_shared<DownloadManager::Task>();
        task->state = DownloadManager::downloading;
        const juce::ScopedLock sl (window.downloads.lock);
        window.downloads.tasks.push_back (task);
    }

    juce::Component& child (const juce::String& name)
    {
        auto* found = children().getValue (name, nullptr);
        jassert (found != nullptr);
        return *found;
    }

    ItemsPage& itemsPage() { return *window.itemsPage; }
    juce::Label& statusLabel() { return window.statusLabel; }
    juce::TextEditor& accountEditor() { return window.accountEditor; }
    juce::TextEditor& passwordEditor() { return window.passwordEditor; }
    hubviews::DetailPanel& detailPanel() { return window.detailPanel; }
    const juce::String& token() const { return window.token; }

private:
    juce::HashMap<juce::String, juce::Component*> children()
    {
        juce::HashMap<juce::String, juce::Component*> map;
        map.set ("brandLabel", &window.brandLabel);
        map.set ("appTitleLabel", &window.appTitleLabel);
        map.set ("taglineLabel", &window.taglineLabel);
        map.set ("accountLabel", &window.accountLabel);
        map.set ("accountEditor", &window.accountEditor);
        map.set ("passwordLabel", &window.passwordLabel);
        map.set ("passwordEditor", &window.passwordEditor);
        map.set ("rememberToggle", &window.rememberToggle);
        map.set ("loginButton", &window.loginButton);
        map.set ("statusLabel", &window.statusLabel);
        map.set ("registerLink", &window.registerLink);
        map.set ("forgotLink", &window.forgotLink);
        map.set ("footerLabel", &window.footerLabel);
        map.set ("headerTitle", &window.headerTitle);
        map.set ("logoutButton", &window.logoutButton);
        map.set ("accountButton", &window.accountButton);
        map.set ("newsButton", &window.newsButton);
        map.set ("updateButton", &window.updateButton);
        map.set ("downloadBadge", &window.downloadBadge);
        map.set ("itemsViewport", &window.itemsViewport);
        map.set ("detailPanel", &window.detailPanel);
        map.set ("newsPop", &window.newsPop);
        map.set ("taskPop", &window.taskPop);
        return map;
    }

    HubWindow& window;
};
