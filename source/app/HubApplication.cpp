#include "HubApplication.h"

#include "HubWindow.h"
#include "../platform/HubFolders.h"
#include "../platform/PlatformTable.h"
#include "../platform/UiFaces.h"
#include "../views/Palette.h"

HubMainWindow::HubMainWindow()
    : juce::DocumentWindow (juce::String::fromUTF8 ("Orvik 软件管理器"), hubcolours::windowBackground,
                            juce::DocumentWindow::allButtons, true)
{
}

void HubMainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

HubApplication::~HubApplication() = default;

const juce::String HubApplication::getApplicationName()
{
    return "OrvikPluginHub";
}

const juce::String HubApplication::getApplicationVersion()
{
    return "0.3.1";
}

void HubApplication::initialise (const juce::String&)
{
    // Read the user's folders from the environment now, before any thread of ours or of a
    // library could be reading it too; everything later uses this one reading.
    PlatformRoots::forCurrentUser();

    // A self-update starts the new build only after this one has exited, so it never hands over here.
    auto claim = SessionInstance::claim (hubSessionFolder(), [this] { comeForward(); });

    if (claim.anotherIsRunning)
    {
        // The running hub was asked to come forward; this launch has nothing else to do.
        quit();
        return;
    }

    session = std::move (claim.instance);
    useOwnBundledUiFaces();
    eventDrain = std::make_unique<X11EventDrain>();
    mainWindow = std::make_unique<HubMainWindow>();
    hubWindow = new HubWindow();
    mainWindow->setContentNonOwned (hubWindow, true);
    mainWindow->setUsingNativeTitleBar (true);
    mainWindow->centreWithSize (1180, 780);
    mainWindow->setVisible (true);

    // Once the message loop turns with the window shown, this build counts as started.
    juce::MessageManager::callAsync ([this]
    {
        if (mainWindow != nullptr)
            startReport = std::make_unique<hubupdate::StartReport> (juce::File::getSpecialLocation (juce::File::currentExecutableFile));
    });
}

void HubApplication::comeForward()
{
    if (mainWindow == nullptr)
        return;

    if (mainWindow->isMinimised())
        mainWindow->setMinimised (false);

    mainWindow->toFront (true);
}

void HubApplication::shutdown()
{
    startReport = nullptr;
    mainWindow = nullptr;
    delete hubWindow;
    hubWindow = nullptr;
    eventDrain = nullptr;
    session = nullptr;
}
