#pragma once
// MonoBehaviour (class 114, sealed): the component that carries one instance
// of a managed script class on a game object, or stands alone as a
// ScriptableObject. It binds a Behaviour to its managed object (which is the
// object's cached scripting wrapper), dispatches the callbacks of its class's
// script cache by index and delivers the engine messages the script
// implements. Every managed call goes through ScriptingInvocation with this
// behaviour's instance ID, so a throw is logged and the frame goes on; only a
// throw from Awake changes state (the behaviour is disabled).
//
// Threading: main thread only (asserted in debug builds), except the
// per-thread count of running script constructors.
// Ownership: the behaviour holds one reference on its script cache and one
// pinned GC handle on its instance while bound.
// Errors: a missing or invalid script gives a warning while the world plays
// and leaves the behaviour without instance: it then gets no callbacks and
// its transfer skips the managed fields.
#include <memory>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/MonoTypes.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

class MonoScript;
class RenderTexture;
struct Coroutine;
struct ImageFilter;
struct IDList;
struct MessageData;

class MonoBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(MonoBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:

    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    static void InitializeClass();

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void SmartReset() override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    uint32_t CalculateSupportedMessages() override;
    void WillDestroyComponent() override;
    void Deactivate(DeactivateOperation operation) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    void SetCachedScriptingObject(MonoObject* object) override;

    // Binding a script.
    void AssignScript(PPtr<MonoScript> script, MonoObject* instance = nullptr);
    // Inside a load: binds the script without reading it. `script` is the
    // script object when the caller has it; otherwise it is looked up among
    // the objects this load has produced. beforeRead: the behaviour is only
    // produced, so a script without a class yet is left for its read to bind.
    void AssignScriptInLoad(int scriptInstanceID, MonoScript* script, bool beforeRead);
    void AssignScriptClass(MonoClass* klass, MonoObject* instance = nullptr);
    void CopyScriptFrom(MonoBehaviour& source);
    void ReleaseScriptInstance();
    PPtr<MonoScript> GetScript() const { return m_Script; }

    MonoObject* GetInstance() const { return GetCachedScriptingObject(); }
    // The instance exists and its native pointer is still set.
    bool IsInstanceAlive() const;
    MonoClass* GetClass() const;
    int GetScriptType() const;
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    ScriptingMethodMono GetMethod(int index) const;
    bool CanReceiveCallbacks() const;
    bool IsAssetScript() const;
    bool DidAwake() const { return m_DidAwake; }
    bool DidStart() const { return m_DidStart; }
    bool IsDestroying() const { return m_IsDestroying; }
    bool GetUseGUILayout() const { return m_UseGUILayout; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use; }
    // The control IDs of this behaviour's OnGUI, made when first asked for.
    IDList& GetGUIIDList();
    // Runs OnGUI for the current GUI event through the GUI module; true when
    // the event ended up used. False without the module or an OnGUI.
    bool DoGUI(int layoutMode, int skinMode);

    // Calls with this behaviour's instance ID as context; true when nothing
    // was thrown.
    bool CallMethod(ScriptingMethodMono method);
    bool CallMethodIfActive(int index);
    bool CallMethodByName(const char* name);
    ScriptingMethodMono FindMethod(const char* name) const;
    void RunStartOnce();
    void InvokeAwakeOnce();
    // The render manager's call after each camera's render: Start first when
    // it has not run, then "OnRenderObject" while the game object is active.
    void CallRenderObject();
    bool CanHandleEngineMessage(int messageID) const;
    bool WillUnloadAsAssetScript();

    VelkaStr GetScriptClassName() const;
    VelkaStr GetScriptFullClassName() const;

    static void HandleEngineMessage(Object* receiver, int messageID, MessageData& data);
    static bool CanHandleEngineMessageCallback(Object* receiver, int messageID, MessageData& data);

    // The coroutines this behaviour runs, in start order; kept by Coroutine.cpp.
    struct CoroutineList
    {
        Coroutine* first = nullptr;
        Coroutine* last = nullptr;
    };
    CoroutineList& GetCoroutineList() { return m_Coroutines; }
    const CoroutineList& GetCoroutineList() const { return m_Coroutines; }

    // The managers' direct call of a per-frame callback (the scene hooks'
    // describeDirectCall, a row of MonoHookRows): its thunk on the
    // instance, once Start ran and while everything the full path checks
    // holds.
    static bool DescribeFrameCall(Behaviour& behaviour, BehaviourPass pass, BehaviourDirectCall& call);

    // How many behaviours are bound to a script that handles a mouse
    // message, enabled or not (messages reach disabled scripts too): while
    // it is zero nobody listens and the mouse-event step does nothing. Any
    // thread may read it.
    static int GetMouseListenerCount();

private:
    void InstantiateScript(MonoClass* klass, MonoObject* instance, MonoScript* script);
    void BindScript(PPtr<MonoScript> script, MonoScript* resolved, MonoObject* instance);
    void ClearScriptCache();
    // The game object's mask after this behaviour woke: its messages ORed in
    // when they only grew, else the whole recount.
    void UpdateGameObjectMessages(Velka::GameObject& gameObject);
    uint32_t CountSupportedMessages();
    void UnlinkNodes();
    // Main or Start (the coroutine-capable entries), through the coroutine
    // hook when the method returns an enumerator.
    void CallMethodOrStartCoroutine(int index);
    static void DelayedStartCall(Object* target, void* userData);
    // The camera's image filter of this behaviour's "OnRenderImage": the
    // script is called with the wrappers of the two textures (null for the
    // screen), Start first when it has not run.
    ImageFilter MakeImageFilter();
    static void RenderImageCallback(Velka::Component* userData, RenderTexture* source, RenderTexture* destination);

    PPtr<MonoScript> m_Script;
    VelkaStr m_Name;
    MonoScriptCache* m_ScriptCache = nullptr;
    const ScriptingMethodMono* m_Methods = nullptr;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    // In the render manager's list of behaviours drawn after each camera.
    ListNode<Object> m_OnRenderObjectNode;
    // What the game object's mask last took of this behaviour.
    uint32_t m_CountedMessages = 0;
    bool m_DidAwake = false;
    bool m_DidStart = false;
    bool m_UseGUILayout = true;
    bool m_IsDestroying = false;
    // Counted in GetMouseListenerCount.
    bool m_CountedAsMouseListener = false;
    CoroutineList m_Coroutines;
    // Shared with a running OnGUI, which may destroy this behaviour.
    std::shared_ptr<IDList> m_GUIIDList;
};

// The per-thread count of script constructors running now.
int GetMonoBehaviourInConstructor();
// The object as a script component, or null.
MonoBehaviour* ToMonoBehaviour(Object* object);

void RegisterClass_MonoBehaviour();
