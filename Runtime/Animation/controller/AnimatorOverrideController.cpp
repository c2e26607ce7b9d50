/*
 * Presents another controller with some of its clips replaced. State machine data, names and
 * behaviours are forwarded to the overridden controller, while the clip list, clip table and
 * binding set are built here from its clips and the override pairs. These caches are made on
 * demand and dropped when the controller, its motions or the pairs change. A version number rises
 * with each such change, and a message tells the dependents. Override controllers may be chained,
 * so forwarding first checks that the chain ends in a real controller.
 */
#include "Runtime/Animation/controller/AnimatorOverrideController.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Animation/binding/AnimatorBindings.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AnimatorOverrideController, &AnimatorOverrideController::InitializeClass, nullptr, nullptr)

// Like the controller asset, stored in the native byte order only.
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(AnimatorOverrideController)

namespace
{
// The cast is unchecked; it holds because the handler is registered for this class only.
void ForwardControllerMessage(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorOverrideController*>(receiver)->OnControllerModified();
}

// Returns a static object because the callers hand out references, which must outlive the call
// when there is no controller to forward to.
const StateMachineBehaviourVector& NoBehaviours()
{
    static const StateMachineBehaviourVector none;
    return none;
}

const StateMachineBehaviourVectorDescription& NoBehaviourDescription()
{
    static const StateMachineBehaviourVectorDescription none;
    return none;
}

// Compares instance IDs. The first match wins if an original is listed twice, and a pair is
// returned even when its replacement is gone, so callers decide what that means.
const AnimationClipOverride* FindPair(const AnimationClipOverrideVector& pairs, int original)
{
    for (const AnimationClipOverride& pair : pairs)
        if (pair.m_OriginalClip.GetInstanceID() == original)
            return &pair;
    return nullptr;
}

bool IsLiveClip(const PPtr<AnimationClip>& clip) { return static_cast<AnimationClip*>(clip) != nullptr; }
} // namespace

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, ObjectCreationMode mode)
    : RuntimeAnimatorController(label, mode), m_DependentNode(this)
{
}

// Runs while the members still exist, since the binding set is given back to the object's own
// allocator.
AnimatorOverrideController::~AnimatorOverrideController() { ReleaseCaches(); }

void AnimatorOverrideController::InitializeClass()
{
    // A changed controller, a changed motion and a deleted motion all lead to the same full reset.
    for (const MessageIdentifier* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion})
        Velka::GameObject::RegisterMessageHandler(CLASS_ID(AnimatorOverrideController), *message, &ForwardControllerMessage, 0);
}

void AnimatorOverrideController::ReleaseCaches()
{
    ClearBindings();
    // Swapping with an empty temporary frees the memory, which clear() would keep as capacity.
    AnimationClipVector().swap(m_EffectiveClips);
    std::vector<ControllerClipEntry>().swap(m_ClipEntries);
    std::vector<ControllerClipEntry>().swap(m_RetiredClipEntries);
}

void AnimatorOverrideController::MainThreadCleanup()
{
    // Leaves the overridden controller's list of dependents first, so it no longer notifies an
    // object that is being taken down.
    m_DependentNode.Clear();
    ReleaseCaches();
    Super::MainThreadCleanup();
}

void AnimatorOverrideController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Loading fills m_Controller without going through "SetController", so the link for change
    // messages is made here.
    if (RuntimeAnimatorController* controller = m_Controller)
        controller->GetDependents().AddUser(m_DependentNode);
    m_Dependents.SendMessage(kDidModifyAnimatorController);
}

RuntimeAnimatorController* AnimatorOverrideController::ResolveBaseController(RuntimeAnimatorController* controller)
{
    // A chain that comes back to an override controller it passed has no end.
    std::vector<const RuntimeAnimatorController*> seen;
    while (controller != nullptr && controller->GetClassID() == CLASS_ID(AnimatorOverrideController))
    {
        // With A overriding B and B overriding A, the walk records A and B, meets A again and
        // returns null.
        if (std::find(seen.begin(), seen.end(), controller) != seen.end())
            return nullptr;
        seen.push_back(controller);
        controller = static_cast<AnimatorOverrideController*>(controller)->m_Controller;
    }
    return controller;
}

RuntimeAnimatorController* AnimatorOverrideController::Overridden() const
{
    RuntimeAnimatorController* controller = m_Controller;
    if (controller == nullptr)
        return nullptr;
    // Through this object too: a chain back to it would forward forever.
    if (ResolveBaseController(const_cast<AnimatorOverrideController*>(this)) == nullptr)
        return nullptr;
    // Returns the direct controller, not the end of the chain, so the replacements of an override
    // controller in between still apply.
    return controller;
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant() const
{
    const RuntimeAnimatorController* controller = Overridden();
    return controller != nullptr ? controller->GetControllerConstant() : nullptr;
}

UInt32 AnimatorOverrideController::GetControllerConstantVersion() const
{
    // A change of the overridden controller or of its constant is a change
    // here too, so that playables of this controller rebind.
    const RuntimeAnimatorController* controller = Overridden();
    const ControllerConstant* constant = controller != nullptr ? controller->GetControllerConstant() : nullptr;
    const UInt32 baseVersion = controller != nullptr ? controller->GetControllerConstantVersion() : 0;
    // All three are compared because a new controller may happen to have the same version number:
    // going from one at version 3 to another at version 3 must still count as a change.
    if (controller != m_SeenBase || constant != m_SeenConstant || baseVersion != m_SeenBaseVersion)
    {
        m_SeenBase = controller;
        m_SeenConstant = constant;
        m_SeenBaseVersion = baseVersion;
        ++m_Version;
        m_ClipTableBuilt = false;
    }
    return m_Version;
}

// The result refers to a member that is refilled on each call, so it holds only until the next
// call.
const AnimationClipVector& AnimatorOverrideController::GetAnimationClips() const
{
    m_EffectiveClips.clear();
    const RuntimeAnimatorController* controller = Overridden();
    if (controller == nullptr)
        return m_EffectiveClips;
    for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
    {
        const AnimationClipOverride* pair = FindPair(m_Clips, clip.GetInstanceID());
        // Each clip keeps its position, so indexes into the overridden controller's list stay
        // valid. A pair whose replacement no longer exists falls back to the original.
        m_EffectiveClips.push_back(pair != nullptr && IsLiveClip(pair->m_OverrideClip) ? pair->m_OverrideClip : clip);
    }
    return m_EffectiveClips;
}

std::vector<int> AnimatorOverrideController::GetDependencyClips() const
{
    std::vector<int> ids;
    const RuntimeAnimatorController* controller = Overridden();
    if (controller == nullptr)
        return ids;
    for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
    {
        const AnimationClipOverride* pair = FindPair(m_Clips, clip.GetInstanceID());
        // Unlike "GetAnimationClips", this lists the replacement's ID even when that clip can't be
        // found.
        ids.push_back(pair != nullptr ? pair->m_OverrideClip.GetInstanceID() : clip.GetInstanceID());
    }
    return ids;
}

ControllerClipTable AnimatorOverrideController::GetClipTable() const
{
    // Called for its side effect: it marks the table as stale when the overridden controller has
    // changed.
    GetControllerConstantVersion();
    if (!m_ClipTableBuilt)
    {
        // The old entries are kept for one more rebuild, so a table handed out earlier stays
        // readable until the rebuild after this one, unless the caches are released.
        m_RetiredClipEntries.swap(m_ClipEntries);
        m_ClipEntries.clear();
        for (const PPtr<AnimationClip>& clip : GetAnimationClips())
        {
            // An entry is added even when the clip can't be resolved; otherwise later clips would
            // move to the wrong index.
            m_ClipEntries.emplace_back();
            if (AnimationClip* resolved = clip)
                FillControllerClipEntry(*resolved, m_ClipEntries.back());
        }
        m_ClipTableBuilt = true;
    }
    ControllerClipTable table;
    table.entries = m_ClipEntries.empty() ? nullptr : m_ClipEntries.data();
    table.count = UInt32(m_ClipEntries.size());
    return table;
}

VelkaStr AnimatorOverrideController::StringFromID(UInt32 id) const
{
    const RuntimeAnimatorController* controller = Overridden();
    return controller != nullptr ? controller->StringFromID(id) : VelkaStr();
}

const StateMachineBehaviourVector& AnimatorOverrideController::GetBehaviours() const
{
    const RuntimeAnimatorController* controller = Overridden();
    return controller != nullptr ? controller->GetBehaviours() : NoBehaviours();
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetBehaviourDescription() const
{
    const RuntimeAnimatorController* controller = Overridden();
    return controller != nullptr ? controller->GetBehaviourDescription() : NoBehaviourDescription();
}

void AnimatorOverrideController::SetController(int instanceID)
{
    if (instanceID == m_Controller.GetInstanceID())
        return;
    // Leaves the old controller before joining the new one, as the object has a single node for
    // both.
    m_DependentNode.Clear();
    m_Controller = PPtr<RuntimeAnimatorController>(instanceID);
    if (RuntimeAnimatorController* controller = m_Controller)
        controller->GetDependents().AddUser(m_DependentNode);
    OnControllerModified();
}

int AnimatorOverrideController::FindControllerClipByName(const char* name) const
{
    const RuntimeAnimatorController* controller = Overridden();
    if (controller == nullptr || name == nullptr)
        return 0;
    // Searches the overridden controller's clips, not the replacements, and the first clip with
    // the name wins. 0 means not found.
    for (const PPtr<AnimationClip>& clip : controller->GetAnimationClips())
        if (const AnimationClip* resolved = clip; resolved != nullptr && std::strcmp(resolved->GetName(), name) == 0)
            return resolved->GetInstanceID();
    return 0;
}

int AnimatorOverrideController::GetClipByName(const char* name, bool returnEffectiveClip) const
{
    const int original = FindControllerClipByName(name);
    if (original == 0)
        return 0;
    const AnimationClipOverride* pair = FindPair(m_Clips, original);
    if (pair == nullptr)
        return original;
    // Without the flag the stored replacement is given as it is, even if it is gone. With it, the
    // clip in effect is given: for original 10 replaced by a missing 20, the results are 20 and
    // 10.
    if (!returnEffectiveClip)
        return pair->m_OverrideClip.GetInstanceID();
    return IsLiveClip(pair->m_OverrideClip) ? pair->m_OverrideClip.GetInstanceID() : original;
}

void AnimatorOverrideController::SetClipByName(const char* name, int clipInstanceID)
{
    const int original = FindControllerClipByName(name);
    if (original == 0)
        return;
    // Reuses the existing pair, so setting a clip twice leaves one entry per original.
    auto it = std::find_if(m_Clips.begin(), m_Clips.end(),
                           [original](const AnimationClipOverride& pair) { return pair.m_OriginalClip.GetInstanceID() == original; });
    if (it != m_Clips.end())
        it->m_OverrideClip = PPtr<AnimationClip>(clipInstanceID);
    else
        m_Clips.push_back({PPtr<AnimationClip>(original), PPtr<AnimationClip>(clipInstanceID)});
    OnControllerModified();
}

ControllerBindingSet* AnimatorOverrideController::GetControllerBindings()
{
    // Built on first use. Without a controller the result stays null, and the next call tries
    // again.
    if (m_BindingSet == nullptr)
        BuildBindings();
    return m_BindingSet;
}

void AnimatorOverrideController::BuildBindings()
{
    ClearBindings();
    const ControllerConstant* constant = GetControllerConstant();
    if (constant == nullptr)
    {
        // Kept as the class has always done: bindings asked for without a
        // controller drop the pairs.
        AnimationClipOverrideVector().swap(m_Clips);
        return;
    }
    RebuildDependencies();
    const AnimationClipVector& clips = GetAnimationClips();
    std::vector<SInt32> ids;
    ids.reserve(clips.size());
    // The IDs follow the order of the overridden controller's clips, with replacements already in
    // place.
    for (const PPtr<AnimationClip>& clip : clips)
        ids.push_back(clip.GetInstanceID());
    m_BindingSet = CreateControllerBindingSetFromClipReferences(*constant, ids.data(), UInt32(ids.size()), m_BlobAllocator);
}

void AnimatorOverrideController::ClearBindings()
{
    DestroyControllerBindingSet(m_BindingSet, m_BlobAllocator);
    m_BindingSet = nullptr;
    m_ClipTableBuilt = false;
    // Raised even if the overridden controller is unchanged, since new pairs alone must make
    // playables rebind.
    ++m_Version;
}

void AnimatorOverrideController::OnControllerModified()
{
    // Done before the loop test and before notifying, so dependents that ask back find no stale
    // bindings. If A and B override each other, A clears, B clears, then A clears once more and
    // stops there.
    ClearBindings();
    // Override controllers that override each other in a loop would pass
    // the notice round for ever.
    if (m_Notifying)
        return;
    m_Notifying = true;
    m_Dependents.SendMessage(kDidModifyAnimatorController);
    m_Notifying = false;
}

template<class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Align();
    // The order of these transfers is part of the stored layout.
    transfer.Transfer(m_Controller, "m_Controller");
    transfer.Transfer(m_Clips, "m_Clips");
}
