#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "../platform/SessionInstance.h"
#include "../platform/X11EventDrain.h"
#include "../update/StartReport.h"

#include <memory>

class HubWindow;

/** The one top-level window; closing it quits the application. */
class HubMainWindow : public juce::DocumentWindow
{
public:
    HubMainWindow();

    void closeButtonPressed() override;
};

/** Owns the main window and the hub window, and tears them down in that order. */
class HubApplication : public juce::JUCEApplication
{
public:
    ~HubApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;

    /** The hub handles a second launch itself (see SessionInstance). */
    bool moreThanOneInstanceAllowed() override { return true; }

private:
    void comeForward();

    std::unique_ptr<SessionInstance> session;
    std::unique_ptr<X11EventDrain> eventDrain;
    std::unique_ptr<HubMainWindow> mainWindow;
    HubWindow* hubWindow = nullptr; // owned here, deleted explicitly in shutdown()
    std::unique_ptr<hubupdate::StartReport> startReport;
};
