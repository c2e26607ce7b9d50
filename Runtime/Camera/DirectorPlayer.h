#pragma once
// DirectorPlayer (class 320, abstract): the component through which a game
// object plays one graph of playables. It creates the graph in Play and
// releases it in Stop, in the next Play or in its clean-up; the director
// manager frees released graphs. The playables are the director's graph
// nodes; the graph record and the manager are reached through the narrow
// shape below and the camera table's director group (none installed: Play
// makes no graph and the clean-up has no manager to tell).
// Threading: main thread only.
// Errors: none of its own; without a graph Stop, SetTime and the update
// phase do nothing and GetTime answers 0.
#include <vector>

#include "Runtime/Animator/director/Playable.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Scene/Behaviour.h"

struct ScriptingObject;
class DirectorPlayer;
namespace director
{
struct PlayerBindingEntry;
}
// Takes every binding of its phase at once (the animators evaluate a phase's
// players together, in jobs).
using DirectorBatchCallback = void (*)(const std::vector<director::PlayerBindingEntry>& entries);

// The per-frame data every playable of a graph receives.
using DirectorFrameData = director::FrameData;

// The director's record of one playing graph, as the component uses it.
class PlayerGraph
{
public:
    virtual ~PlayerGraph() {}
    virtual void SetTime(double time) = 0;
    virtual double GetTime() const = 0;
    virtual void SetTimeUpdateMode(int mode) = 0;
    // Ignored once the graph has started.
    virtual void SetPhase(int phase) = 0;
    // A null playable is reported by the graph and binds nothing.
    virtual void Bind(Playable* playable, Velka::Component* owner, int outputIndex, ScriptingObject* customData) = 0;
    virtual void Start() = 0;
    // The director manager frees the graph later.
    virtual void Release() = 0;
    // The component the graph plays for, or null.
    virtual DirectorPlayer* GetOwnerPlayer() const { return nullptr; }
};

class DirectorPlayer : public Behaviour
{
    REGISTER_DERIVED_CLASS(DirectorPlayer, Behaviour)
public:
    struct ProcessingCallback
    {
        DirectorProcessCallback callback;
        int phase;
    };

    DirectorPlayer(MemLabelId label, ObjectCreationMode mode);

    void MainThreadCleanup() override;
    void AddToManager() override {}
    void RemoveFromManager() override {}

    // Added after Behaviour's virtuals, in this order.
    virtual void GetProcessingCallbacks(std::vector<ProcessingCallback>& out);
    virtual void OnGraphChanged(DirectorFrameData& /*frameData*/, Playable* /*root*/, int /*outputIndex*/) {}
    virtual void SetTimeUpdateMode(int /*mode*/) {}
    virtual int GetTimeUpdateMode() const { return 1; }
    virtual void SetTime(double time);
    virtual double GetTime() const;
    virtual void Play(Playable* playable, ScriptingObject* customData);
    virtual void Stop();
    virtual void ApplyUpdatePhase();
    struct BatchCallback
    {
        DirectorBatchCallback callback;
        int phase;
        // Comes back as each entry's owner.
        void* owner = nullptr;
    };
    virtual void GetBatchCallbacks(std::vector<BatchCallback>& /*out*/) {}
    // Main thread, before the director prepares root's graph this frame:
    // true when that preparation touches only this component's own state.
    virtual bool CanPrepareGraphInJob(const Playable* /*root*/) const { return false; }
    // The same time: true when this component calls root's PrepareFrame
    // itself in its own batch and the rest of the graph prepares nothing.
    virtual bool PreparesGraphItself(const Playable* /*root*/) const { return false; }

    PlayerGraph* GetPlayerGraph() const { return m_Graph; }

    // The process pass's visitor: the playable's ProcessFrame; the parent is not used.
    static void ProcessFrameVisitor(const DirectorFrameData& frameData, Playable& playable, Playable* parent, Velka::Component* owner,
                                    int outputIndex, void* extra);

protected:
    ~DirectorPlayer() override = default;

private:
    PlayerGraph* m_Graph = nullptr;
};

void RegisterClass_DirectorPlayer();

// One node of a graph walk: a playable reached with its accumulated weight.
struct DirectorWalkNode
{
    Playable* playable;
    Playable* parent;
    float weight;
};
// The process pass over nodes a walk produced: the visitor for every node
// whose accumulated weight is above 0.
void RunProcessPass(const std::vector<DirectorWalkNode>& nodes, const DirectorFrameData& frameData, Velka::Component* owner,
                    int outputIndex);
