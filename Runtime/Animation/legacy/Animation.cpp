/*
 * Plays legacy animation clips on a game object by keeping one state per clip, plus temporary
 * clones for queued plays, and blending them by weight. States are built lazily from the clip
 * list, at the first call that needs them. A component that should animate is linked into one of
 * two process-wide lists, one for the frame update and one for the fixed step. UpdateAll walks the
 * list that fits the current step, and UpdateAnimation then advances the states, starts queued
 * entries and samples the result. Changes to states or clips set bits in m_Dirty, which ask for
 * curves to be rebound or states to be resorted. Event methods can change the states in the middle
 * of an update, so states deleted then are freed only when the outermost update ends.
 */
#include "Runtime/Animation/legacy/Animation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Animation/clip/CurveOperations.h"
#include "Runtime/Animation/legacy/AnimationStateNetworkProvider.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/ObjectSerialization.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(Animation, &Animation::InitializeClass, nullptr, &Animation::CleanupClass)

// The byte-swapping write is not a form this player stores components in.
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(Animation)

// A named namespace: the unity build joins this file with the others.
namespace legacyanimation
{
const MemLabelId kStateLabel = MemLabelId(MemLabelIdentifier::kMemAnimation);
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// This and kAnyFrameStop are the bounds that AddClip reads as no frame range given.
constexpr int kAnyFrameStart = std::numeric_limits<int>::min();
constexpr int kAnyFrameStop = std::numeric_limits<int>::max();
const char* const kNotAttached = "The animation state %s could not be played because it is not attached to the animation component!\nYou "
                                 "have to provide an animation state that is attached to the same animation component.";
const char* const kNotFound = "The animation state %s could not be played because it couldn't be found!\nPlease attach an animation clip "
                              "with the name '%s' or call this function only for existing animations.";

// The process-wide lists: the frame update and the fixed step.
struct AnimationManager
{
    ListElementRoot normal;
    ListElementRoot physics;
};
AnimationManager* s_Manager = nullptr;

// With kStopAll the test holds for states of any layer, so a play in that mode affects the whole
// component.
bool InLayer(const AnimationState& state, int layer, int playMode) { return (playMode & kStopAll) != 0 || state.GetLayer() == layer; }

// A null update empties the slots. Without the hook nothing is written.
void WriteLoopSlots(void (*update)())
{
    if (GetAnimationHooks().setPlayerLoopSlot != nullptr)
        for (PlayerLoopSlot slot : kLegacyAnimationSlots)
            GetAnimationHooks().setPlayerLoopSlot(slot, update);
}

// The links first move to a local list, and each goes back just before its component is updated. A
// component that joins during the walk lands in the real list and waits for the next pass, and one
// that leaves is unlinked from whichever list holds it. Putting the link back before the update
// matters: a component that removes itself while updating stays removed.
void WalkList(ListElementRoot& list, double time)
{
    ListElementRoot local;
    while (!list.empty())
        local.push_back(*list.begin());
    while (!local.empty())
    {
        ListElement* first = local.begin();
        list.push_back(*first);
        static_cast<Animation::ManagerLink*>(first)->owner->UpdateAnimation(time);
    }
}
} // namespace legacyanimation

// ------------------------------------------------------------ class set-up

void Animation::InitializeClass()
{
    // Changes to a legacy clip are reported to the states through this callback, which
    // CleanupClass clears again.
    SetClipModifiedCallback(&AnimationState::OnLegacyClipModified);
    void* memory = VELKA_MALLOC(legacyanimation::kStateLabel, sizeof(legacyanimation::AnimationManager));
    legacyanimation::s_Manager = new (memory) legacyanimation::AnimationManager();
    legacyanimation::WriteLoopSlots(&Animation::UpdateAll);
    InstallAnimationStateNetworkProvider();
    // Data stored under the older field names is still read into the current ones.
    RegisterAllowNameConversion("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    RegisterAllowNameConversion("Animation", "m_AnimateIfVisible", "m_AnimateOnlyIfVisible");
}

void Animation::CleanupClass()
{
    SetClipModifiedCallback(nullptr);
    // The loop slots are emptied before the manager is freed, so the player loop no longer calls
    // UpdateAll.
    legacyanimation::WriteLoopSlots(nullptr);
    if (legacyanimation::s_Manager != nullptr)
    {
        // Links are embedded in components that may outlive the manager. They are unlinked first,
        // since otherwise they would point into freed list roots.
        for (ListElementRoot* list : {&legacyanimation::s_Manager->normal, &legacyanimation::s_Manager->physics})
            while (!list->empty())
                list->begin()->RemoveFromList();
        legacyanimation::s_Manager->~AnimationManager();
        VELKA_FREE(legacyanimation::kStateLabel, legacyanimation::s_Manager);
        // AddToManager, UpdateAll and the other users test for null and then do nothing.
        legacyanimation::s_Manager = nullptr;
    }
    UninstallAnimationStateNetworkProvider();
}

// The same function fills all the loop slots, so it asks the time manager which kind of step is
// running. Without a time manager the normal list is walked at time 0.
void Animation::UpdateAll()
{
    legacyanimation::AnimationManager* manager = legacyanimation::s_Manager;
    TimeManager* time = GetTimeManagerPtr();
    if (manager == nullptr)
        return;
    const double now = time != nullptr ? time->GetCurTime() : 0.0;
    if (time != nullptr && time->IsUsingFixedTimeStep())
        legacyanimation::WalkList(manager->physics, now);
    else
        legacyanimation::WalkList(manager->normal, now);
}

// ------------------------------------------------------------ life cycle

Animation::Animation(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) { m_ManagerLink.owner = this; }

// The renderers hold a raw pointer to this component for their events, and the manager's list
// holds its link, so both are cut before the states go.
Animation::~Animation()
{
    ClearRendererListeners();
    m_ManagerLink.RemoveFromList();
    DeleteAllStates();
}

void Animation::MainThreadCleanup()
{
    m_ManagerLink.RemoveFromList();
    Super::MainThreadCleanup();
}

double Animation::CurrentTime() const
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetCurTime() : 0.0;
}

AnimationClip* Animation::GetClip() const { return static_cast<AnimationClip*>(m_Animation); }

// The old states are dropped and none are made here. The next call to BuildAnimationStates makes
// them from the new clips.
void Animation::SetClips(const std::vector<PPtr<AnimationClip>>& clips)
{
    m_Animations = clips;
    DeleteAllStates();
}

void Animation::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Waking can happen more than once. Clearing first keeps a renderer from being registered
    // twice.
    ClearRendererListeners();
    // Without states there is nothing to cull yet, and BuildAnimationStates collects the renderers
    // later.
    if (m_CullingType == kCullingBasedOnRenderers && !m_States.empty() && GetGameObjectPtr() != nullptr)
    {
        if (Transform* transform = GetGameObject().QueryComponentTransform())
            CollectRenderers(*transform);
        CheckVisibility();
    }
    // The default clip starts by itself only in a playing world, on an active game object, and for
    // the load modes that have one of these bits.
    if (m_PlayAutomatically && (int(mode) & (1 | 4 | 8)) != 0 && GetGameObjectPtr() != nullptr && GetGameObject().IsActive() &&
        IsWorldPlaying())
        PlayDefaultAnimation(kStopAll);
}

void Animation::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    Stop();
    // The bindings are let go while the component is inactive, and the dirty bit has them rebuilt
    // before they are used again.
    m_BoundCurves.Reset(0);
    m_Dirty |= AnimationState::kRebuildBindings;
}

// Decides afresh whether and where the component is listed. It unlinks first, so calling it on a
// listed component that no longer qualifies takes it out. In a playing world it must be enabled,
// on an active game object, have states, and be visible unless its culling type is
// kCullingAlwaysAnimate. Outside play an active game object is enough, and the normal list is
// used.
void Animation::AddToManager()
{
    legacyanimation::AnimationManager* manager = legacyanimation::s_Manager;
    m_ManagerLink.RemoveFromList();
    if (manager == nullptr)
        return;
    Velka::GameObject* go = GetGameObjectPtr();
    if (IsWorldPlaying())
    {
        if (!GetEnabled() || !(m_Visible || m_CullingType == kCullingAlwaysAnimate) || go == nullptr || !go->IsActive() || m_States.empty())
            return;
        (m_AnimatePhysics ? manager->physics : manager->normal).push_back(m_ManagerLink);
    }
    else if (go != nullptr && go->IsActive())
        manager->normal.push_back(m_ManagerLink);
}

void Animation::RemoveFromManager() { m_ManagerLink.RemoveFromList(); }

// A link knows that it is in a list but not in which one, so the physics list is searched for it.
bool Animation::IsInPhysicsList() const
{
    if (legacyanimation::s_Manager == nullptr || !m_ManagerLink.IsInList())
        return false;
    for (ListElement* e = legacyanimation::s_Manager->physics.begin(); e != legacyanimation::s_Manager->physics.end(); e = e->GetNext())
        if (e == &m_ManagerLink)
            return true;
    return false;
}

void Animation::SetAnimatePhysics(bool value)
{
    m_AnimatePhysics = value;
    legacyanimation::AnimationManager* manager = legacyanimation::s_Manager;
    // Only a listed component is moved; push_back takes the link out of its old list. An unlisted
    // one gets its list from the flag at the next AddToManager.
    if (manager != nullptr && m_ManagerLink.IsInList())
        (value ? manager->physics : manager->normal).push_back(m_ManagerLink);
}

// Overwrites the mode of all existing states, including those that took theirs from the clip in
// AppendState.
void Animation::SetWrapMode(int mode)
{
    m_WrapMode = mode;
    for (AnimationState* state : m_States)
        state->SetWrapMode(mode);
}

// ------------------------------------------------------------ states

AnimationClip* Animation::ValidateLegacyClip(AnimationClip* clip, const Animation& owner)
{
    if (clip == nullptr)
        return nullptr;
    // A clip that is not legacy is refused with a warning. Callers see the same null as for a
    // missing clip and skip it.
    if (!clip->IsLegacy())
    {
        WarningStringObject(Format("The AnimationClip '%s' used by the Animation component '%s' must be marked as Legacy.", clip->GetName(),
                                   owner.GetName())
                                .c_str(),
                            clip->GetInstanceID());
        return nullptr;
    }
    return clip;
}

// The state is built in place in labelled memory that this component owns, so it has to end with
// an explicit destructor call and VELKA_FREE, as in DeleteState. The caller sets the dirty bits.
AnimationState* Animation::AppendState(const VelkaStr& name, AnimationClip* clip, bool isClone)
{
    void* memory = VELKA_MALLOC_ALIGNED(legacyanimation::kStateLabel, sizeof(AnimationState), alignof(AnimationState));
    auto* state = new (memory) AnimationState();
    // The clip's own wrap mode wins. The component's mode is used when the clip has the default
    // one or there is no clip.
    int wrap = clip != nullptr ? clip->GetWrapMode() : 0;
    if (wrap == kWrapDefault)
        wrap = m_WrapMode;
    state->Init(name, clip, CurrentTime(), wrap, isClone);
    m_States.push_back(state);
    return state;
}

// Takes the state out of everything that refers to it: the array, the queue, the active list and
// the clones that share its curves. Later indices in m_States shift down by one, so loops that
// delete go backwards or stop after the first hit.
void Animation::DeleteState(size_t index)
{
    AnimationState* state = m_States[index];
    m_States.erase(m_States.begin() + std::ptrdiff_t(index));
    DropQueueEntriesOf(*state);
    // One hit drops the whole active list, which also ends the loop.
    for (int i = 0; i < m_ActiveStateCount; ++i)
        if (m_ActiveStates[i] == state)
            m_ActiveStateCount = 0;
    // Clones share this state's curves: they get their own at the rebind.
    for (AnimationState* other : m_States)
        if (other->GetCurves() == state->GetCurves() && other->GetCurves() != nullptr && (state->GetFlags() & AnimationState::kOwnsCurves))
            other->ReleaseCurves();
    m_Dirty |= AnimationState::kRebuildBindings;
    // The clean-up is done at once even if the memory has to live on until the update ends.
    state->CleanUp();
    if (m_UpdateDepth > 0)
    {
        // An event method removed it: the walk that fired the event still
        // holds it.
        m_RemovedStates.push_back(state);
        return;
    }
    state->~AnimationState();
    VELKA_FREE(legacyanimation::kStateLabel, state);
}

void Animation::DeleteAllStates()
{
    // Deleting from the back means the erase has no elements to shift.
    while (!m_States.empty())
        DeleteState(m_States.size() - 1);
    m_Queue.clear();
    m_ActiveStateCount = 0;
}

// A queue entry holds a bare pointer to its clone, so it must not outlive the state.
void Animation::DropQueueEntriesOf(const AnimationState& state)
{
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(), [&state](const QueuedAnimation& q) { return q.state == &state; }),
                  m_Queue.end());
}

bool Animation::IsStateRemoved(const AnimationState& state) const
{
    return std::find(m_RemovedStates.begin(), m_RemovedStates.end(), &state) != m_RemovedStates.end();
}

// Compares addresses and does not read the state, so it also works for one that may have been
// deleted.
bool Animation::HasStateInArray(const AnimationState& state) const
{
    return std::find(m_States.begin(), m_States.end(), &state) != m_States.end();
}

// Does nothing once states exist, so callers can use it freely before any lookup. Null and
// non-legacy clips get no state, so there can be fewer states than clips.
void Animation::BuildAnimationStates()
{
    if (!m_States.empty() || m_Animations.empty())
        return;
    DeleteAllStates();
    m_States.reserve(m_Animations.size());
    for (const PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* clip = ValidateLegacyClip(static_cast<AnimationClip*>(entry), *this);
        if (clip != nullptr)
            AppendState(VelkaStr(clip->GetName()), clip, false);
    }
    // AwakeFromLoad skips the renderers while there are no states, so they are collected here.
    // CheckVisibility may already list the component and run an update.
    if (m_CullingType == kCullingBasedOnRenderers)
    {
        ClearRendererListeners();
        if (GetGameObjectPtr() != nullptr)
            if (Transform* transform = GetGameObject().QueryComponentTransform())
                CollectRenderers(*transform);
        CheckVisibility();
    }
    m_Dirty |= AnimationState::kRebuildBindings;
    // A component without states is refused by AddToManager in a playing world, so it has to ask
    // again now.
    AddToManager();
}

// The first state with exactly this name wins. A queued clone has a longer name of its own, so
// asking for "Walk" gives the original. The name must not be null.
AnimationState* Animation::GetState(const char* name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
        if (strcmp(state->GetName().c_str(), name) == 0)
            return state;
    return nullptr;
}

// Brings one state up and the others of its layer down, or those of all layers with kStopAll. With
// a fade of 0.3 the played state heads for weight 1 and the others for 0 over 0.3 seconds. With a
// fade of 0.001 or less the weights are set at once and the others are stopped. ProcessQueue
// passes false for clearQueue so that the entries behind the started one survive.
void Animation::CrossFadeState(AnimationState& played, float fadeLength, int playMode, bool clearQueue)
{
    // A NaN fade from a script is treated as no fade.
    if (!(fadeLength >= 0.0f))
        fadeLength = 0.0f;
    const int layer = played.GetLayer();
    for (AnimationState* state : m_States)
    {
        if (!legacyanimation::InLayer(*state, layer, playMode))
            continue;
        if (state == &played)
        {
            state->SetEnabled(true);
            if (fadeLength > 0.001f)
                state->SetWeightTarget(1.0f, fadeLength, false);
            else
                state->SetWeight(1.0f, false);
            state->SetFadeOutLength(fadeLength);
        }
        else if (fadeLength > 0.001f)
            state->SetWeightTarget(0.0f, fadeLength, true);
        else
        {
            state->Stop();
            state->SetWeight(0.0f, false);
        }
    }
    if (clearQueue)
    {
        for (size_t i = 0; i < m_Queue.size();)
        {
            AnimationState* clone = m_Queue[i].state;
            // Entries in the affected layers are cancelled. Their clones are only marked here, and
            // UpdateAnimation deletes them on its next walk. The index stays put after an erase
            // because the next entry has moved into its place.
            if (legacyanimation::InLayer(*clone, layer, playMode))
            {
                clone->Stop();
                clone->MarkForRemoval();
                m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
            }
            else
                ++i;
        }
    }
    if (!HasStateInArray(played))
        ErrorStringObject(Format(legacyanimation::kNotAttached, played.GetName().c_str()).c_str(), GetInstanceID());
}

// An unknown name is logged and leaves playing states and queue as they were.
void Animation::CrossFade(const char* name, float fadeLength, int mode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringObject(Format(legacyanimation::kNotFound, name, name).c_str(), GetInstanceID());
        return;
    }
    CrossFadeState(*state, fadeLength, mode, true);
}

bool Animation::Play(const char* name, int mode)
{
    // In queued mode the clip waits for the current ones to end: queue mode 0 puts it in m_Queue
    // instead of starting it.
    if (mode == kPlayQueuedMode)
        CrossFadeQueued(name, 0.0f, 0, 0);
    else
        CrossFade(name, 0.0f, mode);
    return true;
}

// Changes this one state only. Other states keep their weights and the queue is left alone, which
// is the difference from CrossFade.
void Animation::Blend(const char* name, float targetWeight, float fadeLength)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringObject(Format(legacyanimation::kNotFound, name, name).c_str(), GetInstanceID());
        return;
    }
    if (std::isnan(targetWeight))
        targetWeight = 0.0f;
    // Written as a negation so that NaN, for which every comparison is false, ends up as 0
    // together with negative lengths.
    if (!(fadeLength >= 0.0f))
        fadeLength = 0.0f;
    state->SetEnabled(true);
    state->SetWeightTarget(targetWeight, fadeLength, false);
    state->SetFadeOutLength(fadeLength);
}

// Makes a second state for the same clip, so the clip can be queued while its original is still
// playing. The clone of "Walk" is named "Walk - Queued Clone" and keeps "Walk" as its parent name,
// by which Stop and IsPlaying find it.
AnimationState* Animation::CreateQueuedClone(AnimationState& source)
{
    BuildAnimationStates();
    if (!HasStateInArray(source))
    {
        ErrorStringObject(Format(legacyanimation::kNotAttached, source.GetName().c_str()).c_str(), GetInstanceID());
        return nullptr;
    }
    void* memory = VELKA_MALLOC_ALIGNED(legacyanimation::kStateLabel, sizeof(AnimationState), alignof(AnimationState));
    auto* clone = new (memory) AnimationState();
    clone->Init(VelkaStr(Format("%s - Queued Clone", source.GetName().c_str()).c_str()), source.GetClip(), CurrentTime(),
                source.GetWrapMode(), true);
    clone->SetParentName(source.GetName());
    clone->SetLayer(source.GetLayer());
    // The clone uses the curves of its source. DeleteState handles the case where the source goes
    // first.
    clone->ShareCurves(source);
    // The setters above may have left dirty bits. They are dropped so that adding a clone asks for
    // a resort and not for a rebind.
    clone->ClearDirty();
    m_States.push_back(clone);
    m_Dirty |= AnimationState::kResortStates;
    return clone;
}

// The clone is a one-time state that is marked to go away when it stops, so a caller must not
// count on the returned pointer for long. A queue mode other than 0 starts it now and clears the
// queue; 0 leaves it to ProcessQueue.
AnimationState* Animation::QueueCrossFade(AnimationState& state, float fadeLength, int queueMode, int playMode)
{
    AnimationState* clone = CreateQueuedClone(state);
    if (clone == nullptr)
        return nullptr;
    clone->SetRemoveOnStop();
    if (!(fadeLength >= 0.0f))
        fadeLength = 0.0f;
    if (queueMode != 0)
        CrossFadeState(*clone, fadeLength, playMode, true);
    else
        m_Queue.push_back(QueuedAnimation{playMode, fadeLength, clone});
    return clone;
}

AnimationState* Animation::CrossFadeQueued(const char* name, float fadeLength, int queueMode, int playMode)
{
    AnimationState* state = GetState(name);
    if (state == nullptr)
    {
        ErrorStringObject(Format(legacyanimation::kNotFound, name, name).c_str(), GetInstanceID());
        return nullptr;
    }
    return QueueCrossFade(*state, fadeLength, queueMode, playMode);
}

void Animation::Stop()
{
    for (AnimationState* state : m_States)
        state->Stop();
    m_Queue.clear();
}

// Clones are compared by their parent name, so stopping "Walk" also stops its queued copies and
// drops those still waiting.
void Animation::Stop(const char* name)
{
    for (AnimationState* state : m_States)
    {
        const VelkaStr& compared = (state->GetFlags() & AnimationState::kIsClone) ? state->GetParentName() : state->GetName();
        if (strcmp(compared.c_str(), name) == 0)
            state->Stop();
    }
    m_Queue.erase(std::remove_if(m_Queue.begin(), m_Queue.end(),
                                 [name](const QueuedAnimation& q) { return strcmp(q.state->GetParentName().c_str(), name) == 0; }),
                  m_Queue.end());
}

void Animation::Rewind()
{
    for (AnimationState* state : m_States)
        state->SetTime(0.0);
}

void Animation::Rewind(const char* name)
{
    // Without states there is no time to reset, so none are built just for this.
    if (m_States.empty())
        return;
    if (AnimationState* state = GetState(name))
        state->SetTime(0.0);
}

bool Animation::IsPlaying()
{
    for (AnimationState* state : m_States)
        if (state->GetEnabled())
            return true;
    return false;
}

// A clone matches by its own name or by its parent's, so "Walk" counts as playing while a queued
// copy of it runs.
bool Animation::IsPlaying(const char* name)
{
    BuildAnimationStates();
    for (AnimationState* state : m_States)
    {
        const bool named = strcmp(state->GetName().c_str(), name) == 0 ||
                           ((state->GetFlags() & AnimationState::kIsClone) && strcmp(state->GetParentName().c_str(), name) == 0);
        if (named && state->GetEnabled())
            return true;
    }
    return false;
}

// Moves the bits from the states to the component. Clearing them at the source keeps one change
// from being handled twice.
void Animation::FoldStateDirtyBits()
{
    for (AnimationState* state : m_States)
    {
        m_Dirty |= state->GetDirty();
        state->ClearDirty();
    }
}

// A weight of 0.0001 or less counts as no contribution. UpdateAnimation uses the same limit.
bool Animation::AnyStateNeedsSampling() const
{
    for (const AnimationState* state : m_States)
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            return true;
    return false;
}

// Applies the states at their present times, without advancing time, firing the queue or building
// missing states.
void Animation::Sample()
{
    if (m_States.empty())
        return;
    FoldStateDirtyBits();
    if (AnyStateNeedsSampling())
        SampleAnimation(*this);
}

// The state is found by its clip, not by name. The result is false when there is no default clip
// or no state plays it.
bool Animation::PlayDefaultAnimation(int mode)
{
    AnimationClip* clip = GetClip();
    if (clip == nullptr)
        return false;
    BuildAnimationStates();
    AnimationState* found = nullptr;
    for (AnimationState* state : m_States)
        if (state->GetClip() == clip)
        {
            found = state;
            break;
        }
    if (found == nullptr)
    {
        DebugStringToFile("Default clip could not be found in attached animations list.", 0, __FILE__, __LINE__, kLog, GetInstanceID());
        return false;
    }
    if (mode == kPlayQueuedMode)
        QueueCrossFade(*found, 0.0f, 0, 0);
    else
        CrossFadeState(*found, 0.0f, mode, true);
    return true;
}

// Adds the clip itself when it is wanted whole and under its own name. Otherwise a copy is made,
// so the source is never renamed or cut.
void Animation::AddClip(AnimationClip& source, const VelkaStr& newName, int firstFrame, int lastFrame, bool addLoopFrame)
{
    AnimationClip* clip = ValidateLegacyClip(&source, *this);
    if (clip == nullptr)
        return;
    const bool ranged = addLoopFrame || firstFrame != legacyanimation::kAnyFrameStart || lastFrame != legacyanimation::kAnyFrameStop;
    if (ranged || strcmp(newName.c_str(), source.GetName()) != 0)
    {
        clip = static_cast<AnimationClip*>(Object::Produce(CLASS_ID(AnimationClip), 0, kMemBaseObject, kObjectCreationLocked));
        CopySerializedObject(source, *clip);
        clip->SetName(newName.c_str());
        if (ranged)
        {
            // The copy brought all curves along. They are emptied so that CopyClipTimeRange fills
            // in just the wanted part.
            clip->GetRotationCurves().clear();
            clip->GetPositionCurves().clear();
            clip->GetScaleCurves().clear();
            clip->GetFloatCurves().clear();
            clip->GetPPtrCurves().clear();
            // Frames become seconds by the source's rate: frames 30 to 60 at 30 frames per second
            // are 1.0 to 2.0.
            const float rate = source.GetSampleRate();
            CopyClipTimeRange(source, *clip, float(firstFrame) / rate, float(lastFrame) / rate, addLoopFrame);
        }
        clip->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
    bool replaced = false;
    // An entry of the same name is replaced in place and keeps its position in the list; otherwise
    // the clip goes to the end.
    for (PPtr<AnimationClip>& entry : m_Animations)
    {
        AnimationClip* existing = static_cast<AnimationClip*>(entry);
        if (existing != nullptr && strcmp(existing->GetName(), newName.c_str()) == 0)
        {
            entry = clip;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        m_Animations.push_back(PPtr<AnimationClip>(clip));
    // Without states the next build picks the clip up from the list.
    if (m_States.empty())
        return;
    m_Dirty |= AnimationState::kRebuildBindings;
    // The old state of this name must go before the new one is appended, since GetState returns
    // the first match. Pointers to the old state are no longer valid afterwards.
    for (size_t i = 0; i < m_States.size(); ++i)
        if (strcmp(m_States[i]->GetName().c_str(), newName.c_str()) == 0)
        {
            DeleteState(i);
            break;
        }
    AppendState(newName, clip, false);
}

void Animation::RemoveClip(AnimationClip& clip)
{
    bool removed = false;
    // Going backwards keeps the remaining indices right after an erase, and duplicate entries of
    // the clip go too.
    for (size_t i = m_Animations.size(); i-- > 0;)
        if (m_Animations[i].GetInstanceID() == clip.GetInstanceID())
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    if (!removed)
        return;
    // Queued clones play the same clip as their source, so they are deleted here as well.
    for (size_t i = m_States.size(); i-- > 0;)
        if (m_States[i]->GetClip() == &clip)
            DeleteState(i);
    m_Dirty |= AnimationState::kRebuildBindings;
}

void Animation::RemoveClip(const char* name)
{
    bool removed = false;
    for (size_t i = m_Animations.size(); i-- > 0;)
    {
        AnimationClip* clip = static_cast<AnimationClip*>(m_Animations[i]);
        if (clip != nullptr && strcmp(clip->GetName(), name) == 0)
        {
            m_Animations.erase(m_Animations.begin() + std::ptrdiff_t(i));
            removed = true;
        }
    }
    if (!removed)
        return;
    // States are matched by their own name here, not by the clip they play.
    for (size_t i = m_States.size(); i-- > 0;)
        if (strcmp(m_States[i]->GetName().c_str(), name) == 0)
            DeleteState(i);
    m_Dirty |= AnimationState::kRebuildBindings;
}

// ------------------------------------------------------------ update

void Animation::SyncLayers()
{
    // Keeps clips of different length in step within a layer by giving them one shared phase. W
    // sums the weights, S the weighted speeds and T the weighted times, the latter two divided by
    // clip length. Take lengths 1 and 2, with speed 1, weight 1 and time 0.5 for both: W is 2, S
    // is 1.5 and T is 0.75. The speeds become 0.75 and 1.5, the times 0.375 and 0.75, so both
    // clips are at 0.375 of their length.
    for (int layer : m_SyncedLayers)
    {
        double W = 0, S = 0, T = 0;
        for (AnimationState* state : m_States)
        {
            if (state->GetLayer() != layer || !state->GetEnabled())
                continue;
            const double w = std::max(state->GetWeight(), 0.0f);
            const double length = state->GetClipStop();
            W += w;
            S += state->GetSpeed() / length * w;
            T += state->GetTime() / length * w;
        }
        // Skips a layer with almost no weight, which would otherwise divide by a value near zero.
        // The negated test skips NaN as well.
        if (!(W > 0.0001))
            continue;
        for (AnimationState* state : m_States)
        {
            if (state->GetLayer() != layer || !state->GetEnabled())
                continue;
            const double length = state->GetClipStop();
            state->SetEffectiveSpeed(float(length * S / W));
            state->SetTime(length * T / W);
        }
    }
}

// Gives the longest time left among enabled states, over all layers and for one layer. Both
// results are at least 0, and 0 means nothing is playing, so a queued entry can start at once.
void Animation::GetRemainingTimes(int layer, float& allRemaining, float& layerRemaining) const
{
    allRemaining = 0;
    layerRemaining = 0;
    for (const AnimationState* state : m_States)
    {
        if (!state->GetEnabled())
            continue;
        const int wrap = state->GetWrapMode();
        // Other wrap modes do not end by themselves, so they count as infinite and hold the queue
        // until the state is stopped.
        if (wrap != kWrapDefault && wrap != kWrapOnce)
        {
            allRemaining = legacyanimation::kInfinity;
            if (state->GetLayer() == layer)
                layerRemaining = legacyanimation::kInfinity;
            continue;
        }
        const float remaining = float(double(state->GetClipStop()) - state->GetTime());
        allRemaining = std::max(allRemaining, remaining);
        if (state->GetLayer() == layer)
            layerRemaining = std::max(layerRemaining, remaining);
    }
}

void Animation::ProcessQueue(bool& needsSampling)
{
    // -1 marks values not worked out yet. It cannot be mistaken for a result, as GetRemainingTimes
    // never returns less than 0.
    float allRemaining = -1.0f, layerRemaining = -1.0f;
    int cachedLayer = 0;
    bool haveLayer = false;
    for (size_t i = 0; i < m_Queue.size();)
    {
        // A copy, because the entry is erased before its state is started.
        const QueuedAnimation entry = m_Queue[i];
        const int layer = entry.state->GetLayer();
        bool start;
        if (entry.playMode == kStopAll)
        {
            if (allRemaining < 0.0f)
            {
                GetRemainingTimes(layer, allRemaining, layerRemaining);
                cachedLayer = layer;
                haveLayer = true;
            }
            // The entry starts early enough for its fade to overlap the end of what plays: with a
            // fade of 0.3, a clip of length 2 is followed from time 1.7 on. A stop-all entry waits
            // for all layers, others for their own.
            start = entry.fadeLength >= allRemaining;
        }
        else
        {
            if (!haveLayer || layer != cachedLayer || layerRemaining < 0.0f)
            {
                GetRemainingTimes(layer, allRemaining, layerRemaining);
                cachedLayer = layer;
                haveLayer = true;
            }
            start = entry.fadeLength >= layerRemaining;
        }
        if (!start)
        {
            ++i;
            continue;
        }
        m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(i));
        CrossFadeState(*entry.state, entry.fadeLength, entry.playMode, false);
        // The state just started changes the time left, so it is worked out again. A second entry
        // on the same layer therefore waits for the first one instead of starting along with it.
        allRemaining = layerRemaining = -1.0f;
        needsSampling = true;
    }
}

// Advances the states, then the queue, then samples at most once. The depth counter tells
// DeleteState that a walk is under way, and it can exceed 1 if an update is started from within
// another.
void Animation::UpdateAnimation(double time)
{
    // Event methods may destroy this component only later (immediate
    // destruction is refused while they run) but may remove states now.
    ++m_UpdateDepth;
    // Layers are synced before the states advance, so this step already runs with the shared
    // speeds.
    if (!m_SyncedLayers.empty())
        SyncLayers();
    bool needsSampling = false;
    std::vector<AnimationState*> stopped;
    // The walk keeps its own list: event methods may add or remove states.
    constexpr size_t kLocalStates = 16;
    AnimationState* local[kLocalStates];
    States heap;
    AnimationState** walked = local;
    const size_t count = m_States.size();
    if (count > kLocalStates)
    {
        heap = m_States;
        walked = heap.data();
    }
    else if (count == 1)
        local[0] = m_States[0]; // the usual single clip: no block copy
    else
        std::copy(m_States.begin(), m_States.end(), local);
    for (size_t w = 0; w < count; ++w)
    {
        AnimationState* state = walked[w];
        // An event fired by an earlier state may have removed this one. The check is repeated
        // after the state's own update, which can fire events too.
        if (IsStateGone(*state))
            continue;
        if (state->GetEnabled() && state->UpdateAnimation(time, this) && !IsStateGone(*state) &&
            !(state->GetFlags() & AnimationState::kMarkedForRemoval))
            stopped.push_back(state);
        if (IsStateGone(*state))
            continue;
        if (state->GetClip() != nullptr && state->GetEnabled() && state->GetWeight() > 0.0001f)
            needsSampling = true;
        m_Dirty |= state->GetDirty();
        state->ClearDirty();
        if (state->GetFlags() & AnimationState::kMarkedForRemoval)
        {
            auto it = std::find(m_States.begin(), m_States.end(), state);
            // The state is searched for again because events may have shifted the array. Its
            // memory stays valid, as the depth is above 0.
            if (it != m_States.end())
                DeleteState(size_t(it - m_States.begin()));
            m_Dirty |= AnimationState::kResortStates;
            m_ActiveStateCount = 0;
        }
    }
    // The queue comes after the walk so that it judges the remaining times by the new state times.
    if (!m_Queue.empty())
        ProcessQueue(needsSampling);
    // A state collected earlier may have been deleted since, by a later state's event for example.
    // Only those still in the array are sampled.
    if (!stopped.empty())
        stopped.erase(std::remove_if(stopped.begin(), stopped.end(), [this](AnimationState* s) { return !HasStateInArray(*s); }),
                      stopped.end());
    if (!stopped.empty())
    {
        // States that ended in this step take part in one last sample, so the clip's end is
        // applied. The calls come in pairs around the sampling, which also covers the states still
        // playing.
        for (AnimationState* state : stopped)
            state->BeginStoppedSample();
        SampleAnimation(*this);
        for (AnimationState* state : stopped)
            state->EndStoppedSample();
    }
    else if (needsSampling)
        SampleAnimation(*this);
    --m_UpdateDepth;
    // An inner update must not free anything, since the outer walk may still hold the same states.
    if (m_UpdateDepth == 0)
    {
        for (AnimationState* state : m_RemovedStates)
        {
            state->~AnimationState();
            VELKA_FREE(legacyanimation::kStateLabel, state);
        }
        m_RemovedStates.clear();
    }
}

// ------------------------------------------------------------ culling

void Animation::CollectRenderers(Transform& transform)
{
    // Goes through the whole hierarchy below the transform and registers for each renderer it
    // finds. It adds without looking for duplicates, so the callers clear the old listeners first.
    Velka::GameObject* go = transform.GetGameObjectPtr();
    if (go != nullptr)
        if (auto* renderer = static_cast<Renderer*>(go->QueryComponentImplementation(CLASS_ID(Renderer))))
        {
            m_Renderers.push_back(renderer);
            renderer->AddEvent(&Animation::OnRendererEvent, this);
        }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        CollectRenderers(transform.GetChild(i));
}

void Animation::ClearRendererListeners()
{
    for (Renderer* renderer : m_Renderers)
        renderer->RemoveEvent(&Animation::OnRendererEvent, this);
    m_Renderers.clear();
}

// One visible renderer is enough. With no renderers the result is not visible, and a component
// culled by renderers is then not updated in a playing world.
void Animation::CheckVisibility()
{
    m_Visible = false;
    for (Renderer* renderer : m_Renderers)
        if (renderer->IsVisibleInScene())
            m_Visible = true;
    AfterVisibilityChanged();
}

void Animation::AfterVisibilityChanged()
{
    if (!IsWorldPlaying())
        return;
    // Read before AddToManager, which unlinks and links again. A component that has just joined is
    // updated right away, so it does not show an old pose until the next pass.
    const bool wasInList = m_ManagerLink.IsInList();
    AddToManager();
    if (!wasInList && m_ManagerLink.IsInList())
        UpdateAnimation(CurrentTime());
}

void Animation::OnRendererEvent(void* userData, Object* sender, int eventCode)
{
    auto& self = *static_cast<Animation*>(userData);
    switch (eventCode)
    {
    case kRendererBecameVisibleEvent:
        // One visible renderer settles it, so the others need no check.
        self.m_Visible = true;
        self.AfterVisibilityChanged();
        break;
    // Another renderer may still be visible, so all of them are looked at again.
    case kRendererBecameInvisibleEvent: self.CheckVisibility(); break;
    case kWillDestroyEvent:
    {
        // The dying renderer must leave the list before CheckVisibility reads it. The last entry
        // takes its place, as the order does not matter.
        auto it = std::find(self.m_Renderers.begin(), self.m_Renderers.end(), static_cast<Renderer*>(sender));
        if (it != self.m_Renderers.end())
        {
            *it = self.m_Renderers.back();
            self.m_Renderers.pop_back();
        }
        self.CheckVisibility();
        break;
    }
    default: break;
    }
}

void Animation::SetCullingType(int type)
{
    // The values 2 and 3 are accepted and stored as culling by renderers.
    if (type == 2 || type == 3)
        type = kCullingBasedOnRenderers;
    // Undoes the set-up of the old type first. This also holds when the same type is set again:
    // the component leaves its list here and rejoins below.
    if (m_CullingType == kCullingBasedOnRenderers)
        ClearRendererListeners();
    else if (m_CullingType == kCullingAlwaysAnimate)
        RemoveFromManager();
    // Stored before the checks below, because AddToManager decides by the new type.
    m_CullingType = type;
    // Without states the renderers are left for BuildAnimationStates to collect.
    if (type == kCullingBasedOnRenderers && !m_States.empty())
    {
        ClearRendererListeners();
        if (GetGameObjectPtr() != nullptr)
            if (Transform* transform = GetGameObject().QueryComponentTransform())
                CollectRenderers(*transform);
        CheckVisibility();
    }
    else if (type == kCullingAlwaysAnimate && !m_ManagerLink.IsInList())
        AddToManager();
}
