/*
 * Loads an animator controller, checks it and resolves its clips for playback. Transfer reads the
 * constant into m_BlobStorage, then the names, clips and behaviours, and drops the constant if
 * CheckLoadedData finds a fault. AwakeFromLoad then links the clips as dependencies and builds the
 * clip table in the same storage, so ClearConstant has to drop both together. Changes to a clip
 * reach the controller as messages, which it passes on to its dependents. The functions at the end
 * match transforms to skeleton nodes by the CRC of their paths.
 */
#include "Runtime/Animation/controller/AnimatorController.h"

#include <algorithm>
#include <new>
#include <type_traits>

#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/Skeleton.h"
#include "Runtime/Animator/controller/ControllerValidation.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/MessageIdentifier.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(RuntimeAnimatorController)
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(AnimatorController, &AnimatorController::InitializeClass, nullptr, nullptr)

// Controllers are stored in the native byte order only.
IMPLEMENT_OBJECT_SERIALIZE_WITHOUT_SWAPPED_WRITE(AnimatorController)

namespace
{
// True for the three reading transfers. Code under it is compiled for loading alone, so writing
// and layout passes neither clear nor check anything.
template<class TransferFunction>
constexpr bool kIsRead = std::is_same_v<TransferFunction, SafeBinaryRead> || std::is_same_v<TransferFunction, StreamedBinaryRead<true>> ||
                         std::is_same_v<TransferFunction, StreamedBinaryRead<false>>;

// Gives 0 when the position is at or past the end, where the unsigned difference would wrap to a
// huge size.
template<class TransferFunction>
size_t BytesLeft(TransferFunction& transfer)
{
    CachedReader& cache = transfer.GetCachedReader();
    const size_t end = cache.GetRangeEnd();
    const size_t at = cache.GetPosition();
    return end > at ? end - at : 0;
}

const char* TransformName(const Transform& t) { return t.GetGameObjectPtr() != nullptr ? t.GetGameObject().GetName() : ""; }

// Registered for both the modified and the deleted message of a motion. Dependents get the same
// message for either.
void ForwardMotionMessage(Object* receiver, int, MessageData&)
{
    static_cast<AnimatorController*>(receiver)->GetDependents().SendMessage(kDidModifyAnimatorController);
}

// The first leaf of the constant naming a clip past count, as text, or empty.
std::string FindClipPastList(const ControllerConstant& constant, UInt32 count)
{
    // Follows the offset pointers without checks, so the constant must have passed
    // ValidateControllerConstant first. With 3 clips the leaf ids 0 to 2 pass, and 3 is reported.
    for (UInt32 m = 0; m < constant.m_StateMachineArray.size(); ++m)
    {
        const StateMachineConstant& machine = *constant.m_StateMachineArray[m];
        for (UInt32 s = 0; s < machine.m_StateConstantArray.size(); ++s)
            for (const OffsetPtr<BlendTreeConstant>& tree : machine.m_StateConstantArray[s]->m_BlendTreeConstantArray)
                for (const OffsetPtr<BlendTreeNodeConstant>& node : tree->m_NodeArray)
                    if (node->IsLeaf() && node->m_ClipID >= count)
                        return Format("state machine %u state %u plays clip %u of %u", m, s, node->m_ClipID, count).c_str();
    }
    return {};
}
} // namespace

// The muscle constant, when there is one, sets the played range: start 0.5 and stop 2 give a
// muscleLength of 1.5, whatever the clip's own length. Without it the range runs from 0 to the
// clip's length and does not loop.
void FillControllerClipEntry(AnimationClip& clip, ControllerClipEntry& entry)
{
    entry.clip = &clip;
    entry.instanceID = clip.GetInstanceID();
    entry.length = clip.GetLength();
    const ClipMuscleConstant* muscle = clip.GetMuscleClip();
    entry.muscleLength = muscle != nullptr ? muscle->m_StopTime - muscle->m_StartTime : entry.length;
    entry.startTime = muscle != nullptr ? muscle->m_StartTime : 0.0f;
    entry.stopTime = muscle != nullptr ? muscle->m_StopTime : entry.length;
    entry.cycleOffset = muscle != nullptr ? muscle->m_CycleOffset : 0.0f;
    entry.loopTime = muscle != nullptr && muscle->m_LoopTime;
    entry.hasEvents = !clip.GetEvents().empty();
}

// A binary search, which needs the order that Transfer establishes on reading. Among equal keys it
// finds the first, and a missing key gives a default StateRange.
StateRange StateMachineBehaviourVectorDescription::Find(const StateKey& key) const
{
    auto it = std::lower_bound(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(), key,
                               [](const std::pair<StateKey, StateRange>& entry, const StateKey& k) { return entry.first < k; });
    if (it == m_StateMachineBehaviourRanges.end() || !(it->first == key))
        return {};
    return it->second;
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear();
}

template<class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    // Stored under the type name of a map but held as a list of pairs, so repeated keys survive
    // loading.
    transfer.TransferWithTypeString(m_StateMachineBehaviourRanges, "m_StateMachineBehaviourRanges", "map");
    transfer.Transfer(m_StateMachineBehaviourIndices, "m_StateMachineBehaviourIndices");
    // Lookups need the order; a stored table that was not sorted keeps its first of equal keys.
    if constexpr (kIsRead<TransferFunction>)
        std::stable_sort(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
}

RuntimeAnimatorController::RuntimeAnimatorController(MemLabelId label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_Dependents(this), m_Dependencies(this)
{
}

// The old links are cleared first, so calling this again does not pile them up. Ids of 0 are empty
// references, and an id that does not lead to a Motion is passed over.
void RuntimeAnimatorController::RebuildDependencies()
{
    const std::vector<int> clips = GetDependencyClips();
    m_Dependencies.Clear();
    m_Dependencies.Reserve(clips.size());
    for (int id : clips)
    {
        if (id == 0)
            continue;
        if (auto* motion = static_cast<Motion*>(CheckedObjectOfClass(InstanceIDToObjectUnchecked(id), CLASS_ID(Motion))))
            motion->AddObjectUser(m_Dependencies);
    }
}

// The message has to go out before m_Dependents is cleared, or nobody would be left to receive it.
// An AnimatorController has already dropped its constant by then, so dependents that ask for the
// clip table get an empty one.
void RuntimeAnimatorController::MainThreadCleanup()
{
    m_Dependents.SendMessage(kDidModifyAnimatorController);
    m_Dependencies.Clear();
    m_Dependents.Clear();
    Super::MainThreadCleanup();
}

AnimatorController::AnimatorController(MemLabelId label, ObjectCreationMode mode) : RuntimeAnimatorController(label, mode) {}

AnimatorController::~AnimatorController()
{
    m_TOS.clear();
    ClearConstant();
}

void AnimatorController::InitializeClass()
{
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(AnimatorController), kDidModifyMotion, &ForwardMotionMessage, 0);
    Velka::GameObject::RegisterMessageHandler(CLASS_ID(AnimatorController), kDidDeleteMotion, &ForwardMotionMessage, 0);
}

// m_Controller and m_ClipEntries point into m_BlobStorage, so they must be nulled whenever it is
// reset. The version changes with each call, so a pointer taken under an earlier version is stale.
void AnimatorController::ClearConstant()
{
    ++m_ConstantVersion;
    m_Controller = nullptr;
    m_ClipEntries = nullptr;
    m_ClipEntryCount = 0;
    m_ClipTableBuilt = false;
    m_BlobStorage.Reset();
}

void AnimatorController::MainThreadCleanup()
{
    ClearConstant();
    m_TOS.clear();
    m_AnimationClips.clear();
    m_StateMachineBehaviours.clear();
    m_StateMachineBehaviourVectorDescription.Clear();
    Super::MainThreadCleanup();
}

void AnimatorController::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // The table is built once per constant, as the flag holds until ClearConstant; waking again
    // would otherwise allocate another table in the storage. A controller refused on loading has
    // no constant and stops here.
    if (m_ClipTableBuilt || m_Controller == nullptr)
        return;
    RebuildDependencies();
    m_ClipEntryCount = UInt32(m_AnimationClips.size());
    m_ClipEntries = m_ClipEntryCount == 0 ? nullptr
                                          : static_cast<ControllerClipEntry*>(m_BlobStorage.Allocate(
                                                sizeof(ControllerClipEntry) * m_ClipEntryCount, alignof(ControllerClipEntry)));
    // Entry i belongs to m_AnimationClips[i], the numbering that the m_ClipID of the blend tree
    // leaves uses. Skipping a null clip without an entry would shift the ones after it.
    for (UInt32 i = 0; i < m_ClipEntryCount; ++i)
    {
        ControllerClipEntry* entry = new (&m_ClipEntries[i]) ControllerClipEntry();
        // An unresolved reference stays a null clip: its leaves play nothing.
        AnimationClip* clip = m_AnimationClips[i];
        if (clip == nullptr)
            continue;
        FillControllerClipEntry(*clip, *entry);
    }
    m_ClipTableBuilt = true;
}

// The entries lie in m_BlobStorage, so the table is valid until the next ClearConstant. Before
// AwakeFromLoad has built it, it is null with a count of 0.
ControllerClipTable AnimatorController::GetClipTable() const
{
    ControllerClipTable table;
    table.entries = m_ClipEntries;
    table.count = m_ClipEntryCount;
    return table;
}

// An unknown id gives an empty string, which a caller cannot tell from a name stored empty.
VelkaStr AnimatorController::StringFromID(UInt32 id) const
{
    auto it = m_TOS.find(id);
    return it != m_TOS.end() ? it->second : VelkaStr();
}

// Gives one id per list slot, including empty and repeated references; RebuildDependencies drops
// the zeros.
std::vector<int> AnimatorController::GetDependencyClips() const
{
    std::vector<int> ids;
    ids.reserve(m_AnimationClips.size());
    for (const PPtr<AnimationClip>& clip : m_AnimationClips)
        ids.push_back(clip.GetInstanceID());
    return ids;
}

// The transfer carries m_BlobStorage as its user data while the constant goes through. The
// previous value is put back at the end so that later fields do not see it.
template<class TransferFunction>
void AnimatorController::TransferConstant(TransferFunction& transfer)
{
    void* previous = transfer.GetUserData();
    transfer.SetUserData(&m_BlobStorage);
    if constexpr (std::is_same_v<TransferFunction, ProxyTransfer> || std::is_same_v<TransferFunction, RemapPPtrTransfer>)
    {
        // These passes run on a blank constant, so the one in use is neither touched nor created.
        ControllerConstant layout;
        transfer.Transfer(layout, "m_Controller");
    }
    else if constexpr (kIsRead<TransferFunction>)
    {
        // A read replaces the whole constant (and the clip table built on
        // it); the stored size is a hint that never reserves past the data.
        ClearConstant();
        // A stored size of 1,000,000 with 4,000 bytes left reserves 4,000. m_ControllerSize must
        // therefore have been read before this point.
        const size_t reserve = std::min<size_t>(m_ControllerSize, BytesLeft(transfer));
        if (reserve != 0)
            m_BlobStorage.Reserve(reserve);
        m_Controller = new (m_BlobStorage.Allocate(sizeof(ControllerConstant), 4)) ControllerConstant();
        transfer.Transfer(*m_Controller, "m_Controller");
    }
    else
    {
        // Without a constant, as after a refused load, an empty one is written so that the field
        // is still present. It stays on as m_Controller afterwards.
        if (m_Controller == nullptr)
            m_Controller = new (m_BlobStorage.Allocate(sizeof(ControllerConstant), 4)) ControllerConstant();
        transfer.Transfer(*m_Controller, "m_Controller");
    }
    transfer.SetUserData(previous);
}

template<class TransferFunction>
void AnimatorController::TransferTOS(TransferFunction& transfer)
{
    if constexpr (kIsRead<TransferFunction>)
    {
        // Read as a list so that a repeated hash is seen and refused.
        std::vector<std::pair<UInt32, VelkaStr>> entries;
        transfer.TransferWithTypeString(entries, "m_TOS", "map");
        m_TOS.clear();
        m_DuplicateTOS = false;
        // emplace keeps the first name of a repeated hash and reports the second as not inserted:
        // hashes 7, 9, 7 leave two entries and set the flag. Unlike ||, the |= still evaluates the
        // right side once the flag is set, so later names are not lost.
        for (auto& entry : entries)
            m_DuplicateTOS |= !m_TOS.emplace(entry.first, std::move(entry.second)).second;
    }
    else
        transfer.Transfer(m_TOS, "m_TOS");
}

// Returns the first problem as text, or an empty string. m_Controller must not be null, which
// holds right after a read. Structure is checked first because the clip search walks the constant.
std::string AnimatorController::CheckLoadedData() const
{
    std::string error;
    if (!ValidateControllerConstant(*m_Controller, error))
        return error;
    error = FindClipPastList(*m_Controller, UInt32(m_AnimationClips.size()));
    if (!error.empty())
        return error;
    if (m_DuplicateTOS)
        return "a name hash is listed twice";
    const auto& description = m_StateMachineBehaviourVectorDescription;
    const size_t indexCount = description.m_StateMachineBehaviourIndices.size();
    // Comparing with the remaining length avoids a sum that could overflow. Of 10 indices, a range
    // starting at 8 with 3 entries fails because 3 > 2, while an empty range starting at 10
    // passes.
    for (const auto& [key, range] : description.m_StateMachineBehaviourRanges)
        if (range.m_StartIndex > indexCount || range.m_Count > indexCount - range.m_StartIndex)
            return Format("the behaviour range of state %u layer %d leaves the index list", key.m_StateID, key.m_LayerIndex).c_str();
    for (UInt32 index : description.m_StateMachineBehaviourIndices)
        if (index >= m_StateMachineBehaviours.size())
            return Format("behaviour index %u leaves the behaviour list of %zu", index, m_StateMachineBehaviours.size()).c_str();
    return {};
}

// The order of the calls is the stored order, so moving one changes what existing data is read as.
// The check comes last because it compares the constant and the index lists with the clip and
// behaviour lists.
template<class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    TransferConstant(transfer);
    TransferTOS(transfer);
    transfer.Transfer(m_AnimationClips, "m_AnimationClips");
    transfer.Transfer(m_StateMachineBehaviourVectorDescription, "m_StateMachineBehaviourVectorDescription");
    transfer.Transfer(m_StateMachineBehaviours, "m_StateMachineBehaviours");
    transfer.Align();
    if constexpr (kIsRead<TransferFunction>)
    {
        const std::string error = CheckLoadedData();
        if (!error.empty())
        {
            ErrorStringObject(Format("The controller '%s' is damaged and is not used: %s", GetName(), error.c_str()).c_str(),
                              GetInstanceID());
            // With m_Controller null, AwakeFromLoad builds no clip table and links no clips. The
            // names, clips and behaviours already read stay in place.
            ClearConstant();
        }
    }
}

// Extends a running CRC by one path element, with a slash before each but the first: "Root"
// followed by "Hips" hashes as "Root/Hips". The state is left unfinished so that deeper names can
// be added.
void AppendPathCRC32(UInt32& state, const char* name)
{
    if (state != kCRC32Start)
        state = CRC32Update(state, "/", 1);
    state = CRC32Update(state, name, strlen(name));
}

// Looks at direct children, each hashed from its own copy of parentState. The finished CRC is
// compared, but childState receives the unfinished one, from which a search can go a level deeper;
// it is written on a match alone.
Transform* FindChildByPathHash(Transform& parent, UInt32 parentState, UInt32 wanted, UInt32& childState, int startIndex)
{
    const int n = parent.GetChildrenCount();
    for (int k = 0; k < n; ++k)
    {
        // A negative start counts from the end, as the modulo of any start would.
        const int i = ((startIndex + k) % n + n) % n;
        Transform& child = parent.GetChild(i);
        UInt32 state = parentState;
        AppendPathCRC32(state, TransformName(child));
        if (CRC32Finish(state) == wanted)
        {
            childState = state;
            return &child;
        }
    }
    return nullptr;
}

// Counts the skeleton nodes below node that have a transform at the same path under root; node
// itself is not counted. state is the unfinished CRC of the path so far. A node without a match
// ends its branch, so its descendants add nothing.
int CountMatchingSkeletonNodes(Transform& root, const Skeleton& skeleton, int node, UInt32 state)
{
    int count = 0;
    int matched = 0;
    // Starting at node relies on children being stored after their parent. A node of -1 starts at
    // 0 and picks up the nodes whose parent is -1.
    for (UInt32 i = UInt32(std::max(node, 0)); i < skeleton.m_Count; ++i)
    {
        if (skeleton.m_Node.Get()[i].m_ParentId != node)
            continue;
        UInt32 childState = 0;
        // Starting at the number of children matched so far finds the next one at once when
        // skeleton and hierarchy share an order. The search wraps around, so a different order
        // costs time but still finds a match.
        if (Transform* child = FindChildByPathHash(root, state, skeleton.m_ID.Get()[i], childState, matched))
        {
            ++matched;
            count += 1 + CountMatchingSkeletonNodes(*child, skeleton, int(i), childState);
        }
    }
    return count;
}
