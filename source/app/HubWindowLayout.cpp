/*
 * Styles and places the window's children for its two states: a centred sign-in card while signed
 * out, and a header, product list, detail panel and pop-ups while signed in. paint and resized
 * both branch on whether `token` is empty, so a change of sign-in state shows only after both run
 * again. The configure members set text, fonts, colours and look-and-feels. The sign-in form's
 * children are added visible, while the header's are added hidden. Pressing Return in the account
 * field moves focus to the password field, and Return there starts the sign-in.
 */
#include "HubWindow.h"

#include "../platform/ProcessLauncher.h"
#include "../service/SiteAddress.h"
#include "../views/Palette.h"

namespace
{
    // The literals here hold non-ASCII text, so they are read as UTF-8 rather than handed to the
    // String constructor as plain chars.
    juce::String utf8 (const char* text)
    {
        return juce::String::fromUTF8 (text);
    }

    // The text is set with dontSendNotification, so no label listener fires while the window is
    // being built.
    void styleLabel (juce::Label& label, const juce::String& text, juce::FontOptions font,
                     juce::Colour colour, juce::Justification justification = juce::Justification::centredLeft)
    {
        label.setText (text, juce::dontSendNotification);
        label.setFont (juce::Font (font));
        label.setColour (juce::Label::textColourId, colour);
        label.setJustificationType (justification);
    }

    // setFont covers text typed later, and applyFontToAllText re-fonts whatever the editor already
    // holds; both are needed for the field to look the same either way.
    void styleEditor (juce::TextEditor& editor, const juce::String& placeholder, juce::LookAndFeel& lnf)
    {
        editor.setLookAndFeel (&lnf);
        editor.setFont (juce::Font (juce::FontOptions (20.0f)));
        editor.applyFontToAllText (juce::Font (juce::FontOptions (20.0f)));
        editor.setTextToShowWhenEmpty (placeholder, hubcolours::faintText);
        editor.setColour (juce::TextEditor::textColourId, hubcolours::primaryText);
        editor.setColour (juce::TextEditor::highlightedTextColourId, hubcolours::primaryText);
        editor.setColour (juce::TextEditor::highlightColourId, hubcolours::accent.withAlpha (0.35f));
        editor.setColour (juce::TextEditor::outlineColourId, hubcolours::controlBorder);
        editor.setJustification (juce::Justification::centredLeft);
        editor.setIndents (8, 0);
    }

    void styleHeaderButton (juce::TextButton& button, const juce::String& text, juce::LookAndFeel& lnf)
    {
        button.setButtonText (text);
        button.setLookAndFeel (&lnf);
        button.setColour (juce::TextButton::textColourOffId, hubcolours::secondaryText);
    }

    void openSitePage (const juce::String& page)
    {
        // JUCE's own launcher hands the address to a shell; ours starts the opener directly.
        openExternally (sitePageUrl (page).toString (true));
    }

    // `page` is captured by value, so the click handler keeps its own copy after this function
    // returns.
    void styleLink (juce::HyperlinkButton& link, const juce::String& text, juce::Colour colour, const juce::String& page)
    {
        link.setButtonText (text);
        link.onClick = [page] { openSitePage (page); };
        link.setFont (juce::Font (juce::FontOptions (18.0f)), false, juce::Justification::horizontallyCentred);
        link.setColour (juce::HyperlinkButton::textColourId, colour);
    }
}

// Dereferences fieldLnf, noFrameLnf and mainButtonLnf, so those must already be made when this is
// called.
void HubWindow::configureLoggedOutChildren()
{
    styleLabel (brandLabel, "Orvik ", juce::FontOptions (41.0f).withStyle ("Bold"), hubcolours::primaryText,
                juce::Justification::centredRight);
    styleLabel (appTitleLabel, utf8 ("软件管理器"), juce::FontOptions (41.0f).withStyle ("Bold"), hubcolours::accent);
    styleLabel (taglineLabel, utf8 ("Orvik AUDIO · PLUGIN HUB"), juce::FontOptions (18.0f), hubcolours::secondaryText,
                juce::Justification::centred);
    styleLabel (accountLabel, utf8 ("账号"), juce::FontOptions (18.0f), hubcolours::secondaryText);
    styleLabel (passwordLabel, utf8 ("密码"), juce::FontOptions (18.0f), hubcolours::secondaryText);
    styleLabel (statusLabel, {}, juce::FontOptions (17.0f), hubcolours::loginRed, juce::Justification::centred);
    styleLabel (footerLabel, utf8 ("Orvik Audio 客户支持：support@orvik.example · 官网 orvik.example"),
                juce::FontOptions (17.0f), hubcolours::secondaryText, juce::Justification::centred);

    styleEditor (accountEditor, utf8 ("手机号 / 用户名"), *fieldLnf);
    styleEditor (passwordEditor, utf8 ("请输入密码"), *fieldLnf);
    passwordEditor.setPasswordCharacter ((juce::juce_wchar) 0x2022);

    rememberToggle.setButtonText (utf8 ("记住密码"));
    rememberToggle.setLookAndFeel (noFrameLnf.get());
    rememberToggle.setColour (juce::ToggleButton::textColourId, hubcolours::secondaryText);
    rememberToggle.setColour (juce::ToggleButton::tickColourId, hubcolours::accent);
    rememberToggle.setColour (juce::ToggleButton::tickDisabledColourId, hubcolours::faintText);

    loginButton.setButtonText (utf8 ("登  录"));
    loginButton.setLookAndFeel (mainButtonLnf.get());

    styleLink (registerLink, utf8 ("注册新账号 ↗"), hubcolours::darkAccent, "/register");
    styleLink (forgotLink, utf8 ("忘记密码？"), hubcolours::secondaryText, "/register");

    // Each pointer is cast to Component* so the braced list has one element type for the loop.
    for (auto* child : { static_cast<juce::Component*> (&brandLabel), static_cast<juce::Component*> (&appTitleLabel),
                         static_cast<juce::Component*> (&taglineLabel), static_cast<juce::Component*> (&accountLabel),
                         static_cast<juce::Component*> (&passwordLabel), static_cast<juce::Component*> (&accountEditor),
                         static_cast<juce::Component*> (&passwordEditor) })
        addAndMakeVisible (child);

    // These registrations route the Return key to textEditorReturnKeyPressed.
    accountEditor.addListener (this);
    passwordEditor.addListener (this);
    addAndMakeVisible (rememberToggle);
}

// The header children are added hidden with addChildComponent; they stay hidden until something
// makes them visible.
void HubWindow::configureHeaderChildren()
{
    styleLabel (headerTitle, utf8 ("Orvik 软件管理器"), juce::FontOptions (24.0f).withStyle ("Bold"), hubcolours::primaryText);
    addChildComponent (headerTitle);

    styleHeaderButton (accountButton, {}, *noFrameLnf);
    accountButton.onClick = [] { openSitePage ("/account"); };
    addChildComponent (accountButton);

    styleHeaderButton (logoutButton, utf8 ("退出"), *noFrameLnf);
    // Capturing `this` holds because the button is a member and goes with the window.
    logoutButton.onClick = [this] { logout(); };
    addChildComponent (logoutButton);

    styleHeaderButton (newsButton, utf8 ("动态"), *noFrameLnf);

    // The filled look: white text needs the orange ground under it to be read.
    styleHeaderButton (updateButton, {}, *mainButtonLnf);
    updateButton.setColour (juce::TextButton::buttonColourId, hubcolours::darkAccent);
    updateButton.setColour (juce::TextButton::textColourOffId, hubcolours::card);
}

void HubWindow::paint (juce::Graphics& g)
{
    const auto width = getWidth(), height = getHeight();

    g.fillAll (hubcolours::windowBackground);
    // A faint accent glow over the top 400 pixels, fading from alpha 0.1 at y = -120 to nothing at
    // y = 360.
    g.setGradientFill (juce::ColourGradient (hubcolours::accent.withAlpha (0.1f), (float) width / 2.0f, -120.0f,
                                             hubcolours::accent.withAlpha (0.0f), (float) width / 2.0f, 360.0f, false));
    g.fillRect (0, 0, width, 400);

    if (token.isEmpty())
    {
        // Uses the same centring formula as layoutLoggedOut, so the form's fields land inside this
        // 380 by 364 card that starts at y = 180.
        auto card = juce::Rectangle<float> ((float) (width - 380) / 2.0f, 180.0f, 380.0f, 364.0f);
        g.setColour (hubcolours::card);
        g.fillRoundedRectangle (card, 14.0f);
        g.setColour (hubcolours::hairline);
        g.drawRoundedRectangle (card, 14.0f, 1.0f);
        return;
    }

    g.setColour (hubcolours::hairline);
    // The divider sits at the 64-pixel header height that layoutLoggedIn uses.
    g.drawHorizontalLine (64, 0.0f, (float) width);

    if (noticeText.isNotEmpty())
    {
        g.setColour (hubcolours::darkAccent);
        g.setFont (juce::FontOptions (16.0f));
        // The notice takes the bottom 26 pixels, inset 24 on each side, and the final `true` lets
        // over-long text end in an ellipsis.
        g.drawText (noticeText, 24, height - 26, width - 48, 26, juce::Justification::centredLeft, true);
    }
}

void HubWindow::resized()
{
    if (token.isEmpty())
        layoutLoggedOut();
    else
        layoutLoggedIn();
}

void HubWindow::layoutLoggedOut()
{
    const int width = getWidth(), height = getHeight();
    // Example: a width of 1000 gives cardX = 310 and fx = 344, so the 312-wide fields leave a
    // 34-pixel margin on each side of the 380-wide card.
    const float cardX = (float) (width - 380) / 2.0f;
    const int fx = (int) (cardX + 34.0f);

    // The brand is right-justified in the left half and the title left-justified in the right
    // half, so the two words meet at the centre.
    brandLabel.setBounds (0, 0, width / 2, juce::jmin (height, 60));
    appTitleLabel.setBounds (width / 2, 0, width - width / 2, juce::jmin (height, 60));
    taglineLabel.setBounds (0, 150, width, 30);
    accountLabel.setBounds (fx, 214, 312, 20);
    accountEditor.setBounds (fx, 242, 312, 46);
    passwordLabel.setBounds (fx, 302, 312, 20);
    passwordEditor.setBounds (fx, 330, 312, 46);
    rememberToggle.setBounds (fx, 388, 170, 22);
    loginButton.setBounds (fx, 432, 312, 48);
    statusLabel.setBounds ((int) cardX, 488, 380, 18);
    registerLink.setBounds ((int) (cardX + 44.0f), 518, 130, 22);
    forgotLink.setBounds ((int) (cardX + 230.0f), 518, 106, 22);
    footerLabel.setBounds (0, height - 56, width, juce::jmin (height - 180, 40));

    // Top right, where the notice points, also before signing in.
    if (updateButton.isVisible())
        updateButton.setBounds (width - 24 - 170, 12, 170, 40);
}

void HubWindow::layoutLoggedIn()
{
    const int width = getWidth(), height = getHeight();

    // Slices are taken from the right in order (logout 84, account 200, news 70, then update 170
    // and the badge 190 when shown); the title keeps the left 280.
    auto header = juce::Rectangle<int> (24, 0, width - 48, juce::jmin (height, 64));
    headerTitle.setBounds (header.removeFromLeft (280));
    logoutButton.setBounds (header.removeFromRight (84).reduced (0, 12));
    accountButton.setBounds (header.removeFromRight (200));
    newsButton.setBounds (header.removeFromRight (70));

    if (updateButton.isVisible())
        updateButton.setBounds (header.removeFromRight (170).reduced (0, 12));

    // The badge is placed and shown only while a download is active, and only when this layout
    // runs again.
    const bool anyActive = downloads.activity().activeCount > 0;
    if (anyActive)
        downloadBadge.setBounds (header.removeFromRight (190).reduced (0, 8));
    downloadBadge.setVisible (anyActive);

    const int headerHeight = juce::jmin (height, 64);
    // Example: a height of 700 gives a top of 78 and a height of max(608, 28) - 28 = 580, ending
    // at 658 and leaving room for the 26-pixel notice line.
    auto content = juce::Rectangle<int> (24, headerHeight + 14, width - 48,
                                         juce::jmax (height - headerHeight - 28, 28) - 28);

    // Example: a width of 1000 gives 952 usable, so 952 * 52 / 100 = 495 (capped at 560). A width
    // of 700 gives 652, which is under 731, so the width is 380, then clamped to what fits.
    int listWidth = (width - 48 < 731) ? 380 : juce::jmin ((width - 48) * 52 / 100, 560);
    listWidth = juce::jmin (listWidth, width - 48);

    itemsViewport.setBounds (content.removeFromLeft (listWidth));
    content.removeFromLeft (18);
    detailPanel.setBounds (content);

    const int visibleWidth = itemsViewport.getMaximumVisibleWidth();
    // The page is 10 narrower than the visible width, but never under 200. Its height is the full
    // content height, so the viewport scrolls it vertically.
    itemsPage->setBounds (0, 0, (visibleWidth > 210 ? visibleWidth : 210) - 10, itemsPage->totalHeight());

    // Both pop-ups sit 24 pixels in from the right edge, just below the 64-pixel header.
    newsPop.setBounds (width - 474, 68, 450, 420);
    taskPop.setBounds (width - 374, 68, 350, 200);
}

void HubWindow::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    if (&editor == &accountEditor)
        passwordEditor.grabKeyboardFocus();
    else if (&editor == &passwordEditor)
        startLogin();
}
