/*
 * Reads tables of assembly names, namespaces, classes and methods that refer to one another by
 * index, and runs the methods named by four order lists. ExecuteInitializeOnLoad picks two lists
 * for the phase and hands each to ExecuteMethods. That method follows an entry from method to
 * class to names, has the scripting hook find the class and method, and invokes the result before
 * it goes on to the next entry.
 */
#include "Runtime/Scene/Managers/RuntimeInitializeOnLoadManager.h"

#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/SettingsTransfer.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{

// The element at a stored index, or null when the index is outside.
template<class T>
const T* At(const std::vector<T>& list, int32_t index)
{
    // The sign is tested before the cast to an unsigned type. In a list of three, 0 to 2 give an
    // element, while -1 and 3 give null. The pointer is valid only until the list is resized.
    return index >= 0 && size_t(index) < list.size() ? &list[size_t(index)] : nullptr;
}
} // namespace

// The order of fields and Align calls is the stored layout. Streamed reads take the bytes in
// sequence, so moving or dropping one call shifts everything after it.
template<class TransferFunction>
void RuntimeInitializeClassInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_AssemblyNameIndex);
    TRANSFER(m_NamespaceIndex);
    transfer.Align();
    TRANSFER(m_ClassName);
    transfer.Align();
    TRANSFER(m_NumOfMethods);
    TRANSFER(m_MethodIndex);
    transfer.Align();
    TransferStoredBool(transfer, m_IsVelkaClass, "m_IsVelkaClass");
    transfer.Align();
}

template<class TransferFunction>
void ClassMethodInfo::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_ClassIndex);
    TRANSFER(m_MethodName);
    transfer.Align();
    TRANSFER(m_OrderNumber);
    transfer.Align();
}

// The four order lists follow the tables they index. Nothing is validated here, so out-of-range
// indices stay in the lists until ExecuteMethods meets them.
template<class TransferFunction>
void RuntimeInitializeOnLoadManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_AssemblyNames);
    TRANSFER(m_NamespaceNames);
    transfer.Align();
    TRANSFER(m_ClassInfos);
    transfer.Align();
    TRANSFER(m_ClassMethodInfos);
    transfer.Align();
    TRANSFER(m_BeforeVelkaMethodExecutionOrders);
    TRANSFER(m_AfterVelkaMethodExecutionOrders);
    TRANSFER(m_BeforeMethodExecutionOrders);
    TRANSFER(m_AfterMethodExecutionOrders);
    transfer.Align();
    transfer.Align();
}

IMPLEMENT_REGISTER_CLASS(RuntimeInitializeOnLoadManager)

IMPLEMENT_OBJECT_SERIALIZE_KIND(RuntimeInitializeOnLoadManager, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RuntimeInitializeOnLoadManager, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RuntimeInitializeOnLoadManager, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RuntimeInitializeOnLoadManager, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RuntimeInitializeOnLoadManager, StreamedBinaryWrite<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(RuntimeInitializeOnLoadManager, StreamedBinaryWrite<true>)
// Names and indices only.
void RuntimeInitializeOnLoadManager::VirtualRedirectTransfer(RemapPPtrTransfer&) {}


void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(Phase phase)
{
    // Any value other than kInitializeBeforeSceneLoad takes the else branch and runs the lists for
    // after the load.
    if (phase == kInitializeBeforeSceneLoad)
    {
        ExecuteMethods(m_BeforeVelkaMethodExecutionOrders);
        ExecuteMethods(m_BeforeMethodExecutionOrders);
    }
    else
    {
        ExecuteMethods(m_AfterVelkaMethodExecutionOrders);
        ExecuteMethods(m_AfterMethodExecutionOrders);
    }
}

// Entry 4 means m_ClassMethodInfos[4]; if its m_ClassIndex is 2, m_ClassInfos[2] gives the class
// name and the indices of the assembly and namespace names. A failed step skips that entry alone,
// and an index listed twice runs twice.
void RuntimeInitializeOnLoadManager::ExecuteMethods(std::vector<int32_t> order)
{
    // Fetched once per call, so a hook replaced by one of the invoked methods takes effect from
    // the next list.
    IRuntimeInitializeScripting* const scripting = GetSceneHooks().runtimeInitializeScripting;
    for (int32_t index : order)
    {
        if (scripting == nullptr)
            return;
        // Every index comes from the file; each is checked before use.
        const ClassMethodInfo* method = At(m_ClassMethodInfos, index);
        if (method == nullptr)
            continue;
        const RuntimeInitializeClassInfo* info = At(m_ClassInfos, method->m_ClassIndex);
        if (info == nullptr)
            continue;
        const VelkaStr* assembly = At(m_AssemblyNames, info->m_AssemblyNameIndex);
        const VelkaStr* nameSpace = At(m_NamespaceNames, info->m_NamespaceIndex);
        // Only an index outside its table skips the entry. An empty namespace string is a valid
        // element and is passed on to the lookup.
        if (assembly == nullptr || nameSpace == nullptr)
            continue;
        void* klass = scripting->FindClass(*assembly, *nameSpace, info->m_ClassName);
        if (klass == nullptr)
            continue;
        void* handle = scripting->FindMethod(klass, method->m_MethodName);
        if (handle == nullptr)
            continue;
        // The table pointers are not used after this call and are looked up afresh for the next
        // entry, so an invoked method may change the tables.
        scripting->InvokeStatic(handle);
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

// The manager must already be in the context, because the pointer is dereferenced unchecked.
RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager() { return *GetRuntimeInitializeOnLoadManagerPtr(); }
