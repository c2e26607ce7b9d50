/*
 * Plays an animator controller as one node of an animation graph. Binding reads the controller's
 * constant, makes the input, memory and workspace records for it and builds a layer mixer with a
 * two-input mixer per playable layer. Each frame PrepareFrame queues a step, RunDeferredStep runs
 * it, and UpdateStateMachines evaluates the state machines and passes layer weights to the mixer;
 * Evaluate then blends and copies curve values back into parameters. Parameter calls, binding and
 * replacement of the memory share m_ParameterLock. Behaviour messages sent in a step may rebind
 * the controller, so pointers held across one must be checked again.
 */
#include "Runtime/Animation/controller/AnimatorControllerPlayable.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "Runtime/Animation/binding/AnimationSet.h"
#include "Runtime/Animation/clip/AnimationClip.h"
#include "Runtime/Animation/controller/AnimatorController.h"
#include "Runtime/Animation/controller/StateMachineBehaviourMessages.h"
#include "Runtime/Animator/Runtime/ComputeCRC32.h"
#include "Runtime/Animator/Runtime/HumanPoseOperations.h"
#include "Runtime/Animator/Runtime/ValueArray.h"
#include "Runtime/Animator/Runtime/ValueArrayOperations.h"
#include "Runtime/Animator/blobs/ControllerMemory.h"
#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/CloneObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"

AnimatorControllerPlayable::AnimatorControllerPlayable() = default;

AnimatorControllerPlayable::AnimatorControllerPlayable(BlobAllocator& allocator) : AnimationPlayable(allocator) {}

AnimatorControllerPlayable::~AnimatorControllerPlayable()
{
    // After Delete the inputs are already gone, so walking them here would touch freed nodes.
    // Otherwise the graph goes first, because ReleaseGraph still writes into the workspace that
    // Release frees.
    if (!m_InputsDeleted)
        ReleaseGraph();
    Release();
    SetManagedObject(nullptr);
}

MonoObject* AnimatorControllerPlayable::GetManagedObject() const
{
    // A zero handle stands for no managed object, so a playable made without a script answers null
    // here.
    return m_ManagedHandle != 0 ? scripting_gchandle_get_target(m_ManagedHandle) : nullptr;
}

void AnimatorControllerPlayable::SetManagedObject(MonoObject* managed)
{
    // The old handle is freed before a new one is taken; otherwise each change of the managed
    // object would leave one handle behind. Passing null just drops the link.
    if (m_ManagedHandle != 0)
        scripting_gchandle_free(m_ManagedHandle);
    m_ManagedHandle = managed != nullptr ? scripting_gchandle_new(managed) : 0;
}

AnimatorControllerPlayable* AnimatorControllerPlayable::CreateScriptPlayable(MonoObject* managed)
{
    auto* playable = VELKA_NEW_ALIGNED(AnimatorControllerPlayable, kMemDirector, 16)();
    // The managed object is linked before the playable is queued, so whoever takes it from the
    // queue already finds its script object.
    playable->SetManagedObject(managed);
    director::GetDirectorManager().QueueNewScriptPlayable(*playable);
    return playable;
}

void AnimatorControllerPlayable::ReleaseScriptPlayable()
{
    // The flag lets the release be queued once: a second call, or a call after DetachFromScript,
    // does nothing.
    if (m_ReleasePending)
        return;
    m_ReleasePending = true;
    // Setting no controller runs RebindController, so the graph and the records are given up now,
    // while the object itself waits in the director manager's queue.
    SetAnimatorController(nullptr);
    director::GetDirectorManager().QueueScriptPlayableRelease(*this);
}

void AnimatorControllerPlayable::DetachFromScript()
{
    // Marks the release as pending without queueing it, so a later ReleaseScriptPlayable from the
    // script side returns at once.
    m_ReleasePending = true;
    // The native pointer is the first field after the managed object's header. Clearing it cuts
    // the script's way to this object; the handle to the managed object stays until
    // SetManagedObject changes it.
    if (MonoObject* managed = GetManagedObject())
        *reinterpret_cast<director::Playable**>(reinterpret_cast<char*>(managed) + kMonoObjectHeaderSize) = nullptr;
}

void* AnimatorControllerPlayable::GetScriptObject() const { return GetManagedObject(); }

namespace
{
bool IsShared(const MonoBehaviour& behaviour)
{
    // A behaviour without a script cache counts as not shared, so it gets a copy per playable.
    // Creation and destruction both ask this function, and they must agree: a shared behaviour is
    // the controller's own object and must not be destroyed with a playable.
    const MonoScriptCache* cache = behaviour.GetScriptCache();
    return cache != nullptr && cache->isSharedBetweenAnimators;
}
} // namespace

void AnimatorControllerPlayable::CreateStateMachineBehaviours(Object* owner)
{
    // A filled list means the instances exist already, so repeated calls don't duplicate them.
    // Without a constant there are no states that could send messages.
    if (m_Controller == nullptr || !m_BehaviourInstances.empty() || m_Controller->GetControllerConstant() == nullptr)
        return;
    m_BehaviourContext.owner = owner;
    m_BehaviourContext.playable = this;
    for (const PPtr<MonoBehaviour>& entry : m_Controller->GetBehaviours())
    {
        MonoBehaviour* behaviour = entry;
        if (behaviour == nullptr || behaviour->GetInstance() == nullptr)
            continue;
        if (IsShared(*behaviour))
        {
            // A shared behaviour is listed by its own id and used in place; the others are
            // duplicated below and the copy's id is listed.
            m_BehaviourInstances.push_back(behaviour->GetInstanceID());
            continue;
        }
        Object* copy = DuplicateObject(*behaviour);
        if (copy == nullptr)
            continue;
        copy->SetHideFlags(61);
        m_BehaviourInstances.push_back(copy->GetInstanceID());
    }
    // Controllers connected directly as inputs get their own instances with the same owner; the
    // cast gives null for inputs of other kinds.
    for (int i = 0; i < GetInputCount(); ++i)
        if (auto* input = dynamic_cast<AnimatorControllerPlayable*>(GetInput(i)))
            input->CreateStateMachineBehaviours(owner);
}

void AnimatorControllerPlayable::DestroyStateMachineBehaviours()
{
    // A destroyed copy's callbacks may ask for the list: take it first.
    std::vector<int> instances;
    instances.swap(m_BehaviourInstances);
    for (int id : instances)
    {
        // Ids are kept instead of pointers because an object may be gone by now. The class check
        // guards the cast in case the id names something else.
        Object* object = Object::IDToPointer(id);
        auto* behaviour =
            object != nullptr && object->GetClassID() == CLASS_ID(MonoBehaviour) ? static_cast<MonoBehaviour*>(object) : nullptr;
        if (behaviour != nullptr && !IsShared(*behaviour))
            DestroyObjectHighLevel(behaviour);
    }
}

// Gives the ids, in list order, of the instances whose class passes the subclass test for type.
// Ids that no longer resolve, or whose object has no class, are left out, and a null type finds
// nothing.
std::vector<int> AnimatorControllerPlayable::GetBehaviours(MonoClass* type) const
{
    std::vector<int> found;
    if (type == nullptr)
        return found;
    for (int id : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(id);
        MonoClass* klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (klass != nullptr && scripting_class_is_subclass_of(klass, type))
            found.push_back(id);
    }
    return found;
}

// Works like GetBehaviours but stops at the first match in list order and gives the object itself,
// or null when none fits.
MonoBehaviour* AnimatorControllerPlayable::GetBehaviour(MonoClass* type) const
{
    if (type == nullptr)
        return nullptr;
    for (int id : m_BehaviourInstances)
    {
        MonoBehaviour* behaviour = PPtr<MonoBehaviour>(id);
        MonoClass* klass = behaviour != nullptr ? behaviour->GetClass() : nullptr;
        if (klass != nullptr && scripting_class_is_subclass_of(klass, type))
            return behaviour;
    }
    return nullptr;
}

// The result points into the controller and is not a copy, so it must not be kept across a change
// of controller.
const StateMachineBehaviourVectorDescription* AnimatorControllerPlayable::GetBehaviourDescription() const
{
    return m_Controller != nullptr ? &m_Controller->GetBehaviourDescription() : nullptr;
}

void AnimatorControllerPlayable::SendStateMachineMessage(UInt32 fullPathID, SInt32 layerIndex, SInt32 mask)
{
    // Without instances nobody would receive the message, so the step keeps its lock. Otherwise
    // the lock is let go while script code runs, and that code may set parameters or rebind. The
    // leading :: below selects the free function, since the plain name would find this member.
    if (!HasBehaviourInstances())
        return;
    // The step asks IsValid after the message: a change made meanwhile shows there.
    StepUnlocked unlocked(*this);
    ::SendStateMachineMessage(m_BehaviourContext, fullPathID, layerIndex, mask);
}

void AnimatorControllerPlayable::Delete(BlobAllocator& allocator)
{
    // A graph walk deletes the inputs before their destination.
    m_InputsDeleted = true;
    // The layer mixers are already deleted but the table still holds their addresses. With a
    // machine count of zero LayerPlayableSlot answers null instead of handing one out.
    m_TableMachineCount = 0;
    AnimationPlayable::Delete(allocator);
}

void AnimatorControllerPlayable::SetAnimatorController(RuntimeAnimatorController* controller)
{
    // RebindController takes this lock again on the same thread, so the lock has to allow nested
    // use. The parameter setters rely on the same property.
    ParameterLock::AutoLock lock(m_ParameterLock);
    // Setting the same controller again keeps the state and parameter values. A constant that
    // changed inside that controller is noticed by RebindIfChanged instead.
    if (controller == m_Controller)
        return;
    m_Controller = controller;
    RebindController();
}

namespace
{
// Read when a controller is bound. A playable that is already bound keeps its layout until its
// next rebind, and m_RecordsPacked remembers which one it has. The flag carries no other data
// between threads, so relaxed order is enough.
std::atomic<bool> g_PackedRecordsEnabled{true};

// Takes a bind's requests in order and adds up the bytes they take when laid
// out from a 64-byte aligned start, as a chained block lays them out; the
// records made meanwhile live in a scratch chain of its own.
class RecordSizer final : public BlobAllocator
{
public:
    void* Allocate(size_t size, size_t alignment) override
    {
        // With an alignment of 0 the mask below would become 0 and wipe the count, so 0 is treated
        // as 1.
        if (alignment == 0)
            alignment = 1;
        // Rounds up to the alignment, which must be a power of two, then adds the size. With 20
        // bytes counted, a request of 24 bytes aligned to 16 starts at (20 + 15) & ~15 = 32 and
        // brings the total to 56.
        m_Bytes = (m_Bytes + alignment - 1) & ~(alignment - 1);
        m_Bytes += size;
        // Real memory has to be returned even though just the size matters, because the creating
        // functions fill in the records they ask for.
        return m_Scratch.Allocate(size, alignment);
    }
    // Bytes given back stay counted, so a temporary request can make the reserved block larger but
    // not too small.
    void Deallocate(void*) override {}
    size_t GetBytes() const { return m_Bytes; }

private:
    ChainedBlobAllocator m_Scratch;
    size_t m_Bytes = 0;
};

struct ControllerRecords
{
    ControllerInput* input;
    ControllerMemory* memory;
    ControllerWorkspace* workspace;
};

ControllerRecords CreateControllerRecords(const ControllerConstant& constant, BlobAllocator& allocator)
{
    // The entries of a braced list are evaluated from left to right, so the sizing pass and the
    // real pass ask for memory in the same order. As arguments of an ordinary function call their
    // order would be open, and the computed padding might not fit.
    return ControllerRecords{CreateControllerInput(constant, allocator), CreateControllerMemory(constant, allocator),
                             CreateControllerWorkspace(constant, allocator)};
}

// Byte offsets of the layer tables in their block, pointers first.
struct LayerTablesLayout
{
    size_t weights = 0;
    size_t mixerInputs = 0;
    size_t starts = 0;
    size_t additive = 0;
    size_t bytes = 0;
};

// Places the tables by falling alignment, pointers, then floats and ints, then bools, so no
// padding is needed between them. With 8-byte pointers, two machines of 2 and 1 motion sets and 3
// layers, the offsets are weights 24, mixerInputs 36, starts 48, additive 60, and the block takes
// 63 bytes.
LayerTablesLayout LayOutLayerTables(const ControllerConstant& constant)
{
    size_t motionSets = 0;
    for (UInt32 i = 0; i < constant.m_StateMachineArray.size(); ++i)
        motionSets += constant.m_StateMachineArray[i]->m_MotionSetCount;
    const size_t layers = constant.m_LayerArray.size();
    LayerTablesLayout layout;
    layout.weights = motionSets * sizeof(director::AnimationMixerPlayable*);
    layout.mixerInputs = layout.weights + layers * sizeof(float);
    layout.starts = layout.mixerInputs + layers * sizeof(int);
    // One more start than there are machines: the last entry is the total, so the count of machine
    // i can be read as starts[i + 1] - starts[i] for the last one too.
    layout.additive = layout.starts + (constant.m_StateMachineArray.size() + 1) * sizeof(UInt32);
    layout.bytes = layout.additive + layers * sizeof(bool);
    return layout;
}
// The pointers come first and need the strictest alignment of the tables, so aligning the block
// for them suits the rest.
constexpr size_t kLayerTablesAlignment = alignof(director::AnimationMixerPlayable*);
} // namespace

void AnimatorControllerPlayable::SetPackedRecordsEnabled(bool enabled) { g_PackedRecordsEnabled.store(enabled, std::memory_order_relaxed); }

bool AnimatorControllerPlayable::IsPackedRecordsEnabled() { return g_PackedRecordsEnabled.load(std::memory_order_relaxed); }

void AnimatorControllerPlayable::Release()
{
    // The records are destroyed before m_Records is reset, because packed ones lie in its storage.
    DestroyControllerInput(m_ControllerInput, RecordsAllocator());
    // The memory has two forms. A nonzero block size means one contiguous block from
    // PackControllerMemory or SetControllerMemory, freed with a single call; otherwise it is the
    // separate pieces made at bind time, which are destroyed one by one.
    if (m_MemoryBlockSize != 0)
        Allocator().Deallocate(m_ControllerMemory);
    else
        DestroyControllerMemory(m_ControllerMemory, PiecewiseMemoryAllocator(Allocator()));
    DestroyControllerWorkspace(m_ControllerWorkspace, RecordsAllocator());
    // Packed tables lie in m_Records and go with its reset; otherwise they are a block of their
    // own. The table pointers cleared below all point into this one block.
    if (m_LayerTables != nullptr && !m_RecordsPacked)
        Allocator().Deallocate(m_LayerTables);
    m_LayerTables = nullptr;
    m_LayerTablesBytes = 0;
    m_LayerPlayables = nullptr;
    m_LayerInputWeights = nullptr;
    m_LayerMixerInputs = nullptr;
    m_LayerPlayableStarts = nullptr;
    m_LayerAdditive = nullptr;
    m_Records.Reset();
    m_RecordsPacked = false;
    m_MemoryInRecords = false;
    // A playable without a controller or constant stays in this cleared state after
    // RebindController, and the frame and parameter functions test these pointers before they do
    // anything.
    m_ControllerConstant = nullptr;
    m_ControllerInput = nullptr;
    m_ControllerMemory = nullptr;
    m_ControllerWorkspace = nullptr;
    m_MemoryBlockSize = 0;
}

void AnimatorControllerPlayable::RebindController()
{
    // A behaviour may rebind while its step lets go of the lock: another
    // thread's parameter call waits instead of reading freed memory.
    ParameterLock::AutoLock lock(m_ParameterLock);
    // The order matters: ReleaseGraph clears the node pointers in the state machine outputs, which
    // belong to the workspace that Release then frees.
    ReleaseGraph();
    Release();
    if (m_Controller != nullptr)
    {
        m_ControllerConstant = m_Controller->GetControllerConstant();
        // The version is kept with the address because RebindIfChanged compares both. Without a
        // controller the old number stays, which does no harm since the comparison looks at the
        // controller first.
        m_ControllerConstantVersion = m_Controller->GetControllerConstantVersion();
    }
    if (m_ControllerConstant != nullptr)
    {
        // Made twice when packed: once to size the block, then in it. A
        // block that turns out short only chains another on.
        BlobAllocator* allocator = &Allocator();
        const LayerTablesLayout layout = LayOutLayerTables(*m_ControllerConstant);
        if (IsPackedRecordsEnabled())
        {
            // The sizing pass makes the same requests in the same order as the real one, with the
            // layer tables last in both. A request added to one pass must be added to the other as
            // well.
            RecordSizer sizer;
            CreateControllerRecords(*m_ControllerConstant, sizer);
            sizer.Allocate(layout.bytes, kLayerTablesAlignment);
            m_Records.Reserve(sizer.GetBytes());
            allocator = &m_Records;
            // These flags record where the memory came from. They have to match the allocator
            // chosen here, or Release would free the tables separately although they lie in
            // m_Records.
            m_RecordsPacked = true;
            m_MemoryInRecords = true;
        }
        const ControllerRecords records = CreateControllerRecords(*m_ControllerConstant, *allocator);
        m_ControllerInput = records.input;
        m_ControllerMemory = records.memory;
        m_ControllerWorkspace = records.workspace;
        auto* tables = static_cast<char*>(allocator->Allocate(layout.bytes, kLayerTablesAlignment));
        m_LayerTables = tables;
        m_LayerTablesBytes = layout.bytes;
        m_LayerPlayables = reinterpret_cast<director::AnimationMixerPlayable**>(tables);
        m_LayerInputWeights = reinterpret_cast<float*>(tables + layout.weights);
        m_LayerMixerInputs = reinterpret_cast<int*>(tables + layout.mixerInputs);
        m_LayerPlayableStarts = reinterpret_cast<UInt32*>(tables + layout.starts);
        m_LayerAdditive = reinterpret_cast<bool*>(tables + layout.additive);
    }
    // Also called without a constant, in which case BuildGraph returns after releasing and the
    // playable stays empty.
    BuildGraph();
}

// Swaps the controller but keeps the records, so the current states and parameter values survive
// and just the graph is rebuilt. The new controller must have the same constant and version as the
// bound one; otherwise the next RebindIfChanged binds from scratch and that state is lost.
void AnimatorControllerPlayable::ReplaceController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    BuildGraph();
}

void AnimatorControllerPlayable::PackControllerMemory(RuntimeAllocator& allocator)
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    ++m_MemoryGeneration;
    // Nothing to do without memory or when it is one block already. The generation above is raised
    // in either case.
    if (m_ControllerMemory == nullptr || m_MemoryBlockSize != 0)
        return;
    size_t size = 0;
    // The clone is made before the pieces it is copied from are destroyed. Release later gives the
    // block back through Allocator(), so the allocator passed in must be one whose blocks may be
    // freed there.
    ControllerMemory* packed = CloneControllerMemory(*m_ControllerMemory, allocator, size);
    DestroyControllerMemory(m_ControllerMemory, PiecewiseMemoryAllocator(allocator));
    m_MemoryInRecords = false;
    m_ControllerMemory = packed;
    m_MemoryBlockSize = UInt32(size);
    // The list of frame memory still holds the addresses of the old pieces, so it has to be
    // gathered again.
    m_FrameMemoryStale = true;
}

void AnimatorControllerPlayable::SetControllerMemory(const ControllerMemory& memory, RuntimeAllocator& allocator)
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    ++m_MemoryGeneration;
    // Without a bound constant nothing could read the memory.
    if (m_ControllerConstant == nullptr)
        return;
    // A single block can be copied over in place; separate pieces can't, so the storage is null
    // then and the capacity 0.
    void* storage = m_MemoryBlockSize != 0 ? m_ControllerMemory : nullptr;
    // The call gives the size the copy needs, and a larger result than the capacity means the
    // block doesn't suit. With a block of 512 bytes and a memory of 640, the old block is freed,
    // 640 bytes are allocated and the copy is made by the second call.
    const size_t size = CloneControllerMemoryInto(memory, storage, m_MemoryBlockSize);
    if (storage == nullptr || size > m_MemoryBlockSize)
    {
        if (m_MemoryBlockSize != 0)
            allocator.Deallocate(m_ControllerMemory);
        else
            DestroyControllerMemory(m_ControllerMemory, PiecewiseMemoryAllocator(allocator));
        m_MemoryInRecords = false;
        storage = allocator.Allocate(size, 16);
        CloneControllerMemoryInto(memory, storage, size);
    }
    m_ControllerMemory = static_cast<ControllerMemory*>(storage);
    m_MemoryBlockSize = UInt32(size);
    // In playback PrepareFrame and RunDeferredStep leave the machines alone, so the copied state
    // stays as it was set and isn't stepped on by the frame's time.
    m_ControllerMemory->m_InPlayback = true;
    m_FrameMemoryStale = true;
    m_EventFreeGraphAt = 0;
    // A machine count of 0 means the tables hold nothing valid and may not even exist, so the
    // starts are not read then. Otherwise the entry past the last machine is the number of slots.
    const UInt32 slots = m_TableMachineCount != 0 ? m_LayerPlayableStarts[m_TableMachineCount] : 0;
    // Removes the current and the next motion of each layer, as they were connected for the states
    // of the previous memory. The layer mixers stay. A motion is disconnected before it is
    // destroyed, so its layer isn't left pointing at a freed node.
    for (UInt32 slot = 0; slot < slots; ++slot)
        if (director::AnimationMixerPlayable* layer = m_LayerPlayables[slot])
            for (int side = 1; side >= 0; --side)
                if (director::AnimationPlayable* motion = layer->GetAnimationInput(side))
                {
                    director::DisconnectAnimationInput(layer, side);
                    director::ReleaseGraphRecursive(motion);
                    motion->DestroyGraph(NodeAllocator());
                }
}

// Destroys the nodes below this one and makes the layer tables unusable, but keeps the records. It
// may run twice in a row, as when RebindController calls BuildGraph, since the second run finds no
// inputs left.
void AnimatorControllerPlayable::ReleaseGraph()
{
    m_FrameMemoryStale = true;
    m_PlainLayerGraphAt = 0;
    m_EventFreeGraphAt = 0;
    // Zero is skipped when the counter wraps, so no graph ever gets generation 0.
    if (++m_BindGeneration == 0)
        m_BindGeneration = 1;
    for (int i = GetInputCount() - 1; i >= 0; --i)
        if (director::AnimationPlayable* source = GetAnimationInput(i))
        {
            director::DisconnectAnimationInput(this, i);
            director::ReleaseGraphRecursive(source);
            source->DestroyGraph(NodeAllocator());
        }
    // The outputs point at the layer mixers just destroyed. Clearing them keeps a state machine
    // from connecting motions to freed nodes before BuildGraph sets them again.
    if (m_ControllerWorkspace != nullptr)
        for (UInt32 i = 0; i < m_ControllerWorkspace->m_StateMachineCount; ++i)
        {
            m_ControllerWorkspace->m_StateMachineOutput[i]->motionSetNodes = nullptr;
            m_ControllerWorkspace->m_StateMachineOutput[i]->motionSetCount = 0;
        }
    m_TableMachineCount = 0;
    m_GraphLayerCount = 0;
    m_LayerAdditiveKnown = false;
}

// The starts are running sums of the motion set counts. With counts 2 and 1 they are 0, 2, 3:
// machine 1, set 0 is slot 2, while machine 0, set 2 gives null because that machine has two sets.
// The machine test comes first, so nothing is read from the tables when the count is 0.
director::AnimationMixerPlayable** AnimatorControllerPlayable::LayerPlayableSlot(UInt32 machine, UInt32 motionSet) const
{
    if (machine >= m_TableMachineCount || motionSet >= m_LayerPlayableStarts[machine + 1] - m_LayerPlayableStarts[machine])
        return nullptr;
    return m_LayerPlayables + m_LayerPlayableStarts[machine] + motionSet;
}

void AnimatorControllerPlayable::BuildGraph()
{
    ReleaseGraph();
    if (m_Controller == nullptr || m_ControllerConstant == nullptr || m_ControllerWorkspace == nullptr || m_LayerTables == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    auto* layerMixer = director::AnimationPlayable::Create<director::AnimationLayerMixerPlayable>(NodeAllocator());
    // An existing first port is used again; otherwise -1 adds one. Either way the layer mixer ends
    // up at input 0, where GetLayerMixer looks for it.
    director::ConnectAnimationPlayables(layerMixer, this, GetInputCount() > 0 ? 0 : -1, 0);
    // The bind sized the block for this constant, which a replaced controller shares.
    const UInt32 machines = UInt32(constant.m_StateMachineArray.size());
    const UInt32 layers = UInt32(constant.m_LayerArray.size());
    m_LayerPlayableStarts[0] = 0;
    for (UInt32 i = 0; i < machines; ++i)
        m_LayerPlayableStarts[i + 1] = m_LayerPlayableStarts[i] + constant.m_StateMachineArray[i]->m_MotionSetCount;
    std::fill_n(m_LayerPlayables, m_LayerPlayableStarts[machines], nullptr);
    // -1 marks a layer without an input of the layer mixer. Since such layers are skipped below,
    // layer and input numbers can differ: if layer 1 of three is skipped, layer 2 gets input 1.
    std::fill_n(m_LayerMixerInputs, layers, -1);
    std::fill_n(m_LayerInputWeights, layers, 0.0f);
    std::fill_n(m_LayerAdditive, layers, false);
    // Set once the starts and the slots are filled, and before the loop below, whose
    // LayerPlayableSlot calls would otherwise all give null.
    m_TableMachineCount = machines;
    m_GraphLayerCount = layers;
    // Layers naming no state machine (or a motion set past its count) get no
    // playable and no input of the layer mixer.
    for (UInt32 l = 0; l < constant.m_LayerArray.size(); ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        director::AnimationMixerPlayable** slot = LayerPlayableSlot(layer.m_StateMachineIndex, layer.m_StateMachineMotionSetIndex);
        if (slot == nullptr)
            continue;
        auto* layerPlayable = director::AnimationPlayable::Create<director::AnimationMixerPlayable>(NodeAllocator());
        director::ConnectAnimationPlayables(layerPlayable, layerMixer, -1, 0);
        // The port was just appended, so its index is the new input count less one.
        m_LayerMixerInputs[l] = layerMixer->GetInputCount() - 1;
        // The current and the next motion.
        for (int side = 0; side < 2; ++side)
        {
            // Adds a port without a source. Both ports start at weight 0, so a layer contributes
            // nothing until its state machine connects a motion and weighs it.
            director::Playable::Connect(nullptr, layerPlayable, 0, -1);
            layerPlayable->SetInputWeight(side, 0.0f);
        }
        layerPlayable->ClearGraphChanged();
        if (director::AnimationLayerInfo* info = layerMixer->GetLayerInfo(m_LayerMixerInputs[l]))
            info->additive = layer.m_LayerBlendingMode == 1;
        *slot = layerPlayable;
    }
    layerMixer->ClearGraphChanged();
    // Hands each state machine its own stretch of the slot table, so its evaluation can reach the
    // mixers of its motion sets directly. A machine without motion sets gets null and 0.
    for (UInt32 i = 0; i < machines; ++i)
    {
        const UInt32 count = m_LayerPlayableStarts[i + 1] - m_LayerPlayableStarts[i];
        m_ControllerWorkspace->m_StateMachineOutput[i]->motionSetNodes =
            count != 0 ? reinterpret_cast<director::AnimationPlayable**>(m_LayerPlayables + m_LayerPlayableStarts[i]) : nullptr;
        m_ControllerWorkspace->m_StateMachineOutput[i]->motionSetCount = count;
    }
}

// Checks the kind of input 0 before the cast, as something other than the built layer mixer may be
// connected there. Callers have to handle null.
director::AnimationLayerMixerPlayable* AnimatorControllerPlayable::GetLayerMixer() const
{
    if (m_ControllerConstant == nullptr)
        return nullptr;
    director::AnimationPlayable* input = GetAnimationInput(0);
    return input != nullptr && input->GetKind() == kLayerMixerPlayable ? static_cast<director::AnimationLayerMixerPlayable*>(input)
                                                                       : nullptr;
}

// Gives null without a warning for an invalid index and for a layer that got no playable.
// GetAnimatorClipInfo reports the bad index itself beforehand.
director::AnimationMixerPlayable* AnimatorControllerPlayable::GetLayerPlayable(int layer) const
{
    if (m_ControllerConstant == nullptr || layer < 0 || UInt32(layer) >= m_ControllerConstant->m_LayerArray.size())
        return nullptr;
    const LayerConstant& l = *m_ControllerConstant->m_LayerArray[UInt32(layer)];
    director::AnimationMixerPlayable** slot = LayerPlayableSlot(l.m_StateMachineIndex, l.m_StateMachineMotionSetIndex);
    return slot != nullptr ? *slot : nullptr;
}

void AnimatorControllerPlayable::SetInPlayback(bool playback)
{
    if (m_ControllerMemory != nullptr)
        m_ControllerMemory->m_InPlayback = playback;
}

void AnimatorControllerPlayable::PrepareFrame(director::FrameData& frame, director::Playable* /*parent*/)
{
    // Comes before any other work, so the memory the frame is about to read can be on its way
    // while the checks run.
    m_FrameMemory.Prefetch();
    if (m_Controller == nullptr || GetInput(0) == nullptr || m_ControllerMemory == nullptr)
        return;
    RebindIfChanged();
    // The rebind may have left no memory, for example when the controller lost its constant, so it
    // is tested again.
    if (m_ControllerMemory == nullptr || m_ControllerMemory->m_InPlayback)
        return;
    // A step nobody ran (a binding's, a culled frame's) runs first: none is lost.
    RunDeferredStep();
    // The step just run may have sent behaviour messages that rebound the controller or replaced
    // the memory, hence the second test.
    if (m_ControllerMemory == nullptr || m_ControllerMemory->m_InPlayback)
        return;
    const float deltaTime = float(frame.time.seconds - frame.previousTime.seconds);
    m_PendingDelta = deltaTime;
    m_StepPending = true;
    // A deferred step waits for a later RunDeferredStep, at the latest the one at the start of the
    // next PrepareFrame. With behaviour instances the step runs here, because it calls into
    // scripts.
    if (!m_StepDeferred || HasBehaviourInstances())
        RunDeferredStep();
}

bool AnimatorControllerPlayable::RunDeferredStep()
{
    if (!m_StepPending)
        return false;
    // Cleared before stepping, so a behaviour message that leads back here can't run the same step
    // twice.
    m_StepPending = false;
    // The controller, graph or memory may have changed since the step was queued. In that case the
    // step is dropped, not kept for later.
    if (m_Controller == nullptr || GetInput(0) == nullptr || m_ControllerMemory == nullptr || m_ControllerMemory->m_InPlayback)
        return false;
    const float deltaTime = m_PendingDelta;
    // The first step with a nonzero time sees 1 and the ones after it 2; steps of zero time before
    // that see 0. For deltas 0, 0.02, 0.02 the machines get evaluation modes 0, 1, 2.
    if (m_ControllerMemory->m_FirstEval == 0 && deltaTime != 0)
        m_ControllerMemory->m_FirstEval = 1;
    UpdateStateMachines(deltaTime);
    // Read through the member again, because the step may have freed or replaced the memory.
    if (m_ControllerMemory != nullptr && m_ControllerMemory->m_FirstEval == 1)
        m_ControllerMemory->m_FirstEval = 2;
    return true;
}

void AnimatorControllerPlayable::ReleaseScriptHandle()
{
    if (IsAllocated() && m_Controller != nullptr)
    {
        // With the controller gone, RebindController releases the graph and the records and builds
        // nothing new.
        m_Controller = nullptr;
        RebindController();
    }
    SetManagedObject(nullptr);
    AnimationPlayable::ReleaseScriptHandle();
}

void AnimatorControllerPlayable::CollectAnimationClips(std::vector<AnimationClip*>& clips)
{
    if (m_Controller == nullptr || m_ControllerMemory == nullptr)
        return;
    // Clips that don't resolve are added as null, so the caller must expect null entries.
    for (const PPtr<AnimationClip>& clip : m_Controller->GetAnimationClips())
        clips.push_back(clip);
}

namespace
{
// True when no node of node's inputs can record an event: mixers, layer
// mixers and pose snapshots only forward, the state machines' clips record
// only a clip with events; any other node (a script's clip refreshes its
// entry when its evaluation is set up) may record its own.
bool HoldsNoEventSource(const director::AnimationPlayable& node)
{
    using Kind = director::AnimationPlayable::Kind;
    for (int i = 0; i < node.GetInputCount(); ++i)
    {
        const director::AnimationPlayable* source = node.GetAnimationInput(i);
        if (source == nullptr)
            continue;
        switch (source->GetKind())
        {
        case Kind::kMixerPlayable:
        case Kind::kLayerMixerPlayable:
        case Kind::kPoseSnapshotPlayable: break;
        case Kind::kClipPlayable:
        {
            const auto& clip = static_cast<const AnimationClipPlayable&>(*source);
            // A script's clip counts as a source whatever it plays now. PlaysAnimationClip is
            // asked before the clip is read, so an empty clip node isn't followed to a missing
            // clip.
            if (clip.GetScriptObject() != nullptr || (clip.PlaysAnimationClip() && clip.GetClip()->hasEvents))
                return false;
            break;
        }
        // Kinds not listed, nested controllers among them, count as possible sources. A new kind
        // therefore keeps the walk going until it is listed above.
        default: return false;
        }
        if (!HoldsNoEventSource(*source))
            return false;
    }
    return true;
}
} // namespace

void AnimatorControllerPlayable::CollectAnimationEvents(float weight, std::vector<director::AnimationClipEventRecord>& events)
{
    // Read first: a connection made meanwhile must bring the next walk. A
    // clip's entry (and with it its events flag) changes only with the
    // controller's clip table, whose rebuild rebuilds the graph.
    const uint64_t connections = director::GetGraphChangeCount();
    // Skips the walk while the graph is the one found free of events. If that was at count 41,
    // calls return here until some connection raises the count to 42. The count isn't tied to one
    // graph, so a change elsewhere also brings one extra walk.
    if (m_EventFreeGraphAt == connections)
        return;
    AnimationPlayable::CollectAnimationEvents(weight, events);
    m_EventFreeGraphAt = HoldsNoEventSource(*this) ? connections : 0;
}

void AnimatorControllerPlayable::AdvanceTime(float deltaTime)
{
    // Steps at once with the given time. The queued step, the playback flag and the
    // first-evaluation mark handled by RunDeferredStep play no part here.
    if (IsInitialized())
        UpdateStateMachines(deltaTime);
}

int AnimatorControllerPlayable::ForwardParameter(director::AnimationParameterOperation& operation)
{
    using Operation = director::AnimationParameterOperation;
    // A getter writes only what it read: another playable of the graph that
    // lacks the parameter must not clear the owner's value.
    int status = kParameterNotFound;
    switch (operation.kind)
    {
    case Operation::kGetFloat:
    {
        float value = 0;
        if ((status = GetFloat(operation.id, value)) == kParameterDone)
            operation.floatValue = value;
        return status;
    }
    case Operation::kGetInteger:
    {
        SInt32 value = 0;
        if ((status = GetInteger(operation.id, value)) == kParameterDone)
            operation.intValue = value;
        return status;
    }
    case Operation::kGetBool:
    {
        bool value = false;
        if ((status = GetBool(operation.id, value)) == kParameterDone)
            operation.boolValue = value;
        return status;
    }
    case Operation::kSetFloat: return SetFloat(operation.id, operation.floatValue);
    case Operation::kSetInteger: return SetInteger(operation.id, operation.intValue);
    case Operation::kSetBool: return SetBool(operation.id, operation.boolValue);
    case Operation::kSetTrigger: return SetTrigger(operation.id);
    case Operation::kResetTrigger: return ResetTrigger(operation.id);
    }
    // Reached just for a kind outside the cases above; the status is then still
    // kParameterNotFound.
    return status;
}

void AnimatorControllerPlayable::CollectControllerPlayables(std::vector<AnimatorControllerPlayable*>& playables)
{
    // This playable comes before the ones below it, so an outer controller precedes its nested
    // ones in the list.
    playables.push_back(this);
    AnimationPlayable::CollectControllerPlayables(playables);
}

void AnimatorControllerPlayable::AddObjectUsers(UserList& users)
{
    // Adds the users to the controller's dependents, the list that hears when the controller's
    // clips change.
    if (m_Controller != nullptr)
        m_Controller->GetDependents().AddUser(users);
    AnimationPlayable::AddObjectUsers(users);
}

namespace
{
// Prepares node's graph as its nodes' PrepareEvaluation would; true when it
// holds only mixers and clips, whose preparing only clears their marks of a
// changed graph (they keep the base class's PrepareEvaluation).
bool PrepareLayerGraph(director::AnimationPlayable& node, const director::AnimationEvaluationContext& context,
                       director::AnimationNodeOutput& output)
{
    using Kind = director::AnimationPlayable::Kind;
    const Kind kind = node.GetKind();
    if (kind != Kind::kMixerPlayable && kind != Kind::kLayerMixerPlayable && kind != Kind::kClipPlayable)
    {
        // Other kinds prepare themselves and their own inputs, so the recursion stops here.
        node.PrepareEvaluation(context, output);
        return false;
    }
    node.ClearGraphChanged();
    bool plain = true;
    // The recursive call stands to the left of && on purpose: with plain first, a single special
    // node would stop the inputs after it from being prepared.
    for (int i = 0; i < node.GetInputCount(); ++i)
        if (director::AnimationPlayable* source = node.GetAnimationInput(i))
            plain = PrepareLayerGraph(*source, context, output) && plain;
    return plain;
}
} // namespace

void AnimatorControllerPlayable::PrepareEvaluation(const director::AnimationEvaluationContext& context,
                                                   director::AnimationNodeOutput& output)
{
    director::AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    // GetLayerMixer gives null without a bound constant, so past this point m_ControllerConstant
    // may be read without another test.
    if (m_Controller == nullptr || layerMixer == nullptr)
    {
        AnimationPlayable::PrepareEvaluation(context, output);
        return;
    }
    // Read first: a connection made while preparing must bring the next walk.
    const uint64_t connections = director::GetGraphChangeCount();
    // The animator prepares every frame (a pose snapshot may capture): only
    // a changed graph can have brought or taken evaluation memory.
    if (HasGraphChanged())
        m_FrameMemoryStale = true;
    ClearGraphChanged();
    layerMixer->ClearGraphChanged();
    // A graph of mixers and clips needs no preparing until a connection changes, so one walk per
    // change count is enough. Graphs with other nodes store 0 below and are walked each time.
    if (m_PlainLayerGraphAt != connections)
    {
        bool plain = true;
        for (int i = 0; i < layerMixer->GetInputCount(); ++i)
            if (director::AnimationPlayable* layer = layerMixer->GetAnimationInput(i))
            {
                director::AnimationNodeOutput* kept = layerMixer->GetKeptOutput(i);
                // Each layer is prepared against the output the layer mixer keeps for it, and
                // against the shared output when there is none. As in PrepareLayerGraph, the call
                // comes before && so that it runs for each layer.
                plain = PrepareLayerGraph(*layer, context, kept != nullptr ? *kept : output) && plain;
            }
        m_PlainLayerGraphAt = plain ? connections : 0;
    }
    // The masks are written on each call, as a graph rebuild makes new layer infos. Layers without
    // a mixer input find no info and are passed over.
    for (UInt32 l = 0; l < m_ControllerConstant->m_LayerArray.size(); ++l)
        if (director::AnimationLayerInfo* info = layerMixer->GetLayerInfo(GetLayerMixerInput(int(l))))
            info->humanPoseMask = m_ControllerConstant->m_LayerArray[l]->m_BodyMask;
}

void AnimatorControllerPlayable::AllocateEvaluation(const director::AnimationEvaluationContext& context)
{
    // A new context may reallocate the nodes' outputs below (and refresh clip entries).
    m_FrameMemoryStale = true;
    m_EventFreeGraphAt = 0;
    AnimationPlayable::AllocateEvaluation(context);
}

void AnimatorControllerPlayable::ReleaseEvaluation()
{
    m_FrameMemoryStale = true;
    // Rebinding first destroys the nodes of an outdated graph, so the walk of the base class meets
    // nodes of the current constant alone.
    RebindIfChanged();
    AnimationPlayable::ReleaseEvaluation();
}

void AnimatorControllerPlayable::UpdateStateMachines(float deltaTime)
{
    // Marks the step for its whole length. SendStateMachineMessage opens it again while behaviours
    // run, which is why the references taken below hold just as long as IsValid says so.
    StepScope stepping(*this);
    if (m_Controller == nullptr || m_ControllerConstant == nullptr || m_ControllerMemory == nullptr)
        return;
    const ControllerConstant& constant = *m_ControllerConstant;
    ControllerMemory& memory = *m_ControllerMemory;
    ControllerWorkspace& workspace = *m_ControllerWorkspace;
    // Read before the machines run, so the comparison at the end shows whether they connected
    // motions.
    const uint64_t connections = director::GetGraphChangeCount();
    // The marks gather over all machines of this step, so they are cleared once here and not per
    // machine.
    std::fill(workspace.m_ConsumedTriggers, workspace.m_ConsumedTriggers + workspace.m_ConsumedTriggerCount, UInt8(0));
    workspace.m_FeetGoalsEnabled = false;
    const ControllerClipTable clips = m_Controller->GetClipTable();
    for (UInt32 s = 0; s < constant.m_StateMachineArray.size(); ++s)
    {
        // One weight array serves the machines in turn, so the values of the previous machine have
        // to be cleared.
        std::fill(workspace.m_MotionSetWeights, workspace.m_MotionSetWeights + workspace.m_MotionSetCount, 0.0f);
        SInt32 layerIndex = -1;
        for (UInt32 l = 0; l < constant.m_LayerArray.size(); ++l)
        {
            const LayerConstant& layer = *constant.m_LayerArray[l];
            if (layer.m_StateMachineIndex != s || layer.m_StateMachineMotionSetIndex >= workspace.m_MotionSetCount)
                continue;
            const UInt32 m = layer.m_StateMachineMotionSetIndex;
            if (m == 0)
                layerIndex = SInt32(l);
            // Motion set 0 belongs to the layer that owns the machine and weighs 1. Other sets are
            // synced layers, which count with their layer weight if they affect timing and
            // otherwise with 0. A synced layer at 0.5 gives weights 1, 0.5 or 1, 0.
            workspace.m_MotionSetWeights[m] = m == 0 ? 1.0f : (layer.m_SyncedLayerAffectsTiming ? memory.m_LayerWeights.Get()[l] : 0.0f);
        }
        StateMachineInput input;
        input.deltaTime = deltaTime;
        input.clipTable = clips;
        input.speed = m_ControllerInput->m_Speed;
        input.values = memory.m_Values.Get();
        input.motionSetWeights = workspace.m_MotionSetWeights;
        // Stands in when no layer uses motion set 0 of this machine, so the evaluation still gets
        // a valid, empty request. It must outlive the EvaluateStateMachine call below.
        GotoStateInfo none;
        input.gotoInfo = layerIndex >= 0 ? &m_ControllerInput->m_GotoStateInfo[layerIndex] : &none;
        input.evaluationMode = memory.m_FirstEval;
        // Null without behaviour instances, so the machine has no one to send messages to.
        input.behaviourTarget = HasBehaviourInstances() ? this : nullptr;
        input.layerIndex = layerIndex >= 0 ? layerIndex : 0;
        input.allocator = &NodeAllocator();
        StateMachineWorkspace& machineWorkspace = *workspace.m_StateMachineWorkspace[s];
        machineWorkspace.valuesConstant = constant.m_Values.Get();
        machineWorkspace.consumedTriggers = workspace.m_ConsumedTriggers;
        machineWorkspace.consumedTriggerCount = workspace.m_ConsumedTriggerCount;
        StateMachineOutput& output = *workspace.m_StateMachineOutput[s];
        EvaluateStateMachine(*constant.m_StateMachineArray[s], input, output, memory.StateMachine(s), machineWorkspace);
        // A behaviour's message may have rebound the controller, rebuilt
        // the graph or replaced the memory: what this step holds is gone.
        if (!IsValid())
            return;
        workspace.m_FeetGoalsEnabled |= output.ikOnFeet;
    }
    // Trigger values are reset once all machines have run, so a machine later in the loop still
    // finds the value that an earlier one consumed.
    ResetConsumedTriggers(*constant.m_Values, *memory.m_Values, workspace.m_ConsumedTriggers, workspace.m_ConsumedTriggerCount);
    director::AnimationLayerMixerPlayable* layerMixer = GetLayerMixer();
    for (UInt32 l = 0; l < constant.m_LayerArray.size() && l < m_GraphLayerCount; ++l)
    {
        const LayerConstant& layer = *constant.m_LayerArray[l];
        // The base layer plays at full weight whatever weight is stored for it. Other layers
        // multiply their weight by the automatic weight of their motion set, so 0.8 and 0.5 give
        // 0.4; a layer naming no known machine or set gets 0.
        float weight = 1.0f;
        if (l != 0)
        {
            const bool known = layer.m_StateMachineIndex < memory.m_StateMachineCount &&
                               layer.m_StateMachineMotionSetIndex < memory.StateMachine(layer.m_StateMachineIndex).m_MotionSetCount;
            weight = known ? memory.m_LayerWeights.Get()[l] * memory.StateMachine(layer.m_StateMachineIndex)
                                                                  .m_MotionSetAutoWeightArray.Get()[layer.m_StateMachineMotionSetIndex]
                           : 0.0f;
        }
        m_LayerInputWeights[l] = weight;
        // The flags come from the constant, so they are filled in the first complete step after a
        // graph build and then left alone.
        if (!m_LayerAdditiveKnown)
            m_LayerAdditive[l] = layer.m_LayerBlendingMode == 1;
        if (layerMixer != nullptr && GetLayerMixerInput(int(l)) >= 0)
            layerMixer->SetInputWeight(GetLayerMixerInput(int(l)), weight);
    }
    // The blending modes are the bound constant's: the graph's next rebuild asks again.
    m_LayerAdditiveKnown = m_GraphLayerCount >= constant.m_LayerArray.size();
    // The step connects the states it starts playing (another thread's
    // connections may also count: that only gathers once more).
    if (m_FrameMemoryStale || connections != director::GetGraphChangeCount())
        CollectFrameMemory();
}

bool AnimatorControllerPlayable::GetAnimatorClipInfo(int layer, bool current, std::vector<std::pair<int, float>>& clips) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const director::AnimationMixerPlayable* layerPlayable = GetLayerPlayable(layer);
    if (layerPlayable == nullptr)
        return false;
    // The index needs no test of its own: a layer has a playable just when its machine index lies
    // within the table, which GetLayerPlayable has checked.
    const StateMachineMemory& memory =
        m_ControllerMemory->StateMachine(m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex);
    // Until the next step swaps them, the next state's mixer holds what now plays.
    const int input = current ? (memory.m_SwapPending ? 1 : 0) : 1;
    const float w0 = layerPlayable->GetInputWeight(0);
    // The two motions share a weight of 1, so the second weight follows from the first. With w0 =
    // 0.75, a clip of weight 0.5 is reported with 0.375 in the current motion and 0.125 in the
    // next.
    const float motionWeight = input == 0 ? w0 : 1.0f - w0;
    const director::AnimationPlayable* motion = layerPlayable->GetAnimationInput(input);
    if (motion == nullptr)
        return false;
    for (int i = 0; i < motion->GetInputCount(); ++i)
    {
        const director::AnimationPlayable* leaf = motion->GetAnimationInput(int(i));
        const float weight = motion->GetInputWeight(int(i));
        // Reports the clips connected directly to the motion, and leaves out those blended in at
        // weight 0.
        if (leaf == nullptr || leaf->GetKind() != director::AnimationPlayable::kClipPlayable || weight == 0)
            continue;
        const auto* clip = static_cast<const AnimationClipPlayable*>(leaf);
        if (clip->PlaysAnimationClip())
            clips.emplace_back(clip->GetClip()->instanceID, weight * motionWeight);
    }
    return true;
}

// Compares against what the controller offers now. A controller that lost its constant gives null,
// which differs from the bound one, so the playable then drops its records.
void AnimatorControllerPlayable::RebindIfChanged()
{
    const ControllerConstant* current = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    // The version tells a rebuilt constant at the old address from the old one.
    if (current != m_ControllerConstant ||
        (m_Controller != nullptr && m_Controller->GetControllerConstantVersion() != m_ControllerConstantVersion))
        RebindController();
}

bool AnimatorControllerPlayable::PreparesOnItsOwn() const
{
    // Tells whether preparing this playable would neither call behaviours nor rebind. The
    // comparison below mirrors RebindIfChanged, and a change to one belongs in the other too.
    if (HasBehaviourInstances())
        return false;
    const ControllerConstant* current = m_Controller != nullptr ? m_Controller->GetControllerConstant() : nullptr;
    return current == m_ControllerConstant &&
           (m_Controller == nullptr || m_Controller->GetControllerConstantVersion() == m_ControllerConstantVersion);
}

void AnimatorControllerPlayable::CollectFrameMemory()
{
    // The list holds plain addresses. Code that frees or moves something listed here must set
    // m_FrameMemoryStale, so that the next step gathers the list again.
    m_FrameMemoryStale = false;
    director::MemoryLines& lines = m_FrameMemory;
    lines.Clear();
    // The fields a frame reads, up to the list's entries (which the fetch
    // reads in order itself); the unused entries and the bind-time state
    // after them are left out.
    lines.Add(this, size_t(reinterpret_cast<const char*>(m_FrameMemory.deltas) - reinterpret_cast<const char*>(this)));
    lines.Add(GetPortRecord(), sizeof(director::PortRecord));
    if (m_ControllerMemory != nullptr)
    {
        const ControllerMemory& memory = *m_ControllerMemory;
        lines.Add(&memory, sizeof(ControllerMemory));
        lines.Add(memory.m_StateMachineMemory.Get(), memory.m_StateMachineCount * sizeof(OffsetPtr<StateMachineMemory>));
        for (UInt32 s = 0; s < memory.m_StateMachineCount; ++s)
        {
            lines.Add(&memory.StateMachine(s), sizeof(StateMachineMemory));
            lines.Add(memory.StateMachine(s).m_MotionSetAutoWeightArray.Get(), memory.StateMachine(s).m_MotionSetCount * sizeof(float));
        }
        lines.Add(memory.m_LayerWeights.Get(), memory.m_LayerCount * sizeof(float));
        lines.Add(memory.m_Values.Get());
        lines.Add(memory.m_Values.IsNull() ? nullptr : memory.m_Values->m_BoolValues.begin(),
                  memory.m_Values.IsNull() ? 0 : memory.m_Values->m_BoolValues.size());
    }
    if (m_ControllerInput != nullptr)
    {
        lines.Add(m_ControllerInput, sizeof(ControllerInput));
        lines.Add(m_ControllerInput->m_GotoStateInfo, m_ControllerInput->m_LayerCount * sizeof(GotoStateInfo));
    }
    if (m_ControllerWorkspace != nullptr)
    {
        const ControllerWorkspace& workspace = *m_ControllerWorkspace;
        lines.Add(&workspace, sizeof(ControllerWorkspace));
        lines.Add(workspace.m_StateMachineOutput, workspace.m_StateMachineCount * sizeof(StateMachineOutput*));
        lines.Add(workspace.m_StateMachineWorkspace, workspace.m_StateMachineCount * sizeof(StateMachineWorkspace*));
        lines.Add(workspace.m_MotionSetWeights, workspace.m_MotionSetCount * sizeof(float));
        lines.Add(workspace.m_ConsumedTriggers, workspace.m_ConsumedTriggerCount);
        for (UInt32 s = 0; s < workspace.m_StateMachineCount; ++s)
        {
            lines.Add(workspace.m_StateMachineOutput[s], sizeof(StateMachineOutput));
            const StateMachineWorkspace* machine = workspace.m_StateMachineWorkspace[s];
            lines.Add(machine, sizeof(StateMachineWorkspace));
            // The entry just above is added even when null, but nothing below it can be read
            // without a machine workspace.
            if (machine == nullptr)
                continue;
            for (UInt32 m = 0; m < machine->motionSetCount; ++m)
            {
                lines.Add(machine->blendTreeInputs[m], sizeof(BlendTreeInput));
                lines.Add(machine->blendTreeOutputs[m], sizeof(BlendTreeOutput));
                if (machine->blendTreeOutputs[m] != nullptr)
                    lines.Add(machine->blendTreeOutputs[m]->m_Items, machine->blendTreeOutputs[m]->m_Count * sizeof(BlendTreeLeafOutput));
                lines.Add(machine->blendTreeWorkspaces[m], sizeof(BlendTreeWorkspace));
            }
            // Its first lines (the kept blend trees, then the transitions) are read every step.
            size_t tableBytes = 0;
            const void* table = GetTransitionTableBlock(*machine, tableBytes);
            lines.Add(table, std::min<size_t>(tableBytes, 256));
        }
    }
    lines.Add(m_LayerTables, m_LayerTablesBytes);
    // The graph below, breadth first, each node once, until the list is full.
    constexpr int kNodes = 48;
    // The array is both the queue and the record of visited nodes: at reads from the front while
    // count grows at the back. A node fed into two mixers is found by the search and not listed
    // twice.
    const director::AnimationPlayable* nodes[kNodes];
    int count = 0;
    for (int i = 0; i < GetInputCount() && count < kNodes; ++i)
        if (const director::AnimationPlayable* source = GetAnimationInput(i))
            nodes[count++] = source;
    for (int at = 0; at < count && !lines.IsFull(); ++at)
    {
        nodes[at]->CollectEvaluationMemory(lines);
        for (int i = 0; i < nodes[at]->GetInputCount() && count < kNodes; ++i)
            if (const director::AnimationPlayable* source = nodes[at]->GetAnimationInput(i);
                source != nullptr && source != this && std::find(nodes, nodes + count, source) == nodes + count)
                nodes[count++] = source;
    }
    lines.Compact();
}

int AnimatorControllerPlayable::ControllerInstanceID() const { return m_Controller != nullptr ? m_Controller->GetInstanceID() : 0; }

// Looks a parameter up by its hash. index is the position among the values of its type, while
// entry is its position among all parameters: for float, bool, float the last one has index 1 and
// entry 2. The outputs stay untouched on failure.
int AnimatorControllerPlayable::FindParameter(UInt32 id, UInt32& index, UInt32& type, SInt32* entry) const
{
    if (!IsInitialized())
        return kParameterNotInitialized;
    const ValueArrayConstant* values = m_ControllerConstant->m_Values.Get();
    const SInt32 at = FindValueIndex(values, id);
    if (at < 0)
        return kParameterNotFound;
    const ValueConstant& value = values->m_ValueArray[UInt32(at)];
    index = value.m_Index;
    type = value.m_Type;
    if (entry != nullptr)
        *entry = at;
    return kParameterDone;
}

bool AnimatorControllerPlayable::IsCurveDriven(SInt32 entry) const
{
    // The map is indexed by entry, not by typed index. It holds the float slot of the evaluated
    // values that feeds the parameter, or a negative number when no curve does.
    return m_AnimationSet != nullptr && entry >= 0 && UInt32(entry) < m_AnimationSet->m_ParameterCount &&
           m_AnimationSet->m_ParameterMap[entry] >= 0;
}

int AnimatorControllerPlayable::IsParameterControlledByCurve(UInt32 id) const
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0, type = 0;
    SInt32 entry = -1;
    const int status = FindParameter(id, index, type, &entry);
    // Gives a status and not a yes or no: kParameterControlledByCurve for a driven parameter,
    // kParameterDone for one that can be written, or the reason why the lookup failed.
    return status == kParameterDone && IsCurveDriven(entry) ? kParameterControlledByCurve : status;
}

namespace
{
std::atomic<bool> g_OneLayerEvaluationEnabled{true};
} // namespace

void AnimatorControllerPlayable::SetOneLayerEvaluationEnabled(bool enabled)
{
    g_OneLayerEvaluationEnabled.store(enabled, std::memory_order_relaxed);
}

bool AnimatorControllerPlayable::IsOneLayerEvaluationEnabled() { return g_OneLayerEvaluationEnabled.load(std::memory_order_relaxed); }

bool AnimatorControllerPlayable::EvaluateOneLayer(const director::AnimationEvaluationContext& context,
                                                  const director::AnimationEvaluationInput& input, director::AnimationNodeOutput& output)
{
    // Only the shape the controller builds: its layer mixer alone, of one
    // allocated layer, whose playable plays one motion at full weight (no
    // transition). Anything else takes the walk, which answers the rest.
    if (GetInputCount() != 1)
        return false;
    director::AnimationPlayable* node = GetAnimationInput(0);
    if (node == nullptr || node->GetKind() != kLayerMixerPlayable)
        return false;
    auto& layerMixer = static_cast<director::AnimationLayerMixerPlayable&>(*node);
    // The slots tell the allocated size: kept output 0 must exist and 1 must not, so the mixer was
    // allocated for exactly one layer. All these tests come before anything is evaluated, so a
    // false result leaves the output untouched.
    director::AnimationNodeOutput* kept = layerMixer.GetKeptOutput(0);
    const director::AnimationLayerInfo* info = layerMixer.GetLayerInfo(0);
    if (layerMixer.GetInputCount() != 1 || !layerMixer.IsAllocated() || kept == nullptr || layerMixer.GetKeptOutput(1) != nullptr ||
        info == nullptr)
        return false;
    director::AnimationPlayable* layer = layerMixer.GetAnimationInput(0);
    if (layer == nullptr || layer->GetKind() != kMixerPlayable)
        return false;
    // As the mixer counts its playing inputs.
    const director::PortRecord& ports = *layer->GetPortRecord();
    int playing = 0, first = -1;
    for (int i = 0; i < ports.inputCount; ++i)
    {
        const director::PlayableInput& port = ports.inputs[i];
        if (port.weight > 0 && port.source != nullptr && port.source != director::PlayerOutput() &&
            port.source->GetAnimationNode() != nullptr)
        {
            ++playing;
            if (first < 0)
                first = i;
        }
    }
    // Exactly one playing input means first is valid. A weight below 1 needs blending, which the
    // general walk does.
    if (playing != 1 || ports.inputs[first].weight != 1.0f)
        return false;
    director::AnimationPlayable* motion = ports.inputs[first].source->GetAnimationNode();
    // The layer mixer's single layer, as it evaluates one.
    director::AnimationEvaluationInput layerInput = input;
    layerInput.additive = info->additive;
    layerInput.keepValues = kept->values;
    layerInput.humanPoseMask =
        HumanPoseMask{info->humanPoseMask.word0 & input.humanPoseMask.word0, info->humanPoseMask.word1 & input.humanPoseMask.word1,
                      info->humanPoseMask.word2 & input.humanPoseMask.word2};
    motion->Evaluate(context, layerInput, output);
    if (info->valueMask != nullptr)
        ValueArrayMaskAnd(*output.mask, *info->valueMask);
    const bool human = context.isHuman && output.humanPose != nullptr;
    if (human)
        HumanPoseApplyMask(*output.humanPose, layerInput.humanPoseMask);
    if (human && output.humanPoseSecond != nullptr)
        HumanPoseApplyMask(*output.humanPoseSecond, layerInput.humanPoseMask);
    // Saved last, after the masks are applied, because the next evaluation reads these kept values
    // through keepValues.
    director::CopyAnimationNodeOutput(output, *kept, context.hasRootMotion, context.isHuman, layerInput.humanPoseMask);
    return true;
}

void AnimatorControllerPlayable::Evaluate(const director::AnimationEvaluationContext& context,
                                          const director::AnimationEvaluationInput& input, director::AnimationNodeOutput& output)
{
    if (!IsOneLayerEvaluationEnabled() || !EvaluateOneLayer(context, input, output))
        AnimationPlayable::Evaluate(context, input, output);
    // Neither is set under the lock: without them nothing is copied. A set
    // mapping no parameter to a curve (its map is fixed when it is made)
    // copies nothing either, and needs no lock for that.
    if (m_AnimationSet == nullptr || output.values == nullptr ||
        std::none_of(m_AnimationSet->m_ParameterMap, m_AnimationSet->m_ParameterMap + m_AnimationSet->m_ParameterCount,
                     [](SInt32 slot) { return slot >= 0; }))
        return;
    // The checks above ran without the lock, so the controller and the memory are tested again now
    // that no other thread can rebind them.
    ParameterLock::AutoLock lock(m_ParameterLock);
    if (m_Controller == nullptr || m_AnimationSet == nullptr || !IsInitialized() || output.values == nullptr)
        return;
    // A curve feeds a float slot of the evaluated values; only float
    // parameters take it.
    const ValueArrayConstant& parameters = *m_ControllerConstant->m_Values;
    ValueArray& values = *m_ControllerMemory->m_Values;
    // Takes the smaller count, so neither the map nor the parameter list is read past its end.
    const UInt32 count = std::min<UInt32>(m_AnimationSet->m_ParameterCount, UInt32(parameters.m_ValueArray.size()));
    for (UInt32 p = 0; p < count; ++p)
    {
        const SInt32 slot = m_AnimationSet->m_ParameterMap[p];
        const ValueConstant& parameter = parameters.m_ValueArray[p];
        if (slot < 0 || parameter.m_Type != kFloatType || UInt32(slot) >= output.values->m_FloatValues.size() ||
            parameter.m_Index >= values.m_FloatValues.size())
            continue;
        // With a map of -1, 4 the second parameter takes float slot 4 and the first keeps its
        // value. The result lands in the memory the next step reads, so curves can steer
        // transitions.
        values.m_FloatValues[parameter.m_Index] = output.values->m_FloatValues[UInt32(slot)];
    }
}

int AnimatorControllerPlayable::FindTypedParameter(UInt32 id, UInt32 type, UInt32 alsoType, UInt32& index) const
{
    UInt32 found = 0;
    const int status = FindParameter(id, index, found);
    if (status != kParameterDone)
        return status;
    // Accepts either of two types, which lets the bool calls work on triggers; calls for a single
    // type pass it twice. index is already set on a mismatch, so it may be used only when the
    // status is kParameterDone.
    return found == type || found == alsoType ? kParameterDone : kParameterMismatchType;
}

int AnimatorControllerPlayable::FindWritableParameter(UInt32 id, UInt32 type, UInt32 alsoType, UInt32& index) const
{
    // The curve test comes first, so a driven parameter is reported as such even when the type
    // would not match either.
    const int status = IsParameterControlledByCurve(id);
    return status != kParameterDone ? status : FindTypedParameter(id, type, alsoType, index);
}

int AnimatorControllerPlayable::SetFloat(UInt32 id, float value)
{
    // Held over both the lookup and the write, since a rebind in between would make the index
    // point into other memory.
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0;
    const int status = FindWritableParameter(id, kFloatType, kFloatType, index);
    if (status == kParameterDone)
        m_ControllerMemory->m_Values->m_FloatValues[index] = value;
    return status;
}

int AnimatorControllerPlayable::SetInteger(UInt32 id, SInt32 value)
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0;
    const int status = FindWritableParameter(id, kInt32Type, kInt32Type, index);
    if (status == kParameterDone)
        m_ControllerMemory->m_Values->m_IntValues[index] = value;
    return status;
}

int AnimatorControllerPlayable::SetBool(UInt32 id, bool value)
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0;
    // Triggers are stored among the bool values, so they can be set through this call as well.
    const int status = FindWritableParameter(id, kBoolType, kTriggerType, index);
    if (status == kParameterDone)
        m_ControllerMemory->m_Values->m_BoolValues[index] = value;
    return status;
}

int AnimatorControllerPlayable::GetFloat(UInt32 id, float& value) const
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0;
    const int status = FindTypedParameter(id, kFloatType, kFloatType, index);
    // A failed read sets the value to 0, and the integer and bool getters do likewise.
    // ForwardParameter reads into a local for that reason.
    value = status == kParameterDone ? m_ControllerMemory->m_Values->m_FloatValues[index] : 0.0f;
    return status;
}

int AnimatorControllerPlayable::GetInteger(UInt32 id, SInt32& value) const
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0;
    const int status = FindTypedParameter(id, kInt32Type, kInt32Type, index);
    value = status == kParameterDone ? m_ControllerMemory->m_Values->m_IntValues[index] : 0;
    return status;
}

int AnimatorControllerPlayable::GetBool(UInt32 id, bool& value) const
{
    ParameterLock::AutoLock lock(m_ParameterLock);
    UInt32 index = 0;
    const int status = FindTypedParameter(id, kBoolType, kTriggerType, index);
    value = status == kParameterDone && m_ControllerMemory->m_Values->m_BoolValues[index];
    return status;
}

// The id is shown as a signed number, so 4294967295 appears as "Hash -1".
VelkaStr AnimatorControllerPlayable::ParameterHashName(UInt32 id) { return Format("Hash %d", int(id)); }

void AnimatorControllerPlayable::ReportParameterStatus(int status, const char* name) const
{
    const int instanceID = ControllerInstanceID();
    // The status is tested bit by bit, so a value combining several reasons gives one warning for
    // each.
    if (status & kParameterMismatchType)
        WarningStringObject(Format("Parameter type '%s' does not match.", name).c_str(), instanceID);
    if (status & kParameterNotFound)
        WarningStringObject(Format("Parameter '%s' does not exist.", name).c_str(), instanceID);
    if (status & kParameterNotInitialized)
        WarningStringObject("Animator has not been initialized.", instanceID);
    if (status & kParameterControlledByCurve)
        WarningStringObject(Format("Parameter '%s' is controlled by a curve.", name).c_str(), instanceID);
}

std::vector<AnimatorControllerParameter> AnimatorControllerPlayable::GetParameters() const
{
    std::vector<AnimatorControllerParameter> parameters;
    if (!IsInitialized())
        return parameters;
    const ValueArrayConstant& values = *m_ControllerConstant->m_Values;
    // These are the controller's stored defaults, not the current values in the memory. A trigger
    // matches none of the cases below and keeps the default members of the struct.
    const ValueArray& defaults = *m_ControllerConstant->m_DefaultValues;
    for (const ValueConstant& value : values.m_ValueArray)
    {
        AnimatorControllerParameter p;
        p.name = m_Controller->StringFromID(value.m_ID);
        p.type = SInt32(value.m_Type);
        if (value.m_Type == kFloatType)
            p.defaultFloat = defaults.m_FloatValues[value.m_Index];
        else if (value.m_Type == kInt32Type)
            p.defaultInt = defaults.m_IntValues[value.m_Index];
        else if (value.m_Type == kBoolType)
            p.defaultBool = defaults.m_BoolValues[value.m_Index];
        parameters.push_back(std::move(p));
    }
    return parameters;
}

int AnimatorControllerPlayable::GetLayerCount() const { return IsInitialized() ? int(m_ControllerConstant->m_LayerArray.size()) : 0; }

bool AnimatorControllerPlayable::ValidateLayerIndex(int layer) const
{
    // A playable that isn't initialized fails without a warning; just an index out of range is
    // reported.
    if (!IsInitialized())
        return false;
    if (layer >= 0 && layer < GetLayerCount())
        return true;
    WarningStringObject(Format("Invalid Layer Index '%d'", layer).c_str(), ControllerInstanceID());
    return false;
}

VelkaStr AnimatorControllerPlayable::GetLayerName(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return VelkaStr();
    return m_Controller->StringFromID(m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_Binding);
}

int AnimatorControllerPlayable::GetLayerIndex(const char* name) const
{
    if (!IsInitialized())
        return -1;
    // Layer names are hashed from at most 127 characters.
    const UInt32 id = ComputeCRC32(name, std::min<size_t>(strlen(name), 127));
    for (UInt32 i = 0; i < m_ControllerConstant->m_LayerArray.size(); ++i)
        if (m_ControllerConstant->m_LayerArray[i]->m_Binding == id)
            return int(i);
    return -1;
}

float AnimatorControllerPlayable::GetLayerWeight(int layer) const
{
    // An invalid index is asked quietly while not initialized: the base layer weighs 1.
    if (!IsInitialized() || layer < 0 || layer >= GetLayerCount())
    {
        // Called for its warning alone; the result is the fallback below either way.
        if (IsInitialized())
            ValidateLayerIndex(layer);
        return layer == 0 ? 1.0f : 0.0f;
    }
    // This is the stored weight. For layer 0 it may differ from what is played, as the step weighs
    // the base layer with 1.
    return m_ControllerMemory->m_LayerWeights.Get()[layer];
}

void AnimatorControllerPlayable::SetLayerWeight(int layer, float weight)
{
    // The weight is stored as given, without clamping, and reaches the mixer with the next step.
    if (ValidateLayerIndex(layer))
        m_ControllerMemory->m_LayerWeights.Get()[layer] = weight;
}

bool AnimatorControllerPlayable::IsInTransition(int layer) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    // Synced layers share the machine of their source layer, so both give the same answer. A layer
    // without a machine counts as not in transition.
    const UInt32 machine = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    return machine < m_ControllerMemory->m_StateMachineCount && m_ControllerMemory->StateMachine(machine).m_InTransition;
}

bool AnimatorControllerPlayable::GetAnimatorStateInfo(int layer, int which, AnimatorStateInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const UInt32 machineIndex = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    if (machineIndex >= m_ControllerConstant->m_StateMachineArray.size())
        return false;
    const StateMachineConstant& machine = *m_ControllerConstant->m_StateMachineArray[machineIndex];
    const StateMachineMemory& memory = m_ControllerMemory->StateMachine(machineIndex);
    // Wider than the stored 32-bit indices, so -1 can mean "no such state" while a large unsigned
    // index stays positive and fails the upper bound below. Asking for the next state outside a
    // transition ends at -1 too.
    SInt64 index = -1;
    if (which == 0)
        index = memory.m_CurrentStateIndex;
    else if (which == 1 && memory.m_InTransition)
        index = memory.m_NextStateIndex;
    else if (which == 2)
        index = memory.m_ExitStateIndex;
    return index >= 0 && index < SInt64(machine.m_StateConstantArray.size()) && GetStateInfoOfIndex(layer, index, info);
}

bool AnimatorControllerPlayable::GetStateInfoOfIndex(int layer, SInt64 index, AnimatorStateInfo& info) const
{
    if (!IsInitialized() || layer < 0 || layer >= GetLayerCount())
        return false;
    const UInt32 machineIndex = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    if (machineIndex >= m_ControllerConstant->m_StateMachineArray.size())
        return false;
    const StateMachineConstant& machine = *m_ControllerConstant->m_StateMachineArray[machineIndex];
    const StateMachineMemory& memory = m_ControllerMemory->StateMachine(machineIndex);
    if (index < 0 || index >= SInt64(machine.m_StateConstantArray.size()))
        return false;
    const StateConstant& state = *machine.m_StateConstantArray[UInt32(index)];
    // The hashes are stored signed with the same bits, so code comparing them with an id has to
    // cast back, as GotoStateNormalized does.
    info.nameHash = SInt32(state.m_NameID);
    info.pathHash = SInt32(state.m_PathID);
    info.fullPathHash = SInt32(state.m_FullPathID);
    info.tagHash = SInt32(state.m_TagID);
    info.loop = state.m_Loop ? 1 : 0;
    info.speed = state.m_Speed;
    if (UInt32(index) == memory.m_CurrentStateIndex)
    {
        info.normalizedTime = memory.m_CurrentStatePreviousTime;
        info.length = memory.m_CurrentStateDuration;
        info.speedMultiplier = memory.m_CurrentStateSpeedModifier;
    }
    else if (UInt32(index) == memory.m_NextStateIndex)
    {
        info.normalizedTime = memory.m_NextStatePreviousTime;
        info.length = memory.m_NextStateDuration;
        info.speedMultiplier = memory.m_NextStateSpeedModifier;
    }
    else
    {
        // A state that is neither current nor next is reported as played to its end, with the
        // length and speed of the exit state.
        info.normalizedTime = 1.0f;
        info.length = memory.m_ExitStateDuration;
        info.speedMultiplier = memory.m_ExitStateSpeedModifier;
    }
    return true;
}

bool AnimatorControllerPlayable::GetAnimatorTransitionInfo(int layer, AnimatorTransitionInfo& info) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const UInt32 machineIndex = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    if (machineIndex >= m_ControllerConstant->m_StateMachineArray.size())
        return false;
    const StateMachineConstant& machine = *m_ControllerConstant->m_StateMachineArray[machineIndex];
    const StateMachineMemory& memory = m_ControllerMemory->StateMachine(machineIndex);
    if (!memory.m_InTransition)
        return false;
    if (const TransitionConstant* transition = GetActiveTransition(machine, memory))
    {
        info.fullPathHash = SInt32(transition->m_FullPathID);
        info.userNameHash = SInt32(transition->m_UserID);
        info.nameHash = SInt32(transition->m_ID);
        info.anyState = memory.m_TransitionSourceStateIndex == -1;
        info.transitionType = SInt32(memory.m_TransitionType);
    }
    else
    {
        // A transition can be running with no transition constant behind it. It is then reported
        // without hashes and as coming from any state, while its progress below is still filled
        // in.
        info.fullPathHash = info.userNameHash = info.nameHash = 0;
        info.anyState = true;
        info.transitionType = 0;
    }
    info.normalizedTime = memory.m_TransitionTime;
    return true;
}

bool AnimatorControllerPlayable::HasState(int layer, UInt32 stateID) const
{
    if (!ValidateLayerIndex(layer))
        return false;
    const UInt32 machineIndex = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    return machineIndex < m_ControllerConstant->m_StateMachineArray.size() &&
           FindStateIndex(*m_ControllerConstant->m_StateMachineArray[machineIndex], stateID) >= 0;
}

// Checks a request and settles its layer. With layer -1 it takes the first layer that owns a
// machine containing the state, so a state found in layer 2 sets layer to 2 for the caller. With a
// layer given, the state hash is not looked up here.
bool AnimatorControllerPlayable::ValidateGotoState(int& layer, UInt32 stateHash) const
{
    if (!IsInitialized())
        return false;
    const ControllerConstant& constant = *m_ControllerConstant;
    if (layer == -1)
    {
        // Hash 0 names no state to search for, so the request goes to layer 0.
        if (stateHash == 0)
            layer = 0;
        for (UInt32 i = 0; layer == -1 && i < constant.m_LayerArray.size(); ++i)
        {
            const LayerConstant& l = *constant.m_LayerArray[i];
            if (l.m_StateMachineMotionSetIndex == 0 && l.m_StateMachineIndex < constant.m_StateMachineArray.size() &&
                FindStateIndex(*constant.m_StateMachineArray[l.m_StateMachineIndex], stateHash) >= 0)
                layer = int(i);
        }
        if (layer == -1)
            WarningString("Animator.GotoState: State could not be found");
    }
    if (!ValidateLayerIndex(layer))
        return false;
    const LayerConstant& l = *constant.m_LayerArray[UInt32(layer)];
    // This index is refused quietly, while any other index out of range gives a warning.
    if (l.m_StateMachineIndex == 0xFFFFFFFFu)
        return false;
    if (l.m_StateMachineIndex >= constant.m_StateMachineArray.size())
    {
        WarningString("Animator.GotoState: Cannot find statemachine");
        return false;
    }
    // UpdateStateMachines reads the request of the layer using motion set 0, so one stored for a
    // synced layer would not be picked up.
    if (l.m_StateMachineMotionSetIndex != 0)
    {
        WarningString("Calling Animator.GotoState on Synchronize layer");
        return false;
    }
    return true;
}

void AnimatorControllerPlayable::GotoStateNormalized(int layer, UInt32 stateHash, float normalizedTime, float transitionDuration,
                                                     float transitionTime)
{
    if (!ValidateGotoState(layer, stateHash))
        return;
    // Negative infinity means that no start time was given. If the state is already the current
    // one, by full path, path or name hash, it plays on undisturbed; otherwise it starts at 0.
    if (std::isinf(normalizedTime) && normalizedTime < 0)
    {
        AnimatorStateInfo current;
        if (GetAnimatorStateInfo(layer, 0, current) &&
            (UInt32(current.fullPathHash) == stateHash || UInt32(current.pathHash) == stateHash || UInt32(current.nameHash) == stateHash))
            return;
        normalizedTime = 0;
    }
    const UInt32 machine = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    // The request is just recorded here; the next step carries it out. A second request for the
    // layer before that step overwrites the first.
    m_ControllerMemory->StateMachine(machine).m_ActiveGotoState = true;
    GotoStateInfo& request = m_ControllerInput->m_GotoStateInfo[layer];
    request.stateID = stateHash;
    request.normalizedTime = normalizedTime;
    request.transitionDuration = transitionDuration;
    request.transitionTime = transitionTime;
    // A fixed start time of an earlier request must not offset this one.
    request.timeOffset = 0;
    request.fixedDuration = false;
}

void AnimatorControllerPlayable::GotoStateFixed(int layer, UInt32 stateHash, float fixedTime, float transitionDuration,
                                                float transitionTime)
{
    if (!ValidateGotoState(layer, stateHash))
        return;
    const UInt32 machine = m_ControllerConstant->m_LayerArray[UInt32(layer)]->m_StateMachineIndex;
    m_ControllerMemory->StateMachine(machine).m_ActiveGotoState = true;
    GotoStateInfo& request = m_ControllerInput->m_GotoStateInfo[layer];
    request.stateID = stateHash;
    // Here the start time goes into timeOffset, so the normalized time is reset; a value left by
    // GotoStateNormalized would otherwise be mixed in.
    request.normalizedTime = 0;
    request.transitionDuration = transitionDuration;
    request.transitionTime = transitionTime;
    // Negative infinity, the mark for no given time, becomes 0 so that it can't enter the time
    // calculation.
    request.timeOffset = std::isinf(fixedTime) && fixedTime < 0 ? 0.0f : fixedTime;
    request.fixedDuration = true;
}
