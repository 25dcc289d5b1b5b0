#include "HubWindow.h"

#include "../service/LoginExchange.h"
#include "../service/RememberedLogin.h"
#include "../service/SiteAddress.h"

void HubWindow::startLogin()
{
    // One attempt at a time: a second click must not rewrite what the worker is reading.
    if (isThreadRunning())
        return;

    auto typedAccount = accountEditor.getText().trim();
    auto typedPassword = passwordEditor.getText();

    if (typedAccount.isEmpty() || typedPassword.isEmpty())
    {
        statusLabel.setText (juce::String::fromUTF8 ("请输入账号和密码"), juce::dontSendNotification);
        return;
    }

    statusLabel.setText (juce::String::fromUTF8 ("请稍候…"), juce::dontSendNotification);
    account = typedAccount;
    password = typedPassword;
    rememberOnSuccess = rememberToggle.getToggleState();
    startThread();
}

void HubWindow::run()
{
    const auto attemptAccount = account;
    const auto attemptPassword = password;
    const bool remember = rememberOnSuccess;

    auto reply = httpPost (hubServiceUrl ("/login"), loginRequestBody (attemptAccount, attemptPassword), {}, &workerCancel);

    if (threadShouldExit())
        return;

    auto outcome = parseLoginReply (reply);

    if (! outcome.ok)
    {
        setStatus (outcome.statusText);
        return;
    }

    fetchCatalog (outcome.token);

    if (threadShouldExit())
        return;

    // The password store talks over IPC, so the remembered login is settled here, off the message thread.
    if (remember)
        saveRememberedLogin (*secretStore, attemptAccount, attemptPassword);
    else
        forgetRememberedLogin (*secretStore, attemptAccount);

    juce::MessageManager::callAsync ([safe = weakSelf, newToken = outcome.token]
    {
        if (auto* window = safe.getComponent())
            window->completeLogin (newToken);
    });
}

void HubWindow::completeLogin (const juce::String& newToken)
{
    token = newToken;
    accountButton.setButtonText (juce::String::fromUTF8 ("账号：") + account);
    noticeText.clear();
    showLoginUi (false);
    resized();
}

void HubWindow::showLoginUi (bool show)
{
    for (auto* child : { static_cast<juce::Component*> (&brandLabel), static_cast<juce::Component*> (&appTitleLabel),
                         static_cast<juce::Component*> (&taglineLabel), static_cast<juce::Component*> (&accountLabel),
                         static_cast<juce::Component*> (&passwordLabel), static_cast<juce::Component*> (&accountEditor),
                         static_cast<juce::Component*> (&passwordEditor), static_cast<juce::Component*> (&rememberToggle),
                         static_cast<juce::Component*> (&loginButton), static_cast<juce::Component*> (&statusLabel),
                         static_cast<juce::Component*> (&registerLink), static_cast<juce::Component*> (&forgotLink),
                         static_cast<juce::Component*> (&footerLabel) })
        child->setVisible (show);

    for (auto* child : { static_cast<juce::Component*> (&headerTitle), static_cast<juce::Component*> (&accountButton),
                         static_cast<juce::Component*> (&logoutButton), static_cast<juce::Component*> (&newsButton),
                         static_cast<juce::Component*> (&downloadBadge), static_cast<juce::Component*> (&itemsViewport),
                         static_cast<juce::Component*> (&detailPanel) })
        child->setVisible (! show);

    newsPop.setVisible (false);
    taskPop.setVisible (false);

    if (! show)
    {
        itemsPage->repaint();
        detailPanel.update();
        downloadBadge.repaint();
        selectFirstProductIfNone();
    }

    repaint();
}

void HubWindow::logout()
{
    token.clear();
    showLoginUi (true);
    resized();
    statusLabel.setText (juce::String::fromUTF8 ("已退出登录"), juce::dontSendNotification);
}
