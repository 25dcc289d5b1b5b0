#include "SignInAttempt.h"

#include <atomic>
#include <mutex>
#include <system_error>
#include <thread>

#include <pthread.h>

/** What one attempt's worker uses; the worker holds it as long as it runs. */
struct SignInAttempt::State
{
    Request request;
    HttpCancel cancel;
    std::function<juce::String (const Request&, HttpCancel&)> sendLogin;
    std::atomic<bool> running { true };
    juce::WaitableEvent ended { true };

    // The callbacks reach into the owner: they run under this lock, and only while the
    // owner has not given them up.
    std::mutex callbackLock;
    std::function<void (const juce::String&, HttpCancel&)> afterLogin;
    std::function<void (const LoginOutcome&)> onFinished;

    void run()
    {
        const auto reply = sendLogin (request, cancel);

        if (! cancel.isCancelled())
        {
            const auto outcome = parseLoginReply (reply);

            if (outcome.ok)
                call ([&] { if (afterLogin) afterLogin (outcome.token, cancel); });

            call ([&] { if (onFinished) onFinished (outcome); });
        }

        running = false;
        ended.signal();
    }

    template <typename Callback>
    void call (Callback&& callback)
    {
        const std::lock_guard<std::mutex> guard (callbackLock);

        if (! cancel.isCancelled())
            callback();
    }

    /** Once this returns, no callback runs or will run. */
    void abandon()
    {
        const std::lock_guard<std::mutex> guard (callbackLock);
        afterLogin = nullptr;
        onFinished = nullptr;
    }
};

SignInAttempt::~SignInAttempt()
{
    cancelAndWait (3000);
}

juce::String SignInAttempt::postLoginRequest (const Request& request, HttpCancel& cancel)
{
    return httpPost (request.loginUrl, loginRequestBody (request.account, request.password), {}, &cancel);
}

bool SignInAttempt::isRunning() const
{
    return current != nullptr && current->running.load();
}

bool SignInAttempt::start (Request request)
{
    if (closed || isRunning())
        return false;

    auto state = std::make_shared<State>();
    state->request = std::move (request);
    state->sendLogin = sendLogin;
    state->afterLogin = afterLogin;
    state->onFinished = onFinished;

    try
    {
        std::thread ([state]
        {
            pthread_setname_np (pthread_self(), "hubworker");
            state->run();
        }).detach();
    }
    catch (const std::system_error&)
    {
        return false;
    }

    current = std::move (state);
    return true;
}

bool SignInAttempt::cancelAndWait (int timeoutMs)
{
    closed = true;

    if (current == nullptr)
        return true;

    // The request returns as soon as it is cancelled, so the worker normally ends well
    // inside the wait. It is never killed: a killed thread can leave curl's or the
    // allocator's locks held.
    current->cancel.cancel();
    const bool ended = current->ended.wait (timeoutMs);
    current->abandon();
    return ended;
}
