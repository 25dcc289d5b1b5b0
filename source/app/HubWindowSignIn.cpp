// HubWindow's sign-in: the form, the attempt's hand-back, the switch between the two
// screens and the remembered login. The attempt itself is service/SignInAttempt.

#include "HubWindow.h"

void HubWindow::wireSignIn()
{
    // Both run on the worker; the catalog state is thread-safe and outlives the attempt.
    signIn.afterLogin = [this] (const juce::String& newToken, HttpCancel& cancel) { fetchCatalog (newToken, cancel); };

    signIn.onFinished = [safe = weakSelf] (const LoginOutcome& outcome)
    {
        juce::MessageManager::callAsync ([safe, outcome]
        {
            if (auto* window = safe.getComponent())
                window->finishSignIn (outcome);
        });
    };
}

void HubWindow::startLogin()
{
    // One attempt at a time: a second click must not start another.
    if (signIn.isRunning())
        return;

    auto typedAccount = accountEditor.getText().trim();
    auto typedPassword = passwordEditor.getText();

    if (typedAccount.isEmpty() || typedPassword.isEmpty())
    {
        statusLabel.setText (juce::String::fromUTF8 ("请输入账号和密码"), juce::dontSendNotification);
        return;
    }

    account = typedAccount;
    password = typedPassword;

    if (! signIn.start ({ loginUrl, account, password }))
    {
        statusLabel.setText (juce::String::fromUTF8 ("无法登录，请稍后再试"), juce::dontSendNotification);
        return;
    }

    statusLabel.setText (juce::String::fromUTF8 ("请稍候…"), juce::dontSendNotification);
    loginButton.setEnabled (false);
}

void HubWindow::finishSignIn (const LoginOutcome& outcome)
{
    loginButton.setEnabled (true);

    if (! outcome.ok)
    {
        statusLabel.setText (outcome.statusText, juce::dontSendNotification);
        return;
    }

    completeLogin (outcome.token);

    // The toggle counts as it stands now: the user may have changed it while the attempt ran.
    // The screen has switched already; the store may take its time (or hang) on its own thread.
    if (rememberToggle.getToggleState())
        rememberedLogins.save (account, password);
    else
        rememberedLogins.forget (account);
}

void HubWindow::completeLogin (const juce::String& newToken)
{
    token = newToken;
    accountButton.setButtonText (juce::String::fromUTF8 ("账号：") + account);
    noticeText.clear();
    showLoginUi (false);
    resized();

    // The catalog has arrived by now; the news follows it, on the feed's own thread.
    fetchNews();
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
