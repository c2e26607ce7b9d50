#pragma once
// The playable graph: nodes with weighted inputs and output ports kept in
// pooled port records, connection and disconnection, and the walks that the
// director's prepare and process passes run over a graph.
// Threading: graphs are edited on the main thread; a walk of a graph may run
// on a worker while nobody edits it. The port pool is lock-free.
// Errors: connection errors are logged and answered with false; a walk never
// visits a node twice and follows an input only when both sides of the port
// agree, so a graph left inconsistent by a failed connect stays walkable.
#include <atomic>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Threads/AtomicNode.h"
#include "Runtime/Core/Threads/AtomicStack.h"

namespace director
{
class Playable;
class AnimationPlayable;

// The clock value; the rate is always 0, so count stays 0.
struct DirectorTime
{
    double seconds = 0;
    int64_t count = 0;
    uint32_t rate = 0;
};

enum FrameDataFlags : uint32_t
{
    kFrameTopologyChanged = 1u << 0,
    // The phase did not walk the graph: its player prepares the root itself.
    kFramePreparedByPlayer = 1u << 1,
};

// The per-player frame record that every node of a graph receives.
struct FrameData
{
    uint32_t updateId = 0;
    DirectorTime time;
    DirectorTime previousTime;
    float timeScale = 1;
    int32_t threadSafe = 0;
    uint32_t flags = 0;
    void* userData = nullptr;
};

// An output target that feeds a player rather than a node.
extern char g_PlayerOutputMarker;
inline Playable* PlayerOutput() { return reinterpret_cast<Playable*>(&g_PlayerOutputMarker); }

struct PlayableInput
{
    float weight;
    Playable* source;
};

constexpr int kPortSizeClassCount = 5;

// A node's ports. The inputs and outputs of a record's size class live in
// the record itself, right after it, so a walk reads a node's inputs with
// no further indirection; past the top class they double into a heap block.
struct PortRecord
{
    AtomicNode node; // first: the pool's stacks hold records by it
    PlayableInput* inputs = nullptr;
    Playable** outputs = nullptr;
    int32_t inputCount = 0;
    int32_t inputCapacity = 0;
    int32_t outputCount = 0;
    int32_t outputCapacity = 0;
    int32_t sizeClass = 0;

    PlayableInput* InlineInputs() { return reinterpret_cast<PlayableInput*>(this + 1); }
    Playable** InlineOutputs() { return reinterpret_cast<Playable**>(InlineInputs() + (4 << sizeClass)); }
};

// Per size class a free stack and counters; records are acquired and
// released from jobs too.
class PortRecordPool
{
public:
    PortRecordPool();
    ~PortRecordPool();
    PortRecordPool(const PortRecordPool&) = delete;
    PortRecordPool& operator=(const PortRecordPool&) = delete;

    PortRecord* Acquire(int sizeClass);
    void Release(PortRecord* record);
    // Restocks every class that ran dry (the update-time advance's first
    // step).
    void Refill();

    int GetAllocatedCount(int sizeClass) const { return m_Allocated[sizeClass].load(); }
    int GetInUseCount(int sizeClass) const { return m_InUse[sizeClass].load(); }
    bool RanDry() const { return m_RanDry.load(); }

private:
    static PortRecord* NewRecord(int sizeClass);
    static void DeleteRecord(PortRecord* record);

    AtomicStack m_Free[kPortSizeClassCount];
    std::atomic<int> m_Allocated[kPortSizeClassCount];
    std::atomic<int> m_InUse[kPortSizeClassCount];
    std::atomic<bool> m_RanDry{false};
    float m_GrowthFactor = 1.0f;
};

// The process-wide pool (created on first use).
PortRecordPool& GetPortRecordPool();

class Playable
{
public:
    Playable();
    virtual ~Playable();
    Playable(const Playable&) = delete;
    Playable& operator=(const Playable&) = delete;

    // True only for nodes whose class overrides none of the script callbacks.
    virtual bool IsThreadSafe() const { return m_CallbacksIndex == -1; }
    virtual void PrepareFrame(FrameData& /*frame*/, Playable* /*parent*/) {}
    virtual void SetTime(double time);
    virtual double GetTime() const { return 0; }
    virtual void SetPlayState(int state);
    virtual int GetPlayState() const { return m_PlayState; }
    virtual void ProcessFrame(int /*portIndex*/, const FrameData& /*frame*/, void* /*player*/, void* /*reserved*/) {}
    // Lets go of the node's managed side; nodes made by the engine have none.
    virtual void ReleaseScriptHandle() {}
    // A node made by a script: its managed object forgets it (the release
    // queue frees it later); engine nodes have no managed object.
    virtual void DetachFromScript() {}
    // The managed object of a node made by a script, else null.
    virtual void* GetScriptObject() const { return nullptr; }
    virtual bool SetInputConnection(Playable* source, int inputIndex);
    virtual bool SetOutputConnection(Playable* target, int outputIndex);
    // The node as an animation node, or null (cheaper than a cast on every
    // input of every evaluation).
    virtual AnimationPlayable* AsAnimationPlayable() { return m_AnimationNode; }
    // The same without a virtual call, for the walks of every evaluation.
    AnimationPlayable* GetAnimationNode() const { return m_AnimationNode; }

    int GetInputCount() const { return m_Ports->inputCount; }
    int GetOutputCount() const { return m_Ports->outputCount; }
    // Null for a bad index. Inline: graph walks call these per input per frame.
    Playable* GetInput(int index) const { return index >= 0 && index < GetInputCount() ? m_Ports->inputs[index].source : nullptr; }
    // Null for a bad index; PlayerOutput() for a port that feeds a player.
    Playable* GetOutputTarget(int index) const;
    // -1 past the end.
    float GetInputWeight(int index) const { return index >= 0 && index < GetInputCount() ? m_Ports->inputs[index].weight : -1.0f; }
    // Ignores a bad index and a negative weight.
    void SetInputWeight(int index, float weight)
    {
        if (index >= 0 && index < GetInputCount() && weight >= 0)
            m_Ports->inputs[index].weight = weight;
    }
    int GetPortCapacity() const { return m_Ports->inputCapacity; }
    int GetPortSizeClass() const { return m_Ports->sizeClass; }
    // The port record and the inputs it holds (for prefetching).
    const PortRecord* GetPortRecord() const { return m_Ports; }

    int16_t GetCallbacksIndex() const { return m_CallbacksIndex; }
    void SetCallbacksIndex(int16_t index) { m_CallbacksIndex = index; }

    static bool Connect(Playable* source, Playable* target, int sourceOutputPort, int targetInputPort);
    static void Disconnect(Playable* playable, int inputIndex);
    static void ClearInputs(Playable* playable);

protected:
    // Set by the animation node base to itself.
    AnimationPlayable* m_AnimationNode = nullptr;

private:
    void GrowPorts();

    PortRecord* m_Ports;
    int32_t m_PlayState = 1;
    int16_t m_CallbacksIndex = -1;
};

// A walk from a root: the visit function runs for every reached node whose
// accumulated weight is above 0; the walk yields the topology hash and
// whether every reached node is thread-safe.
struct GraphVisitor
{
    using VisitFunc = void (*)(void* context, Playable& node, Playable* parent, void* a, int b, void* c);
    VisitFunc visit = nullptr;
    bool allThreadSafe = true;
    uint64_t topologyHash = 0;
    bool followPlayingInputs = false;
};

void VisitGraph(GraphVisitor& visitor, void* context, Playable* root, void* a, int b, void* c, float weight);

// The two passes: PrepareFrame (following playing inputs) and ProcessFrame.
GraphVisitor PrepareGraph(FrameData& frame, Playable* root);
GraphVisitor ProcessGraph(FrameData& frame, Playable* root, void* player, int portIndex);

// True when target can be reached walking the inputs from source (or is source).
bool GraphReaches(const Playable* source, const Playable* target);
} // namespace director
