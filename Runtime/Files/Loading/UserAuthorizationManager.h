#pragma once
// The user-authorization state: which kinds of access the user granted
// (webcam 1, microphone 2, the script API's mode bits), the request waiting
// for an answer, the operation a script waits on, and the hidden game object
// whose "UserAuthorizationDialog" behaviour asks the user. Nobody can answer
// in batch mode, so there a request is granted at once (logged once a process).
// Threading: main thread; HasUserAuthorization may be read from any thread
// (the microphone's and the webcam's own threads).
// Ownership: one process-wide state; it keeps one reference to the pending
// operation, and each operation it returns carries one for the caller.
// Errors: a request while one is pending is logged and answered with an
// operation that is already done.
#include <atomic>

class AsyncOperation;
namespace Velka
{
class Component;
}

enum UserAuthorizationMode : int
{
    kUserAuthorizationWebCam = 1,
    kUserAuthorizationMicrophone = 2,
};

class UserAuthorizationOperation;

class UserAuthorizationManager
{
public:
    // One reference for the caller.
    AsyncOperation* RequestUserAuthorization(int mode);
    // True when every bit of mode is granted (so always for 0).
    bool HasUserAuthorization(int mode) const { return (m_Granted.load(std::memory_order_acquire) & mode) == mode; }
    // The bits the pending request asks for; 0 when none is pending.
    int GetUserAuthorizationRequestMode() const { return m_Requested; }
    // Grants the requested bits when reply is true, clears the request in
    // every case and completes the pending operation (its waiting coroutine
    // resumes). Remembering the answer is not offered.
    void ReplyToUserAuthorizationRequest(bool reply, bool remember);
    // Every GUI event: while a request is pending, the dialog's behaviour
    // (its game object made on first need); otherwise the dialog object is
    // destroyed when there is one, and null is returned.
    Velka::Component* GetAuthorizationDialog();
    int GetAuthorizationDialogObjectID() const { return m_Dialog; }

    // Tests: a fresh state (no dialog destroyed) with the given bits granted.
    void ResetForTests(int granted);

private:
    std::atomic<int> m_Granted{0};
    int m_Requested = 0;
    UserAuthorizationOperation* m_Pending = nullptr;
    int m_Dialog = 0; // instance ID of the dialog's game object
    bool m_BatchGrantLogged = false;
};

UserAuthorizationManager& GetUserAuthorizationManager();
