/*
 * Holds the one pending request for user permission and hands scripts an operation to wait on. A
 * request either ends at once with a finished operation or stays pending: GetAuthorizationDialog
 * then supplies the dialog, and the reply grants the bits, clears the request and completes the
 * operation. m_Requested and m_Pending are set and cleared together, and the first dialog call
 * after a reply destroys the dialog.
 */
#include "Runtime/Files/Loading/UserAuthorizationManager.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"

// Done when made, or once the reply comes; completing it resumes the
// coroutine that yields on it.
class UserAuthorizationOperation final : public AsyncOperation
{
public:
    explicit UserAuthorizationOperation(bool done) : m_Done(done) {}
    bool IsDone() const override { return m_Done; }
    float GetProgress() const override { return m_Done ? 1.0f : 0.0f; }
    void Complete()
    {
        m_Done = true;
        InvokeCoroutine();
    }

private:
    bool m_Done;
};

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    if (m_Pending != nullptr)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return new UserAuthorizationOperation(true);
    }
    // Mode 0 counts as granted and ends here, so a pending request has a nonzero m_Requested,
    // which GetAuthorizationDialog relies on.
    if (HasUserAuthorization(mode))
        return new UserAuthorizationOperation(true);
    if (IsBatchmode())
    {
        m_Granted.fetch_or(mode, std::memory_order_acq_rel);
        if (!m_BatchGrantLogged)
        {
            m_BatchGrantLogged = true;
            LogString("User authorization requests are granted without asking in batch mode.");
        }
        return new UserAuthorizationOperation(true);
    }
    m_Requested = mode;
    m_Pending = new UserAuthorizationOperation(false);
    // The second reference: the first goes to the caller, this one stays with m_Pending until the
    // reply or a test reset.
    m_Pending->Retain();
    return m_Pending;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool reply, bool)
{
    if (reply)
        m_Granted.fetch_or(m_Requested, std::memory_order_acq_rel);
    m_Requested = 0;
    if (UserAuthorizationOperation* operation = m_Pending)
    {
        // Cleared before completing, because the resumed coroutine may ask again at once and would
        // otherwise be refused as already pending.
        m_Pending = nullptr;
        operation->Complete();
        operation->Release();
    }
}

Velka::Component* UserAuthorizationManager::GetAuthorizationDialog()
{
    auto* dialog = dynamic_cast<Velka::GameObject*>(m_Dialog != 0 ? Object::IDToPointer(m_Dialog) : nullptr);
    if (m_Requested == 0)
    {
        m_Dialog = 0;
        if (dialog != nullptr)
            DestroyObjectHighLevel(dialog);
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObject(VelkaStr(), "Transform", "UserAuthorizationDialog", nullptr);
        if (dialog == nullptr)
            return nullptr;
        dialog->SetHideFlags(1);
        m_Dialog = dialog->GetInstanceID();
    }
    return dialog->QueryComponentExactTypeImplementation(CLASS_ID(MonoBehaviour));
}

void UserAuthorizationManager::ResetForTests(int granted)
{
    // Released without completing, so a coroutine waiting on it is not resumed.
    if (m_Pending != nullptr)
        m_Pending->Release();
    m_Pending = nullptr;
    m_Requested = 0;
    m_Dialog = 0;
    m_BatchGrantLogged = false;
    m_Granted.store(granted);
}

UserAuthorizationManager& GetUserAuthorizationManager()
{
    static UserAuthorizationManager s_UserAuthorization;
    return s_UserAuthorization;
}
