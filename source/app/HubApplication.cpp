#include "HubApplication.h"

#include "HubWindow.h"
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

void HubApplication::shutdown()
{
    startReport = nullptr;
    mainWindow = nullptr;
    delete hubWindow;
    hubWindow = nullptr;
    eventDrain = nullptr;
}
