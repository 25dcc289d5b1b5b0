#pragma once

#include "../service/HttpClient.h"

#include <juce_core/juce_core.h>

#include <memory>

/** The body of an install report: {"pluginId":ID,"version":VERSION}, written by a JSON
    writer so that any text stays valid JSON. Pure; any thread.
*/
juce::String installReportBody (const juce::String& id, const juce::String& version);

/** The install-report endpoint with this platform's value: "/installed?platform=linux". */
juce::URL installReportUrl();

/** Sends install reports one after another on its own thread, so the window never waits
    on the network; replies are not read. The thread is made on the first report.
*/
class InstallReporter
{
public:
    InstallReporter() = default;

    /** Cancels the report in flight and waits for the thread, at most `timeoutMs`. */
    ~InstallReporter();

    /** Queues a report of `id` at `version`, sent with `token`. Message thread. */
    void send (const juce::String& token, const juce::String& id, const juce::String& version);

    /** Where reports go; tests point it at their own server. */
    juce::URL endpoint = installReportUrl();

private:
    std::shared_ptr<HttpCancel> cancel = std::make_shared<HttpCancel>();
    std::unique_ptr<juce::ThreadPool> thread;

    JUCE_DECLARE_NON_COPYABLE (InstallReporter)
};
