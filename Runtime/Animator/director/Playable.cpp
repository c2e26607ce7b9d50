/*
 * Stores a playable graph as two-sided port links and walks it for the prepare and process passes.
 * Each node holds one pooled port record; a link is complete when the target's input names the
 * source and one of the source's outputs names the target, and Connect writes both sides in that
 * order. VisitGraph checks both sides before it descends, and PrepareGraph and ProcessGraph are
 * thin wrappers that give it a callback and a rule for following inputs. Records move between
 * nodes through the process-wide pool, so a pointer into a node's ports is stale once the node
 * grows or clears them.
 */
#include "Runtime/Animator/director/Playable.h"

#include <algorithm>
#include <bit>
#include <new>
#include <unordered_set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace director
{
namespace
{
constexpr uint64_t kTopologyHashFactor = 0x106689D45497FDB5ull;

// Classes 0 to 4 hold 4, 8, 16, 32 and 64 ports a side. PortRecord::InlineOutputs computes the
// same shift, so the two must change together.
int CapacityOf(int sizeClass) { return 4 << sizeClass; }

// The player marker is an address with no Playable behind it, so it has to be screened out along
// with null before a dereference.
bool IsNode(const Playable* p) { return p != nullptr && p != PlayerOutput(); }

// An input is followed only when its source names this node among its outputs.
bool SourceFeeds(const Playable& source, const Playable* node)
{
    for (int i = 0; i < source.GetOutputCount(); ++i)
        if (source.GetOutputTarget(i) == node)
            return true;
    return false;
}
} // namespace

// Any address that no node can have.
alignas(16) char g_PlayerOutputMarker;

PortRecordPool::PortRecordPool()
{
    for (int i = 0; i < kPortSizeClassCount; ++i)
    {
        m_Allocated[i] = 0;
        m_InUse[i] = 0;
    }
}

PortRecordPool::~PortRecordPool()
{
    // The cast back from AtomicNode works because node is the first member of PortRecord.
    for (AtomicStack& stack : m_Free)
        while (AtomicNode* node = stack.Pop())
            DeleteRecord(reinterpret_cast<PortRecord*>(node));
}

namespace
{
size_t RecordBytes(int sizeClass)
{
    // One block holds the header, then capacity inputs, then capacity output pointers; class 0 has
    // room for 4 of each.
    const size_t capacity = size_t(CapacityOf(sizeClass));
    return sizeof(PortRecord) + capacity * (sizeof(PlayableInput) + sizeof(Playable*));
}

// sizeClass must be set first: both the place of the outputs and the capacities are derived from
// it.
void UseInlinePorts(PortRecord& record)
{
    record.inputs = record.InlineInputs();
    record.outputs = record.InlineOutputs();
    record.inputCapacity = record.outputCapacity = CapacityOf(record.sizeClass);
}

// Inputs and outputs move to the heap together, so testing the inputs answers for both.
bool HasHeapPorts(PortRecord& record) { return record.inputs != record.InlineInputs(); }
} // namespace

PortRecord* PortRecordPool::NewRecord(int sizeClass)
{
    // The arrays follow the header with no padding, so each part's size must keep the next part
    // aligned.
    static_assert(sizeof(PortRecord) % alignof(PlayableInput) == 0 && sizeof(PlayableInput) % alignof(Playable*) == 0);
    PortRecord* record = new (::operator new(RecordBytes(sizeClass), std::align_val_t(alignof(PortRecord)))) PortRecord();
    record->sizeClass = sizeClass;
    UseInlinePorts(*record);
    return record;
}

void PortRecordPool::DeleteRecord(PortRecord* record)
{
    if (HasHeapPorts(*record))
    {
        delete[] record->inputs;
        delete[] record->outputs;
    }
    // The record was built by placement new in aligned storage, so it takes an explicit destructor
    // call and the operator delete with the same alignment.
    record->~PortRecord();
    ::operator delete(record, std::align_val_t(alignof(PortRecord)));
}

PortRecord* PortRecordPool::Acquire(int sizeClass)
{
    ++m_InUse[sizeClass];
    if (AtomicNode* node = m_Free[sizeClass].Pop())
    {
        PortRecord* record = reinterpret_cast<PortRecord*>(node);
        // Resetting the counts is enough: Release has already put the array pointers and
        // capacities back to the inline ports. Old port values stay in the arrays beyond the
        // counts.
        record->inputCount = record->outputCount = 0;
        return record;
    }
    ++m_Allocated[sizeClass];
    // Tells the next Refill that some class had to allocate; the caller still gets its record at
    // once.
    m_RanDry = true;
    return NewRecord(sizeClass);
}

void PortRecordPool::Release(PortRecord* record)
{
    if (record == nullptr)
        return;
    // A top-class record that doubled in place goes back at its class's
    // size, so a record taken from the pool always starts at that size.
    if (HasHeapPorts(*record))
    {
        delete[] record->inputs;
        delete[] record->outputs;
        UseInlinePorts(*record);
    }
    // The counter is updated before the push, because after it another thread may already have
    // popped the record.
    --m_InUse[record->sizeClass];
    m_Free[record->sizeClass].Push(&record->node);
}

void PortRecordPool::Refill()
{
    if (!m_RanDry.load())
        return;
    for (int c = 0; c < kPortSizeClassCount; ++c)
    {
        // Passes over a class that has never been used or still has a free record.
        if (m_Allocated[c].load() == 0 || !m_Free[c].IsEmpty())
            continue;
        // With a growth factor of 1 the class doubles: 6 allocated and none free gives 6 new
        // records and 12 allocated. The count is taken before the loop because the loop itself
        // raises m_Allocated.
        const int count = int(float(m_Allocated[c].load()) * m_GrowthFactor);
        for (int i = 0; i < count; ++i)
        {
            ++m_Allocated[c];
            m_Free[c].Push(&NewRecord(c)->node);
        }
    }
    m_RanDry = false;
}

PortRecordPool& GetPortRecordPool()
{
    static PortRecordPool pool;
    return pool;
}

// A new node starts with no inputs and one unconnected output, so output port 0 exists for the
// first connection.
Playable::Playable() : m_Ports(GetPortRecordPool().Acquire(0)) { m_Ports->outputs[m_Ports->outputCount++] = nullptr; }

Playable::~Playable() { GetPortRecordPool().Release(m_Ports); }

// The base class stores no time and just passes it on to its inputs. There is no visited set here
// or in SetPlayState: a node reached by two paths is set twice, and the recursion ends only if the
// graph has no cycle.
void Playable::SetTime(double time)
{
    for (int i = 0; i < m_Ports->inputCount; ++i)
        if (IsNode(m_Ports->inputs[i].source))
            m_Ports->inputs[i].source->SetTime(time);
}

void Playable::SetPlayState(int state)
{
    m_PlayState = state;
    for (int i = 0; i < m_Ports->inputCount; ++i)
        if (IsNode(m_Ports->inputs[i].source))
            m_Ports->inputs[i].source->SetPlayState(state);
}

Playable* Playable::GetOutputTarget(int index) const { return index >= 0 && index < GetOutputCount() ? m_Ports->outputs[index] : nullptr; }

// Grows both sides at once, even when only the inputs are full. Below the top class the node swaps
// its record for one of the next class; a top-class record keeps its header and doubles its
// arrays, 64 to 128 the first time.
void Playable::GrowPorts()
{
    if (m_Ports->sizeClass < kPortSizeClassCount - 1)
    {
        PortRecord* grown = GetPortRecordPool().Acquire(m_Ports->sizeClass + 1);
        std::copy_n(m_Ports->inputs, m_Ports->inputCount, grown->inputs);
        std::copy_n(m_Ports->outputs, m_Ports->outputCount, grown->outputs);
        grown->inputCount = m_Ports->inputCount;
        grown->outputCount = m_Ports->outputCount;
        // Released after the copy, since another thread may take the old record as soon as it is
        // back in the pool.
        GetPortRecordPool().Release(m_Ports);
        m_Ports = grown;
        return;
    }
    PortRecord& ports = *m_Ports;
    auto* inputs = new PlayableInput[size_t(ports.inputCapacity) * 2];
    auto* outputs = new Playable*[size_t(ports.outputCapacity) * 2];
    std::copy_n(ports.inputs, ports.inputCount, inputs);
    std::copy_n(ports.outputs, ports.outputCount, outputs);
    // On the first doubling the old arrays are part of the record itself and must not be deleted.
    if (HasHeapPorts(ports))
    {
        delete[] ports.inputs;
        delete[] ports.outputs;
    }
    ports.inputs = inputs;
    ports.outputs = outputs;
    ports.inputCapacity *= 2;
    ports.outputCapacity *= 2;
}

// Writes the input side alone; Connect pairs it with the source's output. Index -1 appends an
// input with weight 1, while an existing index gets a new source and keeps its weight.
bool Playable::SetInputConnection(Playable* source, int inputIndex)
{
    if (inputIndex == -1)
    {
        // Grows one slot early: with capacity 4, the fourth input already moves the node to
        // capacity 8.
        if (m_Ports->inputCount + 1 >= m_Ports->inputCapacity)
            GrowPorts();
        m_Ports->inputs[m_Ports->inputCount++] = PlayableInput{1.0f, source};
        return true;
    }
    if (inputIndex < 0 || inputIndex >= GetInputCount())
        return false;
    PlayableInput& input = m_Ports->inputs[inputIndex];
    if (input.source == PlayerOutput())
        return false;
    input.source = source;
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int outputIndex)
{
    // Here -1 means the first port, unlike on the input side, where it appends.
    if (outputIndex == -1)
        outputIndex = 0;
    if (outputIndex < 0 || outputIndex >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    Playable*& current = m_Ports->outputs[outputIndex];
    // A port that is free or feeds a player may be retargeted; one that feeds a node has to be
    // disconnected first.
    if (current == nullptr || current == PlayerOutput())
    {
        current = target;
        return true;
    }
    ErrorString(
        Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first", outputIndex)
            .c_str());
    return false;
}

bool Playable::Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort)
{
    // A source that already reaches the target would close a cycle.
    if (IsNode(source) && IsNode(target) && GraphReaches(source, target))
    {
        ErrorString(Format("Cannot connect output %d, it is already connected, the tree topology will be invalid. Disconnect it first",
                           sourceOutputPort < 0 ? 0 : sourceOutputPort)
                        .c_str());
        return false;
    }
    // When one end is null or the player marker, just the other end is written; that is how an
    // output is pointed at a player.
    if (IsNode(target) && !target->SetInputConnection(source, targetInputPort))
        return false;
    // The input side made above stays when this fails.
    if (IsNode(source) && !source->SetOutputConnection(target, sourceOutputPort))
        return false;
    return true;
}

void Playable::Disconnect(Playable* playable, int inputIndex)
{
    if (!IsNode(playable))
        return;
    if (inputIndex < 0 || inputIndex >= playable->GetInputCount())
    {
        ErrorString(Format("Attempt to disconnect invalid input (%d)", inputIndex).c_str());
        return;
    }
    PlayableInput& input = playable->m_Ports->inputs[inputIndex];
    Playable* source = input.source;
    // Only an output that really feeds this node is cut: after a failed
    // connect the source's first output may feed another graph.
    if (IsNode(source) && source->GetOutputCount() > 0 && source->m_Ports->outputs[0] == playable)
        source->m_Ports->outputs[0] = nullptr;
    // The slot stays, with its weight, so the other inputs keep their indices.
    input.source = nullptr;
}

void Playable::ClearInputs(Playable* playable)
{
    if (!IsNode(playable))
        return;
    // Disconnect leaves the input count alone, so this loop meets every slot. It must run before
    // the release, while the record still belongs to this node.
    for (int i = 0; i < playable->GetInputCount(); ++i)
        Disconnect(playable, i);
    GetPortRecordPool().Release(playable->m_Ports);
    playable->m_Ports = GetPortRecordPool().Acquire(0);
}

// Follows every input whatever its weight, play state or output side, so it can reach nodes that
// VisitGraph would skip. Connect needs this wider view: a link that is idle now could close a
// cycle later.
bool GraphReaches(const Playable* source, const Playable* target)
{
    if (!IsNode(source) || !IsNode(target))
        return false;
    std::vector<const Playable*> stack{source};
    std::unordered_set<const Playable*> seen{source};
    while (!stack.empty())
    {
        const Playable* node = stack.back();
        stack.pop_back();
        if (node == target)
            return true;
        for (int i = 0; i < node->GetInputCount(); ++i)
        {
            const Playable* input = node->GetInput(i);
            if (IsNode(input) && seen.insert(input).second)
                stack.push_back(input);
        }
    }
    return false;
}

namespace
{
struct PendingVisit
{
    Playable* node;
    Playable* parent;
    float weight;
};

// What a walk keeps between its steps, reused by the walks of a thread so
// that a frame's walks allocate nothing. A walk started from inside another
// one's callback gets its own.
struct WalkScratch
{
    std::vector<PendingVisit> stack;
    // Searched in order while small; past that the set holds them all.
    std::vector<const Playable*> visited;
    std::unordered_set<const Playable*> visitedSet;
    bool inUse = false;

    void Reset()
    {
        stack.clear();
        visited.clear();
        // clear() of an empty set still wipes every bucket.
        if (!visitedSet.empty())
            visitedSet.clear();
    }
    // False when node was already visited.
    bool Visit(const Playable* node)
    {
        constexpr size_t kLinearVisits = 32;
        // A non-empty set marks the switch: the 33rd distinct node copies all 33 into it, and
        // later nodes go to the set alone.
        if (visitedSet.empty())
        {
            if (std::find(visited.begin(), visited.end(), node) != visited.end())
                return false;
            visited.push_back(node);
            if (visited.size() > kLinearVisits)
                visitedSet.insert(visited.begin(), visited.end());
            return true;
        }
        return visitedSet.insert(node).second;
    }
};

thread_local WalkScratch t_WalkScratch;
} // namespace

// Visits depth first, each node before its inputs. The first path to reach a node decides its
// parent and weight. Waiting nodes are held as raw pointers, so a callback must not destroy a node
// of the graph.
void VisitGraph(GraphVisitor& visitor, void* context, Playable* root, void* a, int b, void* c, float weight)
{
    if (!IsNode(root))
        return;
    visitor.topologyHash = 0;
    visitor.allThreadSafe = true;
    WalkScratch nested;
    // The flag is set before any callback runs, so a walk started inside one finds it set and uses
    // its own scratch instead of wiping the outer walk's stack.
    WalkScratch& scratch = t_WalkScratch.inUse ? nested : t_WalkScratch;
    scratch.inUse = true;
    scratch.Reset();
    // An explicit stack: deep graphs must not overflow the thread's stack.
    std::vector<PendingVisit>& stack = scratch.stack;
    stack.push_back(PendingVisit{root, nullptr, weight});
    while (!stack.empty())
    {
        const PendingVisit item = stack.back();
        stack.pop_back();
        Playable& node = *item.node;
        if (!scratch.Visit(&node))
            continue;
        // Tested ahead of the weight, so a node reached at weight 0 still counts.
        if (visitor.allThreadSafe && !node.IsThreadSafe())
            visitor.allThreadSafe = false;
        // Weights multiply down the path: 0.5 on an input and 0.4 below it give 0.2. The callback
        // runs before this node's inputs are read, so weights it changes here take effect in the
        // same walk.
        if (item.weight > 0 && visitor.visit != nullptr)
            visitor.visit(context, node, item.parent, a, b, c);
        // Marks where this node's inputs begin, so that they alone are reversed. Inputs A, B, C
        // end up as C, B, A and A is popped first. An index is kept because push_back may move the
        // storage.
        const size_t firstChild = stack.size();
        for (int i = 0; i < node.GetInputCount(); ++i)
        {
            Playable* source = node.GetInput(i);
            const uint64_t address = IsNode(source) ? uint64_t(reinterpret_cast<uintptr_t>(source)) : 0;
            // The rotation depends on the slot, so moving a source to another input alters its
            // share; an empty slot adds nothing. Sources enter the hash even when the tests below
            // do not follow them.
            visitor.topologyHash ^= std::rotl(address * kTopologyHashFactor, i + 1);
            if (!IsNode(source) || !SourceFeeds(*source, &node))
                continue;
            const float inputWeight = node.GetInputWeight(i);
            // A playing input of weight 0 is still walked when followPlayingInputs is set: it gets
            // no callback but counts for the hash and thread safety. An input with a positive
            // weight is followed whatever its play state.
            if ((source->GetPlayState() == 1 && visitor.followPlayingInputs) || inputWeight > 0)
                stack.push_back(PendingVisit{source, &node, float(inputWeight * item.weight)});
        }
        // Inputs are visited in order, as a recursive walk would.
        std::reverse(stack.begin() + std::ptrdiff_t(firstChild), stack.end());
    }
    // A nested walk must leave the flag set, because the outer walk is still using the thread's
    // scratch.
    if (&scratch == &t_WalkScratch)
        t_WalkScratch.inUse = false;
}

namespace
{
void PrepareVisit(void* context, Playable& node, Playable* parent, void*, int, void*)
{
    node.PrepareFrame(*static_cast<FrameData*>(context), parent);
}

void ProcessVisit(void* context, Playable& node, Playable*, void* a, int b, void* c)
{
    node.ProcessFrame(b, *static_cast<const FrameData*>(context), a, c);
}
} // namespace

GraphVisitor PrepareGraph(FrameData& frame, Playable* root)
{
    GraphVisitor visitor;
    visitor.visit = &PrepareVisit;
    visitor.followPlayingInputs = true;
    VisitGraph(visitor, &frame, root, nullptr, 0, nullptr, 1.0f);
    return visitor;
}

// Inputs of weight 0 are not followed, so this walk may reach fewer nodes than PrepareGraph and
// yield a different hash for the same graph.
GraphVisitor ProcessGraph(FrameData& frame, Playable* root, void* player, int portIndex)
{
    GraphVisitor visitor;
    visitor.visit = &ProcessVisit;
    visitor.followPlayingInputs = false;
    VisitGraph(visitor, &frame, root, player, portIndex, nullptr, 1.0f);
    return visitor;
}
} // namespace director
