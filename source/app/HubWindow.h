#pragma once

#include "../catalog/CatalogState.h"
#include "../install/DownloadManager.h"
#include "../install/InstallReport.h"
#include "../install/Uninstaller.h"
#include "../news/NewsFeed.h"
#include "../service/RememberedLoginQueue.h"
#include "../service/SignInAttempt.h"
#include "../update/CheckThread.h"
#include "../update/UpdateApply.h"
#include "../views/DetailPanel.h"
#include "../views/DownloadBadge.h"
#include "../views/HubLookAndFeel.h"
#include "../views/ItemsPage.h"
#include "../views/NewsPage.h"
#include "../views/NewsPop.h"
#include "../views/TaskPop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** The whole content of the hub's window: it owns the views and the feature objects and
    wires them together. The features' logic lives in their own folders; the members here
    are thin and say how a result reaches the screen.

    All member functions run on the message thread unless their comment says otherwise.
    Work on other threads (the sign-in attempt, the password-store queue) hands its results
    back through MessageManager::callAsync with a SafePointer and never touches a component.
*/
class HubWindow : public juce::Component,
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

    /** The window with this system's password store. */
    HubWindow();

    /** The window with the given password store (tests pass a stand-in). */
    explicit HubWindow (std::shared_ptr<SecretStore> passwordStore);

    /** Stops the timer, cancels what runs and waits for it: the sign-in attempt (at most
        3000 ms, then left to end on its own), the password-store queue (a bounded grace
        period), downloads, uninstalls and an update's apply, which all look at their stop
        flags often. No thread is ever killed.
    */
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
    bool isInstalled (const CatalogRow& row) const override { return catalog.isInstalled (row); }
    RowState stateOf (const CatalogRow& row) const override { return catalog.stateOf (row); }

    //==============================================================================
    // Product list selection, as a click on row `index` would do it.
    void selectRow (int index);

    //==============================================================================
    // News
    /** Starts a refresh of the news feed on the feed's thread and returns at once; the
        result is posted back to the news page. Does nothing while a refresh is running.
    */
    void fetchNews();

    /** Acts on a clicked news card: "promo" opens the offers page; "word:id" selects and
        shows that product and closes the news pop-up; anything else is ignored.
    */
    void handleNewsAction (const juce::String& action);

    //==============================================================================
    // Downloads and installation
    std::vector<std::shared_ptr<DownloadManager::Task>> downloadTasks() override;
    /** Installs or upgrades `row` when its state asks for it; nothing for an installed one. */
    void onRowAction (const CatalogRow& row) override;
    /** Queues the download of `row`'s package and says so in the notice line. */
    void startInstall (const CatalogRow& row);
    /** A task ended well: report a plugin install, record the version, tell the user. */
    void onTaskInstalled (std::shared_ptr<DownloadManager::Task> task);

    //==============================================================================
    // Uninstall
    /** Removes the product of `row` on a worker thread, then shows the outcome in the notice
        line and refreshes the views. Ignored while the same product is being uninstalled;
        refused with a notice while its download is active (the download would put it back).
    */
    void uninstall (const CatalogRow& row) override;

    //==============================================================================
    // Self-update
    /** Starts an update check unless one is running, and again every four hours while
        this window lives.
    */
    void scheduleUpdateCheck();

    /** Shows the update button for a staged `version` with its notice. */
    void showStagedUpdate (const juce::String& version);

    /** The update button's click: applies the staged update on a worker thread and quits
        when the new copy started, or shows why not. A click while one runs does nothing.
    */
    void applyUpdate();

private:
    friend class HubWindowTestAccess;

    void timerCallback() override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;

    /** Worker thread: one catalog request, its display list posted to the product list. */
    void fetchCatalog (const juce::String& sessionToken, HttpCancel& cancel);
    void deliverCatalog (std::vector<CatalogRow> displayRows);
    void selectFirstProductIfNone();
    void revealRow (int index); // scrolls the list just enough to show row `index`
    void wireSignIn();
    void finishSignIn (const LoginOutcome& outcome);

    void configureLoggedOutChildren();
    void configureHeaderChildren();
    void layoutLoggedOut();
    void layoutLoggedIn();
    void restoreRememberedLogin();
    void completeLogin (const juce::String& newToken);
    void fillRememberedLogin (const RememberedLogin& remembered);
    void toggleTaskPop();
    void toggleNewsPop();
    void configureNews();
    /** Makes `feed` the one whose refreshes the news page shows. */
    void useNewsFeed (std::unique_ptr<NewsFeed> feed);
    void deliverNews (const NewsSnapshot& snapshot);

    // Downloads and installation
    void configureDownloads();
    void onTaskFailed (std::shared_ptr<DownloadManager::Task> task);
    void refreshDownloadViews();

    void showUpdateMessage (const juce::String& text);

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

    // Downloads and installation
    DownloadManager downloads;
    InstallReporter installReporter;
    int lastActiveTasks = -1;
    double lastProgress = -999.0;
    int tickCount = 0;
    juce::String noticeText;

    // Rows, install record and their locks; read by the views, filled by the sign-in worker.
    CatalogState catalog;

    // Message thread only: the worker gets the token of its attempt as an argument
    // and publishes a new one through the posted completion.
    juce::String token;
    juce::String account, password;

    // Made on the message thread; other threads copy it to post results back.
    juce::Component::SafePointer<HubWindow> weakSelf { this };

    // Declared after what their threads use, so they stop before it goes.
    RememberedLoginQueue rememberedLogins;
    juce::URL loginUrl;
    SignInAttempt signIn;

    //==============================================================================
    // Uninstall
    void finishUninstall (const CatalogRow& row, UninstallOutcome outcome);

    juce::StringArray uninstallsRunning;                       // product ids; message thread only
    PrivilegedRunner* privilegedRunner = &systemPrivilegedRunner();

    // Stopped before the sign-in worker: a waiting privileged removal gives up at once.
    juce::ThreadPool uninstallJobs { juce::ThreadPoolOptions{}.withThreadName ("orvikhub-uninstall").withNumberOfThreads (1) };

    //==============================================================================
    // Self-update: the owner of the check thread (a member rather than a process-wide
    // object, so a running check is stopped, within a second, while the window goes),
    // and the apply's own thread.
    std::unique_ptr<hubupdate::UpdateChecker> updateChecker;
    bool applyingUpdate = false;
    juce::ThreadPool updateJobs { juce::ThreadPoolOptions{}.withThreadName ("orvikhub-apply").withNumberOfThreads (1) };

    // News: the feed's own thread makes the requests; declared last, so it is stopped first.
    std::unique_ptr<NewsFeed> newsFeed;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HubWindow)
};
