#pragma once
// The director manager: the process-wide scheduler of playable graphs. It
// keeps every playing player's state in a time list and its bindings in
// seven phase tables, advances the states' time (its DirectorUpdateTime and
// DirectorFixedTime player-loop slots) and runs
// the phases: the prepare pass of every binding (in jobs where the graph is
// thread-safe), then the players' batch callbacks.
// Threading: main thread, except the time advance and threadable prepare
// jobs it schedules and the release queues, which any thread may push onto;
// they are drained at the start of the next phase.
// Ownership: released states and released script playables are freed by
// the manager when it drains them; so are the live script playables when
// all of them are released (the scripting runtime must still be up).
#include <atomic>
#include <cstdint>
#include <span>
#include <vector>

#include "Runtime/Animator/director/Playable.h"
#include "Runtime/Core/Threads/AtomicStack.h"
#include "Runtime/Core/Utilities/PlayerLoopSlots.h"

namespace director
{
constexpr int kDirectorPhaseCount = 7;

enum DirectorTimeMode
{
    kTimeModeGameTime = 0,
    kTimeModeGameTimeAlt = 1,
    kTimeModeUnscaledGameTime = 2,
    kTimeModeManual = 3,
};

struct PlayerBindingEntry;
using PhaseBatchCallback = void (*)(const std::vector<PlayerBindingEntry>& entries);

// What the manager asks of a player that consumes a bound output.
class DirectorPlayerClient
{
public:
    struct PhaseCallback
    {
        PhaseBatchCallback callback;
        int phase;
        // Handed to the callback with each of this player's entries, so it
        // needs no cast to find what it was registered for.
        void* owner = nullptr;
    };
    virtual ~DirectorPlayerClient() = default;
    virtual void GetPhaseCallbacks(std::vector<PhaseCallback>& out) = 0;
    virtual void OnGraphChanged(FrameData& /*frame*/, Playable* /*playable*/, int /*portIndex*/) {}
    // Asked on the main thread before each prepare of a binding whose graph
    // is not thread-safe as a whole: true when this frame's PrepareFrame
    // calls of that graph touch only the player's own state, so the walk
    // may run in a job. OnGraphChanged still comes on the main thread.
    virtual bool CanPrepareInJob(const Playable* /*playable*/) const { return false; }
    // Asked on the main thread like CanPrepareInJob: true when the player
    // calls the root's PrepareFrame itself in its own batch of the phase and
    // nothing else of the graph has anything to prepare. The phase then
    // leaves the graph out of its walk and marks the frame
    // kFramePreparedByPlayer; the player sees graph changes on its own.
    virtual bool PreparesGraphItself(const Playable* /*playable*/) const { return false; }
};

// One playing player's record: the clock and its bindings (parallel arrays).
struct DirectorPlayerState
{
    // A player's graph record may extend the state; the manager deletes it.
    virtual ~DirectorPlayerState() = default;

    int32_t timeMode = kTimeModeGameTime;
    std::vector<DirectorPlayerClient*> players;
    std::vector<Playable*> playables;
    std::vector<uint64_t> hashes;
    std::vector<int32_t> portIndices;
    FrameData frame;
    int32_t phase = 2;
    bool started = false;
    bool destroyed = false;

    // Binds playable's output to player (a negative port: its last output).
    void Bind(Playable* playable, DirectorPlayerClient* player, int portIndex, void* userData);
    // Registers the state unless its mode is manual.
    void Start();
    void Advance(double deltaTime, float timeScale);
    // Marks the state destroyed and queues it; the manager frees it.
    void Release();
};

struct PlayerBindingEntry
{
    DirectorPlayerState* state;
    DirectorPlayerClient* player;
    int portIndex;
    Playable* playable;
    uint64_t topologyHash;
    // The owner its phase callback was registered with (null in the phase tables).
    void* owner = nullptr;
};

struct PhaseBatch
{
    PhaseBatchCallback callback;
    std::vector<PlayerBindingEntry> entries;
};

// The values the time advance reads from the time manager.
struct DirectorTimeSnapshot
{
    double deltaTime = 0;
    double unscaledDeltaTime = 0;
    double fixedDeltaTime = 0;
    float timeScale = 1;
};

class DirectorManager
{
public:
    DirectorManager();
    ~DirectorManager();
    DirectorManager(const DirectorManager&) = delete;
    DirectorManager& operator=(const DirectorManager&) = delete;

    void RegisterState(DirectorPlayerState& state);
    // Nothing for a state in neither time list.
    void UnregisterState(DirectorPlayerState& state);
    void RemovePlayer(DirectorPlayerClient& player);
    // Any thread.
    void QueueStateRelease(DirectorPlayerState& state);
    // Script-made playables (kMemDirector): new ones join the live list at
    // the next phase; a released one is detached from its managed object at
    // once and freed at the next phase. Any thread.
    void QueueNewScriptPlayable(Playable& playable);
    void QueueScriptPlayableRelease(Playable& playable);
    // Releases every live script playable and drains both queues (at
    // shutdown, before the scripting runtime goes, and when play stops).
    void ReleaseAllScriptPlayables();
    const std::vector<Playable*>& GetScriptPlayables() const { return m_ScriptPlayables; }

    // The update-time advance (with the port pool's refill) and the
    // fixed-time advance.
    void AdvanceUpdateTime(const DirectorTimeSnapshot& time);
    void AdvanceFixedTime(const DirectorTimeSnapshot& time);
    void RunPhase(int phase);

    const std::vector<DirectorPlayerState*>& GetUpdateTimeList() const { return m_UpdateTimeList; }
    const std::vector<DirectorPlayerState*>& GetFixedTimeList() const { return m_FixedTimeList; }
    const std::vector<PlayerBindingEntry>& GetThreadablePhase(int phase) const { return m_ThreadablePhase[phase]; }
    const std::vector<PlayerBindingEntry>& GetMainThreadPhase(int phase) const { return m_MainThreadPhase[phase]; }
    const std::vector<PhaseBatch>& GetPhaseBatches(int phase) const { return m_PhaseBatches[phase]; }

private:
    void DrainReleasedStates();
    void DrainScriptPlayables();
    void AdvanceList(std::vector<DirectorPlayerState*>& list, double deltaTime, double unscaledDeltaTime, float timeScale);

    std::vector<PlayerBindingEntry> m_ThreadablePhase[kDirectorPhaseCount];
    std::vector<PlayerBindingEntry> m_MainThreadPhase[kDirectorPhaseCount];
    std::vector<PhaseBatch> m_PhaseBatches[kDirectorPhaseCount];
    // The main-thread entries of the running phase walked in jobs, with the
    // topology each walk found (kept between phases for its capacity). The
    // jobs read these copies, not the table a graph change may edit.
    struct JobPrepare
    {
        DirectorPlayerState* state;
        Playable* playable;
        size_t index;
        uint64_t topologyHash;
    };
    std::vector<JobPrepare> m_JobPrepared;
    std::vector<DirectorPlayerState*> m_UpdateTimeList;
    std::vector<DirectorPlayerState*> m_FixedTimeList;
    AtomicStack m_ReleasedStates;
    AtomicStack m_NewScriptPlayables;
    AtomicStack m_ReleasedScriptPlayables;
    std::vector<Playable*> m_ScriptPlayables;
};

// Created on first use; never null.
DirectorManager& GetDirectorManager();
// 1 first; never repeats within a run (any thread).
int GenerateUniqueId();

// The player loop's view of the director: its slots and what runs in each.
// The fixed-time advance and phases 0 and 1 belong to the fixed-step loop,
// phases 3 and 4 run only while the world plays and phase 6 only in frames
// that render.
struct DirectorLoopSlot
{
    PlayerLoopSlot slot;
    void (*callback)();
};
std::span<const DirectorLoopSlot> GetDirectorLoopSlots();
// Where the slots read the time manager's values (defaults: zero deltas).
void SetDirectorTimeSource(DirectorTimeSnapshot (*source)());
} // namespace director
