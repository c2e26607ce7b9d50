#pragma once
// Peer-side helpers of the tests that watch the real player's windows on a
// private X server. Only sources kept out of unity batches include it: the X11
// headers define None, Bool and Status.
#include <string>

#include "Platform/Windows/Tests/PlayerLogTestSupport.h"
#include "TestSupport/ProgramRun.h"
#include "TestSupport/TemporaryFolder.h"
#include "TestSupport/XvfbServer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

// An error handler for the peer connection: windows of the player may be gone
// by the time a query about them arrives.
inline int IgnorePlayerX11Errors(Display*, XErrorEvent*) { return 0; }

// A mapped top-level window named name, 0 when none.
inline ::Window FindMappedWindow(Display* display, const std::string& name)
{
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    ::Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0)
        return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes{};
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) != 0 && title != nullptr && name == title)
            found = children[i];
        if (title != nullptr)
            XFree(title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

// Asks window to close as a window manager does (WM_DELETE_WINDOW).
inline void AskToClose(Display* display, ::Window window)
{
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
}

// The real player running a game of the build's writer in a 640 x 480
// window on a private X server, its log, and a peer connection to that
// server (errors about the player's windows ignored) that can fake input
// when xtest is set. error is empty when the game started.
struct WindowedGame
{
    playertest::PlayerCopy copy;
    std::string console, logPath, error;
    pid_t pid = -1;
    Display* peer = nullptr;
    bool xtest = false;
};

inline WindowedGame StartWindowedGame(const TemporaryFolder& folder, const XvfbServer& server, const char* game, const char* productName)
{
    WindowedGame run;
    DataFolderOptions options;
    options.productName = productName;
    options.game = game;
    run.copy = playertest::WriteGame(folder.Path().string(), options);
    if (!run.copy.error.empty())
    {
        run.error = run.copy.error;
        return run;
    }
    run.console = folder.PathOf("console.txt");
    run.logPath = run.copy.data + "/output_log.txt";
    run.pid = StartProgram({run.copy.executable,
                            {"-screen-width", "640", "-screen-height", "480", "-screen-fullscreen", "0"},
                            folder.Path().string(),
                            run.console,
                            {{"DISPLAY", server.Display()}, {"XDG_CONFIG_HOME", folder.PathOf("config")}},
                            {"VELKA_LOG_FILE"}});
    if (run.pid <= 0)
    {
        run.error = "the player did not start";
        return run;
    }
    run.peer = XOpenDisplay(server.Display().c_str());
    if (run.peer == nullptr)
    {
        run.error = "no peer connection to " + server.Display();
        return run;
    }
    XSetErrorHandler(&IgnorePlayerX11Errors);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    run.xtest = XTestQueryExtension(run.peer, &eventBase, &errorBase, &major, &minor) != 0;
    return run;
}
