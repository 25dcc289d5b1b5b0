#include "HubApplication.h"

#include "../update/UpdateWatch.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new HubApplication();
}

int main (int argc, char* argv[])
{
    // A self-update's watcher needs no window, no message loop and no single-instance claim.
    if (const auto exitCode = hubupdate::runUpdateWatchIfAsked (argc, argv))
        return *exitCode;

    juce::JUCEApplicationBase::createInstance = &juce_CreateApplication;
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
