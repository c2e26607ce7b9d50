#pragma once
// The table of static script methods marked to run once at start-up, before
// the first scene loads and after it has loaded (slot 18). In each phase the
// engine's own methods run before the game's.
// Threading: main thread, during start-up; the methods run synchronously.
// Errors: classes and methods that cannot be found are skipped silently, as
// is any index (order entry, class, assembly, namespace) outside its table;
// a method that throws is reported by the scripting side and the run goes
// on with the next entry.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Scene/Managers/GameManager.h"

// Class and method lookup and static invocation in the scripting runtime,
// which comes later. Without it nothing is found and nothing runs.
class IRuntimeInitializeScripting
{
public:
    virtual ~IRuntimeInitializeScripting() = default;
    // Null when the loaded assemblies have no such class.
    virtual void* FindClass(const VelkaStr& assembly, const VelkaStr& nameSpace, const VelkaStr& className) = 0;
    // The method of that exact name with any number of parameters, or null.
    virtual void* FindMethod(void* klass, const VelkaStr& methodName) = 0;
    // Calls it as a static method without arguments; a managed exception is
    // logged here and not passed on.
    virtual void InvokeStatic(void* method) = 0;
};

struct RuntimeInitializeClassInfo
{
    int32_t m_AssemblyNameIndex = 0;
    int32_t m_NamespaceIndex = 0;
    VelkaStr m_ClassName;
    int32_t m_NumOfMethods = 0;  // not consulted
    int32_t m_MethodIndex = 0;   // not consulted
    bool m_IsVelkaClass = false; // not consulted

    static const char* GetTypeString() { return "ClassInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ClassMethodInfo
{
    int32_t m_ClassIndex = 0;
    VelkaStr m_MethodName;
    int32_t m_OrderNumber = 0; // not consulted: lists run in stored order

    static const char* GetTypeString() { return "ClassMethodInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(RuntimeInitializeOnLoadManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum Phase : int
    {
        kInitializeAfterSceneLoad = 0,
        kInitializeBeforeSceneLoad = 1,
    };

    RuntimeInitializeOnLoadManager(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The engine list of the phase, then the game list.
    void ExecuteInitializeOnLoad(Phase phase);
    // Runs the listed methods in order; the list is a copy, so methods that
    // change the manager do not disturb it.
    void ExecuteMethods(std::vector<int32_t> order);

    std::vector<VelkaStr> m_AssemblyNames;
    std::vector<VelkaStr> m_NamespaceNames;
    std::vector<RuntimeInitializeClassInfo> m_ClassInfos;
    std::vector<ClassMethodInfo> m_ClassMethodInfos;
    std::vector<int32_t> m_BeforeVelkaMethodExecutionOrders;
    std::vector<int32_t> m_AfterVelkaMethodExecutionOrders;
    std::vector<int32_t> m_BeforeMethodExecutionOrders;
    std::vector<int32_t> m_AfterMethodExecutionOrders;
};

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager();
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerPtr();

void RegisterClass_RuntimeInitializeOnLoadManager();
