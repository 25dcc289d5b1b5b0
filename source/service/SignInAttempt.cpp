#include "SignInAttempt.h"

SignInAttempt::SignInAttempt()
    : juce::Thread ("hubworker")
{
}

SignInAttempt::~SignInAttempt()
{
    cancelAndWait (3000);
}

bool SignInAttempt::start (Request request)
{
    if (isThreadRunning() || cancel.isCancelled())
        return false;

    current = std::move (request);
    return startThread();
}

bool SignInAttempt::cancelAndWait (int timeoutMs)
{
    // The request returns as soon as it is cancelled, so the worker ends well inside the
    // wait. It is never killed: a killed thread can leave curl's or the allocator's locks held.
    cancel.cancel();
    signalThreadShouldExit();
    return waitForThreadToExit (timeoutMs);
}

void SignInAttempt::run()
{
    const auto request = current;
    const auto reply = httpPost (request.loginUrl, loginRequestBody (request.account, request.password), {}, &cancel);

    if (threadShouldExit())
        return;

    const auto outcome = parseLoginReply (reply);

    if (outcome.ok && afterLogin)
        afterLogin (outcome.token, cancel);

    if (threadShouldExit())
        return;

    if (onFinished)
        onFinished (outcome);
}
