#include "Runtime/Animator/director/Playable.h"

#include <algorithm>
#include <bit>
#include <unordered_set>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Core/Strings/StringUtility.h"

namespace director
{
namespace
{
constexpr uint64_t kTopologyHashFactor = 0x106689D45497FDB5ull;

int CapacityOf(int sizeClass) { return 4 << sizeClass; }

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
    for (AtomicStack& stack : m_Free)
        while (AtomicNode* node = stack.Pop())
            delete reinterpret_cast<PortRecord*>(node);
}

PortRecord* PortRecordPool::NewRecord(int sizeClass)
{
    PortRecord* record = new PortRecord();
    record->sizeClass = sizeClass;
    record->inputs.reserve(size_t(CapacityOf(sizeClass)));
    record->outputs.reserve(size_t(CapacityOf(sizeClass)));
    return record;
}

PortRecord* PortRecordPool::Acquire(int sizeClass)
{
    ++m_InUse[sizeClass];
    if (AtomicNode* node = m_Free[sizeClass].Pop())
    {
        PortRecord* record = reinterpret_cast<PortRecord*>(node);
        record->inputs.clear();
        record->outputs.clear();
        return record;
    }
    ++m_Allocated[sizeClass];
    m_RanDry = true;
    return NewRecord(sizeClass);
}

void PortRecordPool::Release(PortRecord* record)
{
    if (record == nullptr)
        return;
    // A top-class record that doubled in place goes back at its class's
    // size, so a record taken from the pool always starts at that size.
    const size_t capacity = size_t(CapacityOf(record->sizeClass));
    if (record->inputs.capacity() > capacity || record->outputs.capacity() > capacity)
    {
        decltype(record->inputs)().swap(record->inputs);
        decltype(record->outputs)().swap(record->outputs);
        record->inputs.reserve(capacity);
        record->outputs.reserve(capacity);
    }
    --m_InUse[record->sizeClass];
    m_Free[record->sizeClass].Push(&record->node);
}

void PortRecordPool::Refill()
{
    if (!m_RanDry.load())
        return;
    for (int c = 0; c < kPortSizeClassCount; ++c)
    {
        if (m_Allocated[c].load() == 0 || !m_Free[c].IsEmpty())
            continue;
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

Playable::Playable() : m_Ports(GetPortRecordPool().Acquire(0)) { m_Ports->outputs.push_back(nullptr); }

Playable::~Playable() { GetPortRecordPool().Release(m_Ports); }

void Playable::SetTime(double time)
{
    for (const PlayableInput& input : m_Ports->inputs)
        if (IsNode(input.source))
            input.source->SetTime(time);
}

void Playable::SetPlayState(int state)
{
    m_PlayState = state;
    for (const PlayableInput& input : m_Ports->inputs)
        if (IsNode(input.source))
            input.source->SetPlayState(state);
}

Playable* Playable::GetOutputTarget(int index) const
{
    return index >= 0 && index < GetOutputCount() ? m_Ports->outputs[size_t(index)] : nullptr;
}

void Playable::GrowPorts()
{
    if (m_Ports->sizeClass < kPortSizeClassCount - 1)
    {
        PortRecord* grown = GetPortRecordPool().Acquire(m_Ports->sizeClass + 1);
        grown->inputs = m_Ports->inputs;
        grown->outputs = m_Ports->outputs;
        GetPortRecordPool().Release(m_Ports);
        m_Ports = grown;
        return;
    }
    m_Ports->inputs.reserve(m_Ports->inputs.capacity() * 2);
    m_Ports->outputs.reserve(m_Ports->outputs.capacity() * 2);
}

bool Playable::SetInputConnection(Playable* source, int inputIndex)
{
    if (inputIndex == -1)
    {
        if (m_Ports->inputs.size() + 1 >= m_Ports->inputs.capacity())
            GrowPorts();
        m_Ports->inputs.push_back(PlayableInput{1.0f, source});
        return true;
    }
    if (inputIndex < 0 || inputIndex >= GetInputCount())
        return false;
    PlayableInput& input = m_Ports->inputs[size_t(inputIndex)];
    if (input.source == PlayerOutput())
        return false;
    input.source = source;
    return true;
}

bool Playable::SetOutputConnection(Playable* target, int outputIndex)
{
    if (outputIndex == -1)
        outputIndex = 0;
    if (outputIndex < 0 || outputIndex >= GetOutputCount())
    {
        ErrorString("attempting to explicitely set an output connection to a non-existing port");
        return false;
    }
    Playable*& current = m_Ports->outputs[size_t(outputIndex)];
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
    PlayableInput& input = playable->m_Ports->inputs[size_t(inputIndex)];
    Playable* source = input.source;
    // Only an output that really feeds this node is cut: after a failed
    // connect the source's first output may feed another graph.
    if (IsNode(source) && source->GetOutputCount() > 0 && source->m_Ports->outputs[0] == playable)
        source->m_Ports->outputs[0] = nullptr;
    input.source = nullptr;
}

void Playable::ClearInputs(Playable* playable)
{
    if (!IsNode(playable))
        return;
    for (int i = 0; i < playable->GetInputCount(); ++i)
        Disconnect(playable, i);
    GetPortRecordPool().Release(playable->m_Ports);
    playable->m_Ports = GetPortRecordPool().Acquire(0);
}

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

void VisitGraph(GraphVisitor& visitor, void* context, Playable* root, void* a, int b, void* c, float weight)
{
    if (!IsNode(root))
        return;
    visitor.topologyHash = 0;
    visitor.allThreadSafe = true;
    struct Pending
    {
        Playable* node;
        Playable* parent;
        float weight;
    };
    // An explicit stack: deep graphs must not overflow the thread's stack.
    std::vector<Pending> stack{Pending{root, nullptr, weight}};
    std::unordered_set<const Playable*> visited;
    while (!stack.empty())
    {
        const Pending item = stack.back();
        stack.pop_back();
        Playable& node = *item.node;
        if (!visited.insert(&node).second)
            continue;
        if (visitor.allThreadSafe && !node.IsThreadSafe())
            visitor.allThreadSafe = false;
        if (item.weight > 0 && visitor.visit != nullptr)
            visitor.visit(context, node, item.parent, a, b, c);
        const size_t firstChild = stack.size();
        for (int i = 0; i < node.GetInputCount(); ++i)
        {
            Playable* source = node.GetInput(i);
            const uint64_t address = IsNode(source) ? uint64_t(reinterpret_cast<uintptr_t>(source)) : 0;
            visitor.topologyHash ^= std::rotl(address * kTopologyHashFactor, i + 1);
            if (!IsNode(source) || !SourceFeeds(*source, &node))
                continue;
            const float inputWeight = node.GetInputWeight(i);
            if ((source->GetPlayState() == 1 && visitor.followPlayingInputs) || inputWeight > 0)
                stack.push_back(Pending{source, &node, float(inputWeight * item.weight)});
        }
        // Inputs are visited in order, as a recursive walk would.
        std::reverse(stack.begin() + std::ptrdiff_t(firstChild), stack.end());
    }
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

GraphVisitor ProcessGraph(FrameData& frame, Playable* root, void* player, int portIndex)
{
    GraphVisitor visitor;
    visitor.visit = &ProcessVisit;
    visitor.followPlayingInputs = false;
    VisitGraph(visitor, &frame, root, player, portIndex, nullptr, 1.0f);
    return visitor;
}
} // namespace director
