#pragma once

#include "../catalog/CatalogRow.h"
#include "../catalog/RowState.h"
#include "../install/DownloadManager.h"
#include "../news/NewsPage.h"
#include "../platform/SecretStore.h"
#include "../service/HttpClient.h"
#include "../views/DetailPanel.h"
#include "../views/DownloadBadge.h"
#include "../views/HubLookAndFeel.h"
#include "../views/ItemsPage.h"
#include "../views/NewsPop.h"
#include "../views/TaskPop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The whole content of the hub's window and the controller of everything in it.

    All member functions run on the message thread unless their comment says otherwise.
    The worker thread ("hubworker") runs one sign-in attempt at a time; it reads the
    attempt's inputs copied before it started, hands every result back through
    MessageManager::callAsync with a SafePointer, and never touches a component.
*/
class HubWindow : public juce::Component,
                  private juce::Thread,
                  private juce::Timer,
                  private juce::TextEditor::Listener,
                  private hubviews::DetailPanel::Host
{
public:
    using MainButtonLnf = hubviews::MainButtonLnf;
    using FieldLnf = hubviews::FieldLnf;
    using NoFrameLnf = hubviews::NoFrameLnf;
    using DetailPanel = hubviews::DetailPanel;
    using NewsPop = hubviews::NewsPop;
    using DownloadBadge = hubviews::DownloadBadge;
    using TaskPop = hubviews::TaskPop;

    HubWindow();
    ~HubWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Shows `text` in the sign-in form's status line. Any thread; never blocks. */
    void setStatus (const juce::String& text);

    //==============================================================================
    // Sign-in
    void startLogin();
    void showLoginUi (bool show);
    void logout();
    bool isSignedIn() const noexcept { return token.isNotEmpty(); }

    //==============================================================================
    // Catalog and install detection
    bool isInstalled (const CatalogRow& row) const;
    bool vst3DirMatches (const juce::String& id) const;
    static juce::String normName (const juce::String& text);
    RowState stateOf (const CatalogRow& row) const override;
    /** The installed version by the marker-then-service rule; empty when unknown. */
    juce::String installedVersion (const CatalogRow& row) const;

    /** The service's install record for `id`, read under its lock. */
    bool recordedInstall (const juce::String& id, juce::String& versionOut) const;

    //==============================================================================
    // Product list selection, as a click on row `index` would do it.
    void selectRow (int index);

private:
    friend class HubWindowTestAccess;

    void run() override;
    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    /** Worker thread: one catalog request, stored under the locks and posted to the list. */
    void fetchCatalog (const juce::String& sessionToken);
    void deliverCatalog (std::vector<CatalogRow> displayRows);
    void selectFirstProductIfNone();

    void configureLoggedOutChildren();
    void configureHeaderChildren();
    void layoutLoggedOut();
    void layoutLoggedIn();
    void restoreRememberedLogin();
    void completeLogin (const juce::String& newToken);
    void toggleTaskPop();
    void toggleNewsPop();

    //==============================================================================
    juce::Label brandLabel, appTitleLabel, taglineLabel, statusLabel, footerLabel;
    juce::Label accountLabel, passwordLabel;
    juce::TextEditor accountEditor, passwordEditor;
    juce::ToggleButton rememberToggle;
    juce::TextButton loginButton;
    juce::HyperlinkButton registerLink, forgotLink;

    std::unique_ptr<MainButtonLnf> mainButtonLnf;
    std::unique_ptr<FieldLnf> fieldLnf;
    std::unique_ptr<NoFrameLnf> noFrameLnf;

    juce::Label headerTitle;
    juce::TextButton accountButton, logoutButton, newsButton, updateButton;

    NewsPage newsPage;
    std::unique_ptr<ItemsPage> itemsPage;
    juce::Viewport itemsViewport;
    NewsPop newsPop;
    DetailPanel detailPanel;
    DownloadBadge downloadBadge;
    TaskPop taskPop;

    DownloadManager downloads;
    int lastActiveTasks = -1;
    double lastProgress = -999.0;
    int tickCount = 0;
    juce::String noticeText;

    juce::CriticalSection catalogLock;
    std::vector<CatalogRow> pluginRows, softwareRows;

    // Written by the catalog fetch on the worker while paint reads it.
    juce::CriticalSection installsLock;
    juce::HashMap<juce::String, juce::String> installs { 101 };

    // Message thread only: the worker gets the token of its attempt as an argument
    // and publishes a new one through the posted completion.
    juce::String token;
    juce::String account, password;

    // Made on the message thread; the worker copies it to post results back.
    juce::Component::SafePointer<HubWindow> weakSelf { this };

    // Inputs of the running attempt, fixed before the worker starts.
    bool rememberOnSuccess = false;
    HttpCancel workerCancel;
    std::shared_ptr<SecretStore> secretStore;

    // Talks to the password store at start-up; owned, so it ends before the window does.
    juce::ThreadPool storeJobs { juce::ThreadPoolOptions{}.withThreadName ("orvikhub-store").withNumberOfThreads (1) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubWindow)
};
