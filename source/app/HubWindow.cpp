/*
 * The hub's main content component: login form, header, download badge and task pop-up, news,
 * update button, and a scrolling list of catalog rows with a detail panel. The constructor wires
 * children and callbacks, starts loading a remembered login and an update check, and starts a 30
 * Hz timer that follows download progress and fetches news. Background results reach the message
 * thread through callAsync with a weak component reference, so a late callback after deletion does
 * nothing. The destructor ends timers and background work before any member is destroyed.
 */
#include "HubWindow.h"

#include "../service/SiteAddress.h"
#include "../views/Palette.h"

// Delegates to the injectable constructor with the platform's secret store.
HubWindow::HubWindow()
    : HubWindow (createSystemSecretStore())
{
}

HubWindow::HubWindow (std::shared_ptr<SecretStore> passwordStore)
    : rememberedLogins (std::move (passwordStore)),
      loginUrl (hubServiceUrl ("/login"))
{
    setSize (920, 660);

    mainButtonLnf = std::make_unique<MainButtonLnf>();
    fieldLnf = std::make_unique<FieldLnf>();
    noFrameLnf = std::make_unique<NoFrameLnf>();

    configureLoggedOutChildren();
    restoreRememberedLogin();
    wireSignIn();

    addAndMakeVisible (loginButton);
    loginButton.onClick = [this] { startLogin(); };

    addAndMakeVisible (statusLabel);
    addAndMakeVisible (registerLink);
    addAndMakeVisible (forgotLink);
    addAndMakeVisible (footerLabel);

    configureHeaderChildren();

    addChildComponent (downloadBadge);
    downloadBadge.onClick = [this] { toggleTaskPop(); };

    addChildComponent (taskPop);
    configureDownloads();

    addChildComponent (newsButton);
    newsButton.onClick = [this] { toggleNewsPop(); };

    addChildComponent (updateButton);
    updateButton.onClick = [this] { applyUpdate(); };

    itemsPage = std::make_unique<ItemsPage>();
    itemsPage->setWantsKeyboardFocus (false);
    addChildComponent (itemsViewport);
    // false: the viewport does not own the page; itemsPage's unique_ptr does.
    itemsViewport.setViewedComponent (itemsPage.get(), false);
    // Only the vertical scroll bar is shown.
    itemsViewport.setScrollBarsShown (true, false);
    itemsViewport.getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, hubcolours::controlBorder);
    itemsPage->onSelect = [this] (int index) { selectRow (index); };

    configureNews();

    addChildComponent (detailPanel);
    detailPanel.host = this;

    scheduleUpdateCheck();
    startTimerHz (30);
}

HubWindow::~HubWindow()
{
    stopTimer();
    newsFeed->cancel();

    // The worker fills `catalog`, so it must end before any member goes. A save queued by
    // the last sign-in gets a short grace period; a hung password store gets cancelled.
    signIn.cancelAndWait (3000);
    rememberedLogins.shutdown (1000);
    downloads.shutdown();

    // Both jobs look at their stop flag while they wait or copy; a pool's own time-out would
    // end in a kill, which aborts the process.
    uninstallJobs.removeAllJobs (true, -1);
    updateJobs.removeAllJobs (true, -1);

    // Each child is detached from its look-and-feel before those objects go with the other
    // members, so no component refers to a deleted one.
    for (auto* child : { static_cast<juce::Component*> (&loginButton), static_cast<juce::Component*> (&accountEditor),
                         static_cast<juce::Component*> (&passwordEditor), static_cast<juce::Component*> (&rememberToggle),
                         static_cast<juce::Component*> (&accountButton), static_cast<juce::Component*> (&logoutButton),
                         static_cast<juce::Component*> (&newsButton), static_cast<juce::Component*> (&updateButton) })
        child->setLookAndFeel (nullptr);
}

void HubWindow::setStatus (const juce::String& text)
{
    // The text is posted to the message thread, so callers need not be on it; once the window is
    // deleted, weakSelf yields null and the update is skipped.
    juce::MessageManager::callAsync ([safe = weakSelf, text]
    {
        if (auto* window = safe.getComponent())
            window->statusLabel.setText (text, juce::dontSendNotification);
    });
}

void HubWindow::timerCallback()
{
    // While signed out, nothing is tracked: neither download progress nor the periodic news fetch.
    if (token.isEmpty())
        return;

    auto activity = downloads.activity();

    // Repaints only when the active count or mean progress changed; the layout is redone only when
    // the count changed.
    if (activity.activeCount != lastActiveTasks || activity.meanProgress != lastProgress)
    {
        if (activity.activeCount != lastActiveTasks)
            resized();

        lastActiveTasks = activity.activeCount;
        lastProgress = activity.meanProgress;

        downloadBadge.repaint();
        if (taskPop.isVisible())
            taskPop.repaint();
        itemsPage->repaint();
        detailPanel.update();
        repaint();
    }

    // Every 9000th tick: five minutes at 30 Hz.
    if (tickCount++ >= 8999)
    {
        tickCount = 0;
        fetchNews();
    }
}

void HubWindow::selectRow (int index)
{
    auto& rows = itemsPage->rows;

    // Out-of-range indices and header rows are ignored, so only product rows can be selected.
    if (index < 0 || index >= (int) rows.size() || rows[(size_t) index].isHeader)
        return;

    itemsPage->selectedIndex = index;
    itemsPage->repaint();
    detailPanel.setRow (rows[(size_t) index]);
}

void HubWindow::revealRow (int index)
{
    const auto span = itemsPage->rowSpan (index);
    const auto top = itemsViewport.getViewPositionY();
    const auto height = itemsViewport.getViewHeight();

    // Scrolls as little as needed. Example: view top 100 and height 400 with a row spanning
    // 480–540; 540 > 500, so the new top is 540 − 400 = 140. jmin keeps the end within the page.
    if (span.getStart() < top)
        itemsViewport.setViewPosition (0, span.getStart());
    else if (span.getEnd() > top + height)
        itemsViewport.setViewPosition (0, juce::jmin (span.getEnd(), itemsPage->getHeight()) - height);
}

void HubWindow::selectFirstProductIfNone()
{
    if (itemsPage->selectedIndex >= 0)
        return;

    auto& rows = itemsPage->rows;
    // Header rows are skipped to find the first product row; if there is none, nothing is
    // selected.
    auto first = std::find_if (rows.begin(), rows.end(), [] (const CatalogRow& row) { return ! row.isHeader; });

    if (first != rows.end())
        selectRow ((int) std::distance (rows.begin(), first));
}

void HubWindow::toggleTaskPop()
{
    taskPop.setVisible (! taskPop.isVisible());

    // Bringing the pop-up to the front with true also gives it keyboard focus.
    if (taskPop.isVisible())
        taskPop.toFront (true);

    taskPop.repaint();
}

void HubWindow::toggleNewsPop()
{
    newsPop.setVisible (! newsPop.isVisible());

    if (newsPop.isVisible())
        newsPop.toFront (true);
}

void HubWindow::restoreRememberedLogin()
{
    // The password store answers over IPC, so the form is filled when it has answered.
    rememberedLogins.load ([safe = weakSelf] (const RememberedLogin& remembered)
    {
        if (! remembered.remembered)
            return;

        juce::MessageManager::callAsync ([safe, remembered]
        {
            if (auto* window = safe.getComponent())
                window->fillRememberedLogin (remembered);
        });
    });
}

void HubWindow::fillRememberedLogin (const RememberedLogin& remembered)
{
    // Whatever the user typed meanwhile, in either field, wins over the remembered login.
    if (accountEditor.getText().isNotEmpty() || passwordEditor.getText().isNotEmpty())
        return;

    accountEditor.setText (remembered.account, false);
    passwordEditor.setText (remembered.password, false);
    // The toggle is set without notification, so none of its change handlers run for a restored
    // login.
    rememberToggle.setToggleState (true, juce::dontSendNotification);
}
