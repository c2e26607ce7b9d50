// The internal calls that make the scripts' AnimationPlayable,
// AnimationMixerPlayable and AnimationClipPlayable, and the clip playable's
// calls. A script-made node holds its managed object by a strong handle
// until it is released; the release clears the managed object's first
// field, so the script sees the node gone at once and no pointer is left
// to a freed node. Calls on a managed playable without its node raise
// "GetRef".
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animator/Runtime/StateMachine/AnimationPlayables.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the others.
namespace animationplayablebindings
{
director::Playable*& NativeField(MonoObject* managed)
{
    return *reinterpret_cast<director::Playable**>(reinterpret_cast<char*>(managed) + kMonoObjectHeaderSize);
}

template<class Node>
class ScriptAnimationNode : public Node
{
public:
    explicit ScriptAnimationNode(MonoObject* managed) : m_Handle(scripting_gchandle_new(managed)) {}
    ~ScriptAnimationNode() override { FreeHandle(); }
    void DetachFromScript() override
    {
        if (MonoObject* managed = Managed())
            NativeField(managed) = nullptr;
    }
    void ReleaseScriptHandle() override
    {
        FreeHandle();
        Node::ReleaseScriptHandle();
    }
    void* GetScriptObject() const override { return Managed(); }

private:
    MonoObject* Managed() const { return m_Handle != 0 ? scripting_gchandle_get_target(m_Handle) : nullptr; }
    void FreeHandle()
    {
        if (m_Handle != 0)
            scripting_gchandle_free(m_Handle);
        m_Handle = 0;
    }
    uint32_t m_Handle = 0;
};

// The clip is held by instance ID and looked up again before each binding,
// so a destroyed clip plays nothing instead of a freed one.
class ScriptClipNode final : public ScriptAnimationNode<AnimationClipPlayable>
{
public:
    ScriptClipNode(MonoObject* managed, AnimationClip* clip) : ScriptAnimationNode(managed)
    {
        m_ClipInstanceID = clip != nullptr ? clip->GetInstanceID() : 0;
        Refresh();
        SetClip(&m_Entry);
    }
    void AllocateEvaluation(const director::AnimationEvaluationContext& context) override
    {
        if (!m_Allocated)
            Refresh();
        AnimationClipPlayable::AllocateEvaluation(context);
    }
    AnimationClip* GetAnimationClip() const override { return Clip(); }
    void CollectAnimationClips(std::vector<AnimationClip*>& clips) override { clips.push_back(Clip()); }
    AnimationClip* Clip() const
    {
        Object* object = Object::IDToPointer(m_ClipInstanceID);
        return object != nullptr && object->IsDerivedFrom(CLASS_ID(AnimationClip)) ? static_cast<AnimationClip*>(object) : nullptr;
    }

private:
    void Refresh()
    {
        m_Entry = ControllerClipEntry();
        m_Entry.instanceID = m_ClipInstanceID;
        if (AnimationClip* clip = Clip())
            FillControllerClipEntry(*clip, m_Entry);
    }
    int m_ClipInstanceID = 0;
    ControllerClipEntry m_Entry;
};

template<class Node, class... Arguments>
Node* Store(MonoObject* self, Arguments... arguments)
{
    if (self == nullptr)
        Scripting::RaiseNullException("GetRef");
    Node* node = VELKA_NEW_ALIGNED(Node, kMemDirector, 16)(self, arguments...);
    NativeField(self) = node;
    director::GetDirectorManager().QueueNewScriptPlayable(*node);
    return node;
}

void InstantiateAnimationPlayable(MonoObject* self) { Store<ScriptAnimationNode<director::AnimationPlayable>>(self); }
void InstantiateMixer(MonoObject* self) { Store<ScriptAnimationNode<director::AnimationMixerPlayable>>(self); }
void InstantiateClip(MonoObject* self, MonoObject* clip)
{
    AnimationClip* native = clip != nullptr ? Scripting::GetNativeOrRaise<AnimationClip>(clip) : nullptr;
    Store<ScriptClipNode>(self, native);
}

// The managed class is the clip playable's, so its node is one.
ScriptClipNode& ClipNode(MonoObject* self)
{
    director::Playable* node = self != nullptr ? NativeField(self) : nullptr;
    if (node == nullptr)
        Scripting::RaiseNullException("GetRef");
    return *static_cast<ScriptClipNode*>(node);
}
MonoObject* GetClip(MonoObject* self) { return Scripting::ScriptingWrapperFor(ClipNode(self).Clip()); }
float GetSpeed(MonoObject* self) { return ClipNode(self).GetPlaybackSpeed(); }
void SetSpeed(MonoObject* self, float speed) { ClipNode(self).SetPlaybackSpeed(speed); }
} // namespace animationplayablebindings

#define VELKA_ANIMATION_PLAYABLE_BINDINGS_LIST(X)                                       \
    X("VelkaEngine.Experimental.Director.AnimationPlayable::InstantiateEnginePlayable", \
      animationplayablebindings::InstantiateAnimationPlayable)
VELKA_INTERNAL_CALL_TABLE(kAnimationPlayableInternalCalls, VELKA_ANIMATION_PLAYABLE_BINDINGS_LIST)
#undef VELKA_ANIMATION_PLAYABLE_BINDINGS_LIST

#define VELKA_ANIMATION_MIXER_PLAYABLE_BINDINGS_LIST(X) \
    X("VelkaEngine.Experimental.Director.AnimationMixerPlayable::InstantiateEnginePlayable", animationplayablebindings::InstantiateMixer)
VELKA_INTERNAL_CALL_TABLE(kAnimationMixerPlayableInternalCalls, VELKA_ANIMATION_MIXER_PLAYABLE_BINDINGS_LIST)
#undef VELKA_ANIMATION_MIXER_PLAYABLE_BINDINGS_LIST

#define VELKA_ANIMATION_CLIP_PLAYABLE_BINDINGS_LIST(X)                                                                                  \
    X("VelkaEngine.Experimental.Director.AnimationClipPlayable::InstantiateEnginePlayable", animationplayablebindings::InstantiateClip) \
    X("VelkaEngine.Experimental.Director.AnimationClipPlayable::get_clip", animationplayablebindings::GetClip)                          \
    X("VelkaEngine.Experimental.Director.AnimationClipPlayable::get_speed", animationplayablebindings::GetSpeed)                        \
    X("VelkaEngine.Experimental.Director.AnimationClipPlayable::set_speed", animationplayablebindings::SetSpeed)
VELKA_INTERNAL_CALL_TABLE(kAnimationClipPlayableInternalCalls, VELKA_ANIMATION_CLIP_PLAYABLE_BINDINGS_LIST)
#undef VELKA_ANIMATION_CLIP_PLAYABLE_BINDINGS_LIST

void RegisterAnimationPlayableInternalCalls()
{
    RegisterInternalCallTable(kAnimationPlayableInternalCalls);
    RegisterInternalCallTable(kAnimationMixerPlayableInternalCalls);
    RegisterInternalCallTable(kAnimationClipPlayableInternalCalls);
}
