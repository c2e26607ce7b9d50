/*
 * Connects script behaviours to the GUI manager by instance ID. The free functions look the
 * behaviour up afresh on each call, so one destroyed in between gives a plain "no" answer. DoGUI
 * runs one OnGUI pass on the shared GUI state: clip, OnGUI scope and managed begin call open in
 * that order, and both ways out of the script call close the scope again. Set-up publishes the
 * interface before it makes the manager and hands it the behaviour calls; clean-up takes the
 * manager down first.
 */
#include "Runtime/IMGUI/Module/IMGUIModule.h"

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Files/Loading/UserAuthorizationManager.h"
#include "Runtime/IMGUI/IIMGUI.h"
#include "Runtime/IMGUI/Module/GUIManagedCalls.h"
#include "Runtime/IMGUI/Module/GUIManager.h"
#include "Runtime/IMGUI/Module/GUIState.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Scene/ListNode.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"

namespace imguimodule
{
MonoBehaviour* FindBehaviour(int instanceID) { return ToMonoBehaviour(Object::IDToPointer(instanceID)); }

// The node carries no type to check, so the cast holds just for nodes of lists of Behaviour.
int InstanceIDOfNode(ListElement& node) { return static_cast<ListNode<Behaviour>&>(node).GetData()->GetInstanceID(); }

// layout is written only when the behaviour is found, so test the result before reading it.
bool UsesGUILayout(int instanceID, bool& layout)
{
    MonoBehaviour* behaviour = FindBehaviour(instanceID);
    if (behaviour == nullptr)
        return false;
    layout = behaviour->GetUseGUILayout();
    return true;
}

bool RunGUI(int instanceID, int layoutMode, int skinMode)
{
    MonoBehaviour* behaviour = FindBehaviour(instanceID);
    return behaviour != nullptr && behaviour->DoGUI(layoutMode, skinMode);
}

IDList* BehaviourIDList(int instanceID)
{
    MonoBehaviour* behaviour = FindBehaviour(instanceID);
    return behaviour != nullptr ? &behaviour->GetGUIIDList() : nullptr;
}

// 0 stands for "no dialog".
int AuthorizationDialog()
{
    Velka::Component* dialog = GetUserAuthorizationManager().GetAuthorizationDialog();
    return dialog != nullptr ? dialog->GetInstanceID() : 0;
}

constexpr GUIBehaviourCalls kScriptBehaviourCalls{&InstanceIDOfNode, &UsesGUILayout, &RunGUI, &BehaviourIDList, &AuthorizationDialog};

class IMGUIInterface final : public IIMGUI
{
public:
    bool DoGUI(IDList& ids, int layoutMode, int skinMode, MonoMethod* onGUI, int instanceID) override
    {
        MonoBehaviour* behaviour = FindBehaviour(instanceID);
        GUIState* state = GetGUIStatePtr();
        // The checks come before BeginClip, so leaving here needs no closing calls.
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr || state == nullptr || onGUI == nullptr)
            return false;
        InputEvent& event = state->GetEvent();
        state->BeginClip(event);
        state->BeginOnGUI(ids);
        CallManagedBeginGUI(skinMode, instanceID, layoutMode);

        ScriptingMethodMono method;
        method.method = onGUI;
        method.isInstance = true;
        method.parameterCount = 0;
        ScriptingInvocation invocation(method);
        invocation.object = behaviour->GetInstance();
        invocation.objectInstanceIDContextForException = instanceID;
        // Logging waits until the managed side has had its chance to claim the exception; an
        // unclaimed one is logged at the end.
        invocation.logException = false;
        MonoObject* exception = nullptr;
        invocation.Invoke(&exception);
        if (exception == nullptr)
        {
            // Closed in the reverse order of opening: managed side, OnGUI scope, clip.
            CallManagedEndGUI(layoutMode);
            state->EndOnGUI();
            GUIClip::End(state->m_Clip, event);
            return event.type == InputEvent::kUsed;
        }
        const bool handled = CallManagedEndGUIFromException(exception);
        // A script that threw may have left its own clips pushed. Emptying the stack drops them
        // all, where End would report them as unbalanced.
        GUIClip::Clear(state->m_Clip);
        state->EndOnGUI();
        if (handled)
            return event.type == InputEvent::kUsed;
        Scripting::LogException(exception, instanceID, VelkaStr());
        return false;
    }
    void AddGUIBehaviour(ListElement& node) override
    {
        if (GUIManager* manager = GetGUIManager())
            manager->AddGUIBehaviour(node);
    }
    void ClearDeveloperConsole() override {}
    void SetDeveloperConsoleVisible(bool) override {}
    bool GetDeveloperConsoleVisible() override { return false; }
};

IMGUIInterface* s_Interface = nullptr;
} // namespace imguimodule

void SetupIMGUIModule()
{
    // A repeated set-up returns here, so a second interface or manager is not made.
    if (imguimodule::s_Interface != nullptr)
        return;
    imguimodule::s_Interface = new imguimodule::IMGUIInterface();
    SetIIMGUI(imguimodule::s_Interface);
    CreateGUIManager();
    GetGUIManager()->SetBehaviourCalls(imguimodule::kScriptBehaviourCalls);
}

void CleanupIMGUIModule()
{
    DestroyGUIManager();
    if (imguimodule::s_Interface == nullptr)
        return;
    // Unpublished before the delete, so that the registered pointer never points at a freed
    // object.
    SetIIMGUI(nullptr);
    delete imguimodule::s_Interface;
    imguimodule::s_Interface = nullptr;
}

void RegisterModule_IMGUI()
{
    ModuleManager& modules = ModuleManager::Get();
    // The module has no classes to register.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) {});
    modules.AddRegisterICallsCallback(&RegisterIMGUIInternalCalls);
    modules.AddSetupCallback(&SetupIMGUIModule);
    modules.AddCleanupAllModulesCallback(&CleanupIMGUIModule);
}
