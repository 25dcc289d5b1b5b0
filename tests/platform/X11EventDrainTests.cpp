// Needs an X display: run by tests/gui/x11-event-drain.sh inside a private Xvfb.

// gtest first: Xlib's macros (None, Bool, Status) would break its templates.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/X11EventDrain.h"
#include "support/MessageLoop.h"

#include <poll.h>

namespace
{
    struct ClickRecorder : juce::Component
    {
        void mouseDown (const juce::MouseEvent&) override { ++presses; }
        void mouseUp (const juce::MouseEvent&) override { ++releases; }

        int presses = 0, releases = 0;
    };

    /** A shown top-level window whose events have all been handled, so the X socket is quiet. */
    struct QuietWindow
    {
        QuietWindow()
        {
            recorder.setBounds (100, 100, 200, 200);
            recorder.addToDesktop (juce::ComponentPeer::windowIsTemporary);
            recorder.setVisible (true);
            runMessageLoopUntil ([this] { return recorder.isShowing(); }, 5000);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (500);
        }

        ~QuietWindow() { recorder.removeFromDesktop(); }

        ::Window handle() { return (::Window) (juce::pointer_sized_uint) recorder.getPeer()->getNativeHandle(); }

        ClickRecorder recorder;
    };

    /** Sends a click to `window`, then makes a round trip as a pointer query does: Xlib reads
        the click off the socket while it waits for the reply and keeps it in its own queue. */
    void strandClick (::Display* display, ::Window window)
    {
        auto* x11 = juce::X11Symbols::getInstance();
        juce::XWindowSystemUtilities::ScopedXLock lock;

        for (const int type : { ButtonPress, ButtonRelease })
        {
            XEvent event {};
            event.xbutton.type = type;
            event.xbutton.display = display;
            event.xbutton.window = window;
            event.xbutton.button = Button1;
            event.xbutton.x = 50;
            event.xbutton.y = 50;
            event.xbutton.same_screen = True;
            event.xbutton.time = CurrentTime;
            x11->xSendEvent (display, window, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &event);
        }

        x11->xSync (display, False);
    }

    bool socketHasData (::Display* display)
    {
        pollfd socket { juce::X11Symbols::getInstance()->xConnectionNumber (display), POLLIN, 0 };
        return ::poll (&socket, 1, 0) > 0;
    }
}

TEST (X11EventDrain, DeliversAClickThatXlibReadDuringARoundTrip)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    ASSERT_TRUE (windowSystem->isX11Available()) << "needs an X display";
    auto* display = windowSystem->getDisplay();

    // Without a window manager some of JUCE's window properties fail; the hub's own handler
    // (installed for a standalone application only) logs those, Xlib's default one exits.
    juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, XErrorEvent*) { return 0; });

    QuietWindow window;
    ASSERT_TRUE (window.recorder.isShowing());

    // The stranded state: Xlib holds the click and the socket that poll() waits on is empty.
    strandClick (display, window.handle());
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        ASSERT_GE (juce::X11Symbols::getInstance()->xEventsQueued (display, QueuedAlready), 2);
    }
    ASSERT_FALSE (socketHasData (display));

    X11EventDrain drain;
    EXPECT_TRUE (runMessageLoopUntil ([&] { return window.recorder.releases == 1; }, 2000));
    EXPECT_EQ (window.recorder.presses, 1);
}
