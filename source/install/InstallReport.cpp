#include "InstallReport.h"

#include "../platform/PlatformTable.h"
#include "../service/SiteAddress.h"

juce::String installReportBody (const juce::String& id, const juce::String& version)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("pluginId", id);
    object->setProperty ("version", version);
    return juce::JSON::toString (juce::var (object.release()), juce::JSON::FormatOptions{}.withSpacing (juce::JSON::Spacing::none));
}

juce::URL installReportUrl()
{
    return hubServiceUrl ("/installed?platform=" + juce::String (currentPlatform().platformName));
}

InstallReporter::~InstallReporter()
{
    cancel->cancel();

    // The cancel ends the request at once, so waiting without a limit never holds a quit up,
    // and the pool's own time-out (which would end in a kill) is never reached.
    if (thread != nullptr)
        thread->removeAllJobs (true, -1);
}

void InstallReporter::send (const juce::String& token, const juce::String& id, const juce::String& version)
{
    if (thread == nullptr)
        thread = std::make_unique<juce::ThreadPool> (juce::ThreadPoolOptions{}.withThreadName ("orvikhub-report")
                                                                              .withNumberOfThreads (1));

    thread->addJob ([url = endpoint, body = installReportBody (id, version), token, stop = cancel]
    {
        httpPost (url, body, token, stop.get());
    });
}
