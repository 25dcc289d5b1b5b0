#include "X11EventDrain.h"

#if JUCE_LINUX || JUCE_BSD
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>
 #include <juce_events/native/juce_EventLoopInternal_linux.h>
#endif

X11EventDrain::X11EventDrain()
{
    startTimer (intervalMs);
}

X11EventDrain::~X11EventDrain()
{
    stopTimer();
}

void X11EventDrain::timerCallback()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

    if (windowSystem == nullptr || ! windowSystem->isX11Available())
        return;

    auto* display = windowSystem->getDisplay();
    auto* x11 = juce::X11Symbols::getInstance();
    int connection = -1;

    {
        juce::XWindowSystemUtilities::ScopedXLock lock;

        // QueuedAlready: counts what Xlib holds and neither reads nor flushes the socket.
        if (x11->xEventsQueued (display, QueuedAlready) <= 0)
            return;

        connection = x11->xConnectionNumber (display);
    }

    // The same callback JUCE runs when the socket is readable; it drains the whole queue.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
   #endif
}
