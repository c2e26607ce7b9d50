#pragma once
// One running copy of a game per desktop. Instances of one executable share
// an instance name: the readable tail of the executable's path (its last 30
// bytes, every byte other than an ASCII letter or digit turned into "-")
// and a hash of the whole path, so two games whose paths merely end alike
// never meet. The lock is a non-blocking flock on the file
// <runtime folder>/<name>-SingleInstanceMutex-<desktop>, held for the life
// of the process ($XDG_RUNTIME_DIR, else the temporary folder; the desktop
// is $DISPLAY, or "headless" and the user id). The running instance is
// found through the abstract socket <name>IdentityMessage-<desktop>-<uid>:
// its server thread hands each ping to the top-level windows as the
// registered identity message, and only a window procedure that answers it
// through AnswerIdentityMessage answers the ping. A second instance waits
// 200 ms for that answer; a lock without an answer (an instance starting up,
// or hung) counts as no other instance.
//
// Threading: IsAnotherInstanceRunning and ActivateOtherInstance on the main
// thread; AnswerIdentityMessage from the window procedure (main thread); the
// server thread only posts messages and waits for their answers.
// Errors: nothing is reported; a failed lock, socket or thread means "no
// other instance".
#include <memory>

#include "External/Win32/Window.h"
#include "Runtime/Core/Containers/VelkaStr.h"

// wParam of the identity message: a plain ping, or a request to bring the
// window to the front.
enum SingleInstanceRequest : WPARAM
{
    kSingleInstancePing = 0,
    kSingleInstanceActivate = 1,
};

class SingleInstance
{
public:
    explicit SingleInstance(const VelkaStr& executablePath);
    // Stops serving; the lock goes with the descriptor.
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    const VelkaStr& GetInstanceName() const { return m_InstanceName; }
    UINT GetIdentityMessage() const { return m_IdentityMessage; }
    // Empty until IsAnotherInstanceRunning ran.
    const VelkaStr& GetLockPath() const { return m_LockPath; }

    // Takes the lock when it is free (and starts answering for this
    // instance): false. When another process holds it: true only when that
    // instance answers within 200 ms.
    bool IsAnotherInstanceRunning();
    // Asks the instance found to restore its window if minimised and bring
    // it to the front; true when it did. False without one.
    bool ActivateOtherInstance();
    // For the window procedure: the identity message's number when message
    // is it (answering the waiting ping), else 0.
    UINT AnswerIdentityMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

private:
    struct Server;
    bool Ping(char request) const;

    VelkaStr m_InstanceName;
    VelkaStr m_SocketName;
    VelkaStr m_LockPath;
    UINT m_IdentityMessage = 0;
    int m_LockFile = -1;
    bool m_OtherFound = false;
    std::unique_ptr<Server> m_Server;
};

// The player's object, for its own executable path, made on first use.
SingleInstance& GetSingleInstance();

// The name for an executable path, and the desktop part of the lock's name.
VelkaStr MakeSingleInstanceName(const VelkaStr& executablePath);
VelkaStr GetSingleInstanceDesktopName();

// The start-up check of the player setting forceSingleInstance: with the
// setting on and another instance running, shows "Player is already
// running" and exits with code 1.
void CheckForcedSingleInstance();
