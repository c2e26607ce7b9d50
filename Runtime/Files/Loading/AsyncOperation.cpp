/*
 * Holds the out-of-line parts of asynchronous operations: dropping references, clamping script
 * priorities, and the single completion callback, which is stored with its target's instance ID
 * and consumed by being invoked or cleared.
 */
#include "Runtime/Files/Loading/AsyncOperation.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

AsyncOperation::~AsyncOperation() = default;

void AsyncOperation::Release()
{
    // fetch_sub gives the count before the decrement, so 1 means this was the last reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

void AsyncOperation::SetPriorityFromScript(int priority)
{
    if (priority < 0)
    {
        ErrorString("Priority can't be set to negative value");
        priority = 0;
    }
    SetPriority(priority);
}

void AsyncOperation::SetCoroutineCallback(CoroutineFunction function, Object* target, void* userData, CoroutineCleanup cleanup)
{
    m_CoroutineFunction = function;
    m_CoroutineCleanup = cleanup;
    m_CoroutineUserData = userData;
    m_CoroutineTarget = target != nullptr ? target->GetInstanceID() : 0;
}

void AsyncOperation::InvokeCoroutine()
{
    if (m_CoroutineFunction == nullptr)
        return;
    CoroutineFunction function = m_CoroutineFunction;
    CoroutineCleanup cleanup = m_CoroutineCleanup;
    void* userData = m_CoroutineUserData;
    // Forgotten before the call, so a callback that stores a new one while running does not have
    // it wiped afterwards.
    m_CoroutineFunction = nullptr;
    m_CoroutineCleanup = nullptr;
    // Resolved from the ID at this point, so a target destroyed in the meantime gives null instead
    // of a dangling pointer.
    Object* target = PPtr<Object>(m_CoroutineTarget);
    if (target != nullptr)
        function(target, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::ClearCoroutineCallback()
{
    if (m_CoroutineFunction == nullptr)
        return;
    m_CoroutineFunction = nullptr;
    if (m_CoroutineCleanup != nullptr)
        m_CoroutineCleanup(m_CoroutineUserData);
    m_CoroutineCleanup = nullptr;
}

bool PreloadManagerOperation::IntegrateTimeSliced(int) { return true; }
