/*
 * Keeps the started player states, advances their clocks and runs their playable graphs phase by
 * phase. Registering a state copies its bindings into per-phase tables, split by whether the graph
 * may be walked in jobs, and into batches grouped by callback. A phase first applies queued
 * releases, then prepares graphs in jobs and on the calling thread, reports changed topologies,
 * and last calls the batches. Releases go through queues so that tables and graphs change at those
 * drains and not in the middle of a walk. The loop slots at the end connect all this to the player
 * loop.
 */
#include "Runtime/Animator/director/DirectorManager.h"

#include <algorithm>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Jobs/JobQueue.h"
#include "Runtime/Core/Jobs/Jobs.h"
#include "Runtime/Core/Logging/LogAssert.h"

namespace director
{
namespace
{
// Ids start at 1: fetch_add returns the old value, 0 at first, and one is added. Being atomic,
// concurrent callers get different ids.
std::atomic<int> s_UniqueId{0};

DirectorTimeSnapshot NoTime() { return DirectorTimeSnapshot{}; }
// This is never null, so the loop functions call it without a test.
DirectorTimeSnapshot (*s_TimeSource)() = &NoTime;

// Order is not kept. The index stays put after a removal because the element moved in has not been
// tested yet: removing A from A, B, C gives C, B, and C is tested next.
template<class T, class Pred>
void SwapRemoveIf(std::vector<T>& list, Pred pred)
{
    for (size_t i = 0; i < list.size();)
    {
        if (pred(list[i]))
        {
            list[i] = list.back();
            list.pop_back();
        }
        else
            ++i;
    }
}

// Removes the first match only and tells whether there was one, which UnregisterState uses to
// learn if a state was registered.
template<class T>
bool SwapRemove(std::vector<T>& list, const T& value)
{
    auto it = std::find(list.begin(), list.end(), value);
    if (it == list.end())
        return false;
    *it = list.back();
    list.pop_back();
    return true;
}

// Schedules fn(i) for i in [0, count) behind fence, in runs.
template<class Fn>
void ScheduleInRuns(JobFence& fence, JobRuns& work, Fn& fn, unsigned count)
{
    // A lambda without captures converts to the plain function pointer wanted here, and fn travels
    // by address. The caller must therefore keep fn and work alive until the fence is synced.
    ScheduleJobForEachInRunsWithFence(
        fence, work, [](void* userData, unsigned index) { (*static_cast<Fn*>(userData))(index); }, &fn, int(count));
}

// Runs fn(i) for i in [0, count): in jobs when a queue exists.
template<class Fn>
void ForEach(int count, Fn& fn)
{
    if (count == 0)
        return;
    if (GetJobQueue() == nullptr)
    {
        for (int i = 0; i < count; ++i)
            fn(unsigned(i));
        return;
    }
    // Fence, runs and fn belong to the callers' stack frames, so the sync has to come before
    // returning.
    JobFence fence;
    JobRuns work;
    ScheduleInRuns(fence, work, fn, unsigned(count));
    SyncFence(fence);
}

// The flag is set before the callback so that the player sees it in the frame. It stays set until
// the next Advance clears the flags. An unchanged hash costs only the comparison.
void TopologyCheck(PlayerBindingEntry& entry, uint64_t topologyHash)
{
    if (topologyHash == entry.topologyHash)
        return;
    entry.state->frame.flags |= kFrameTopologyChanged;
    if (entry.player != nullptr)
        entry.player->OnGraphChanged(entry.state->frame, entry.playable, entry.portIndex);
    entry.topologyHash = topologyHash;
}

void PrepareCheck(PlayerBindingEntry& entry) { TopologyCheck(entry, PrepareGraph(entry.state->frame, entry.playable).topologyHash); }
} // namespace

int GenerateUniqueId() { return s_UniqueId.fetch_add(1) + 1; }

DirectorManager& GetDirectorManager()
{
    static DirectorManager manager;
    return manager;
}

// The four lists grow together, so one index describes one binding. RegisterState copies them into
// the tables, so bindings must be made before Start to be run.
void DirectorPlayerState::Bind(Playable* playable, DirectorPlayerClient* player, int portIndex, void* userData)
{
    if (playable == nullptr)
    {
        ErrorString("The playable you are trying to bind is null.");
        return;
    }
    if (player == nullptr)
    {
        ErrorString("The player you are trying to bind is null.");
        return;
    }
    Playable::Connect(playable, PlayerOutput(), -1, -1);
    players.push_back(player);
    // A negative port means the last output: with three outputs it becomes 2. The count is read
    // after Connect, so an output added there is included.
    portIndices.push_back(portIndex < 0 ? playable->GetOutputCount() - 1 : portIndex);
    playables.push_back(playable);
    frame.updateId = 0;
    frame.userData = userData;
    const GraphVisitor visitor = PrepareGraph(frame, playable);
    frame.threadSafe = visitor.allThreadSafe ? 1 : 0;
    // Storing the hash now keeps the first phase from reporting an unchanged graph as changed.
    hashes.push_back(visitor.topologyHash);
}

// A second call does nothing. A manual state is marked started but not registered, so the manager
// neither advances nor prepares it.
void DirectorPlayerState::Start()
{
    if (started)
        return;
    if (timeMode != kTimeModeManual)
        GetDirectorManager().RegisterState(*this);
    started = true;
}

// The old time is saved before the step: from 1.0 with a step of 0.5, previousTime is 1.0 and time
// 1.5. The scale is only passed on in the frame and is not applied to deltaTime here.
void DirectorPlayerState::Advance(double deltaTime, float timeScale)
{
    frame.flags = 0;
    frame.timeScale = timeScale;
    ++frame.updateId;
    frame.previousTime = frame.time;
    frame.time.seconds += deltaTime;
}

// A started state may still be in the tables, so its deletion waits for a drain. One that never
// started is deleted at once. Either way the caller must not use it afterwards, and it must have
// been created with new.
void DirectorPlayerState::Release()
{
    destroyed = true;
    frame.userData = nullptr;
    if (started)
    {
        started = false;
        GetDirectorManager().QueueStateRelease(*this);
    }
    else
        delete this;
}

DirectorManager::DirectorManager() = default;

DirectorManager::~DirectorManager() { DrainReleasedStates(); }

// The phase picks both the time list and the table, and UnregisterState computes the table again
// from it, so the phase must not change while registered.
void DirectorManager::RegisterState(DirectorPlayerState& state)
{
    (state.phase != 0 ? m_UpdateTimeList : m_FixedTimeList).push_back(&state);
    const int phase = std::clamp(state.phase, 0, kDirectorPhaseCount - 1);
    std::vector<DirectorPlayerClient::PhaseCallback> callbacks;
    for (size_t i = 0; i < state.playables.size(); ++i)
    {
        const PlayerBindingEntry entry{&state, state.players[i], state.portIndices[i], state.playables[i], state.hashes[i]};
        (state.frame.threadSafe != 0 ? m_ThreadablePhase : m_MainThreadPhase)[phase].push_back(entry);
        // The vector is reused between bindings, so leftovers of the previous player are cleared
        // first.
        callbacks.clear();
        if (state.players[i] != nullptr)
            state.players[i]->GetPhaseCallbacks(callbacks);
        for (const DirectorPlayerClient::PhaseCallback& pair : callbacks)
        {
            // A callback phase out of range is dropped, unlike the state's own phase, which is
            // clamped.
            if (pair.phase < 0 || pair.phase >= kDirectorPhaseCount)
                continue;
            std::vector<PhaseBatch>& batches = m_PhaseBatches[pair.phase];
            // Players that share a callback share a batch, so it is called once with all their
            // entries.
            auto it = std::find_if(batches.begin(), batches.end(), [&](const PhaseBatch& b) { return b.callback == pair.callback; });
            if (it == batches.end())
                it = batches.insert(batches.end(), PhaseBatch{pair.callback, {}});
            it->entries.push_back(entry);
            // The owner is set on the stored copy only, so it does not leak into the entry for the
            // next callback.
            it->entries.back().owner = pair.owner;
        }
    }
}

// Membership in a time list marks a state as registered. Manual states and repeated calls
// therefore end here, before the tables are searched.
void DirectorManager::UnregisterState(DirectorPlayerState& state)
{
    if (!SwapRemove(m_UpdateTimeList, &state) && !SwapRemove(m_FixedTimeList, &state))
        return;
    const auto ofState = [&](const PlayerBindingEntry& e) { return e.state == &state; };
    const int phase = std::clamp(state.phase, 0, kDirectorPhaseCount - 1);
    SwapRemoveIf(m_ThreadablePhase[phase], ofState);
    SwapRemoveIf(m_MainThreadPhase[phase], ofState);
    // Callbacks may be in other phases than the state's own, so all batches are searched. Emptied
    // batches stay and are passed over when the phase runs.
    for (std::vector<PhaseBatch>& batches : m_PhaseBatches)
        for (PhaseBatch& batch : batches)
            SwapRemoveIf(batch.entries, ofState);
}

void DirectorManager::RemovePlayer(DirectorPlayerClient& player)
{
    // A copy is walked because UnregisterState reorders and shortens the list. States shared with
    // other players stay registered, and none is freed here.
    const std::vector<DirectorPlayerState*> states = m_UpdateTimeList;
    for (DirectorPlayerState* state : states)
        if (state->players.size() == 1 && state->players[0] == &player)
            UnregisterState(*state);
}

// The node is freed by DrainReleasedStates, which runs at the start of a phase and in the
// destructor.
void DirectorManager::QueueStateRelease(DirectorPlayerState& state)
{
    AtomicNode* node = new AtomicNode();
    node->data[0] = &state;
    m_ReleasedStates.Push(node);
}

void DirectorManager::QueueNewScriptPlayable(Playable& playable)
{
    AtomicNode* node = new AtomicNode();
    node->data[0] = &playable;
    m_NewScriptPlayables.Push(node);
}

void DirectorManager::QueueScriptPlayableRelease(Playable& playable)
{
    // The script side is cut off at once, while the playable itself lives until the next drain.
    playable.DetachFromScript();
    AtomicNode* node = new AtomicNode();
    node->data[0] = &playable;
    m_ReleasedScriptPlayables.Push(node);
}

void DirectorManager::DrainScriptPlayables()
{
    // New playables are taken in before releases. One created and released between two drains
    // would otherwise not be found below, and its release would be ignored.
    while (AtomicNode* node = m_NewScriptPlayables.Pop())
    {
        m_ScriptPlayables.push_back(static_cast<Playable*>(node->data[0]));
        delete node;
    }
    while (AtomicNode* node = m_ReleasedScriptPlayables.Pop())
    {
        auto* playable = static_cast<Playable*>(node->data[0]);
        delete node;
        // Only the pointer is compared, since a playable released twice may already be freed. The
        // list, not the object, tells whether it is alive.
        auto it = std::find(m_ScriptPlayables.begin(), m_ScriptPlayables.end(), playable);
        // A playable released twice before a drain is freed once.
        if (it == m_ScriptPlayables.end())
            continue;
        *it = m_ScriptPlayables.back();
        m_ScriptPlayables.pop_back();
        // Nodes it feeds keep their input ports, now without a source.
        for (int o = 0; o < playable->GetOutputCount(); ++o)
            if (Playable* target = playable->GetOutputTarget(o); target != nullptr && target != PlayerOutput())
                for (int i = 0; i < target->GetInputCount(); ++i)
                    if (target->GetInput(i) == playable)
                        Playable::Disconnect(target, i);
        // Nodes feeding it no longer name it as their output, so freeing a
        // mixer before its inputs leaves them no pointer to it.
        for (int i = 0; i < playable->GetInputCount(); ++i)
            Playable::Disconnect(playable, i);
        // The links on both sides are gone by now, so no neighbour is left pointing at the memory
        // freed next.
        playable->ReleaseScriptHandle();
        VELKA_DELETE(playable, kMemDirector);
    }
}

void DirectorManager::ReleaseAllScriptPlayables()
{
    // Ones queued as new but not drained yet are live too.
    DrainScriptPlayables();
    const std::vector<Playable*> live = m_ScriptPlayables;
    for (Playable* playable : live)
        QueueScriptPlayableRelease(*playable);
    // The loop above only queued the releases, so this second drain does the freeing.
    DrainScriptPlayables();
}

void DirectorManager::DrainReleasedStates()
{
    while (AtomicNode* node = m_ReleasedStates.Pop())
    {
        DirectorPlayerState* state = static_cast<DirectorPlayerState*>(node->data[0]);
        // The tables must drop the state before it is deleted, or the coming phase would walk a
        // dangling pointer.
        UnregisterState(*state);
        if (state->destroyed)
            delete state;
        delete node;
    }
}

void DirectorManager::AdvanceList(std::vector<DirectorPlayerState*>& list, double deltaTime, double unscaledDeltaTime, float timeScale)
{
    auto advance = [&](unsigned i) {
        DirectorPlayerState& state = *list[i];
        // Any other time mode gets a step of 0. The state still goes through Advance, so its
        // update id rises and its flags are cleared.
        const double dt = state.timeMode == kTimeModeGameTime || state.timeMode == kTimeModeGameTimeAlt ? deltaTime
                          : state.timeMode == kTimeModeUnscaledGameTime                                 ? unscaledDeltaTime
                                                                                                        : 0.0;
        state.Advance(dt, timeScale);
    };
    // An advance is a few stores: waking the workers for a few thousand
    // costs the main thread more than doing them.
    constexpr size_t kAdvancesWorthJobs = 8192;
    // With 8191 states the loop runs here; from 8192 on it goes to jobs. That is possible because
    // each index touches only its own state.
    if (list.size() < kAdvancesWorthJobs)
    {
        for (size_t i = 0; i < list.size(); ++i)
            advance(unsigned(i));
        return;
    }
    ForEach(int(list.size()), advance);
}

void DirectorManager::AdvanceUpdateTime(const DirectorTimeSnapshot& time)
{
    // The refill comes before the early return, so it also happens in frames without registered
    // states.
    GetPortRecordPool().Refill();
    if (m_UpdateTimeList.empty())
        return;
    AdvanceList(m_UpdateTimeList, time.deltaTime, float(time.unscaledDeltaTime), time.timeScale);
}

void DirectorManager::AdvanceFixedTime(const DirectorTimeSnapshot& time)
{
    if (m_FixedTimeList.empty())
        return;
    // Both steps are the fixed one, so game-time and unscaled states advance alike in this list.
    AdvanceList(m_FixedTimeList, time.fixedDeltaTime, time.fixedDeltaTime, time.timeScale);
}

void DirectorManager::RunPhase(int phase)
{
    // Both drains come before the range check, so they happen even for a phase that is then
    // refused, and before references into the tables are taken.
    DrainReleasedStates();
    DrainScriptPlayables();
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    std::vector<PlayerBindingEntry>& threadable = m_ThreadablePhase[phase];
    std::vector<PlayerBindingEntry>& serial = m_MainThreadPhase[phase];
    const bool queue = GetJobQueue() != nullptr;
    // Main-thread entries whose player prepares the graph itself are left
    // to it; those whose player vouches for this frame's walk join the jobs,
    // and their graph changes are handled here once the jobs are done.
    m_JobPrepared.clear();
    for (size_t i = 0; i < serial.size(); ++i)
    {
        PlayerBindingEntry& entry = serial[i];
        // A state shared by several players is walked for all of them.
        const bool itself =
            entry.player != nullptr && entry.state->players.size() == 1 && entry.player->PreparesGraphItself(entry.playable);
        entry.state->frame.flags =
            itself ? entry.state->frame.flags | kFramePreparedByPlayer : entry.state->frame.flags & ~kFramePreparedByPlayer;
        // Without a queue nothing is added, which is why the fallback below only has to cover the
        // threadable entries. Indices are stored in rising order, and the later loop relies on
        // that.
        if (!itself && queue && entry.player != nullptr && entry.player->CanPrepareInJob(entry.playable))
            m_JobPrepared.push_back(JobPrepare{entry.state, entry.playable, i, 0});
    }
    const size_t threadableCount = threadable.size();
    auto prepare = [&](unsigned i) {
        // One index range covers both tables: with 3 threadable entries and 2 vouched ones, jobs 0
        // to 2 take the first table, and 3 and 4 become m_JobPrepared[0] and [1].
        if (i < threadableCount)
        {
            PrepareCheck(threadable[i]);
            return;
        }
        JobPrepare& job = m_JobPrepared[i - threadableCount];
        // Only the hash is kept here, because the player's graph callback for these entries must
        // run on the calling thread.
        job.topologyHash = PrepareGraph(job.state->frame, job.playable).topologyHash;
    };
    // The other main-thread entries are prepared while the jobs run.
    JobFence fence;
    JobRuns work;
    const size_t jobCount = threadableCount + m_JobPrepared.size();
    const bool jobs = queue && jobCount != 0;
    if (jobs)
        ScheduleInRuns(fence, work, prepare, unsigned(jobCount));
    else
        for (unsigned i = 0; i < threadableCount; ++i)
            prepare(i);
    // The cursor skips entries given to jobs: with four entries and job indices 1 and 3, only 0
    // and 2 are looked at here.
    for (size_t i = 0, next = 0; i < serial.size(); ++i)
    {
        if (next < m_JobPrepared.size() && m_JobPrepared[next].index == i)
        {
            ++next;
            continue;
        }
        if ((serial[i].state->frame.flags & kFramePreparedByPlayer) == 0)
            PrepareCheck(serial[i]);
    }
    // The hashes are written by the jobs, so they may be read only after this sync.
    if (jobs)
        SyncFence(fence);
    for (const JobPrepare& job : m_JobPrepared)
    {
        // A graph change above may have edited the table: find the entry again.
        auto same = [&](const PlayerBindingEntry& e) { return e.state == job.state && e.playable == job.playable; };
        auto it = job.index < serial.size() && same(serial[job.index]) ? serial.begin() + std::ptrdiff_t(job.index)
                                                                       : std::find_if(serial.begin(), serial.end(), same);
        // An entry that is gone was unregistered in the meantime, and its hash is dropped.
        if (it != serial.end())
            TopologyCheck(*it, job.topologyHash);
    }
    // A callback may register or release states: call over a copy.
    const std::vector<PhaseBatch> batches = m_PhaseBatches[phase];
    // A batch whose players all went has nothing to bind.
    for (const PhaseBatch& batch : batches)
        if (!batch.entries.empty())
            batch.callback(batch.entries);
}

namespace
{
void RunPhase0() { GetDirectorManager().RunPhase(0); }
void RunPhase1() { GetDirectorManager().RunPhase(1); }
void RunPhase2() { GetDirectorManager().RunPhase(2); }
void RunPhase3() { GetDirectorManager().RunPhase(3); }
void RunPhase4() { GetDirectorManager().RunPhase(4); }
void RunPhase5() { GetDirectorManager().RunPhase(5); }
void RunPhase6() { GetDirectorManager().RunPhase(6); }
// The time source is asked again on each call, so each advance uses the snapshot of its moment.
void AdvanceUpdate() { GetDirectorManager().AdvanceUpdateTime(s_TimeSource()); }
void AdvanceFixed() { GetDirectorManager().AdvanceFixedTime(s_TimeSource()); }

// The rows are not in phase order. What counts is the pairing of slot and function in each row.
constexpr DirectorLoopSlot kSlots[] = {
    {PlayerLoopSlot::DirectorPhase2, &RunPhase2},       {PlayerLoopSlot::DirectorPhase5, &RunPhase5},
    {PlayerLoopSlot::DirectorPhase0, &RunPhase0},       {PlayerLoopSlot::DirectorPhase3, &RunPhase3},
    {PlayerLoopSlot::DirectorPhase4, &RunPhase4},       {PlayerLoopSlot::DirectorPhase1, &RunPhase1},
    {PlayerLoopSlot::DirectorPhase6, &RunPhase6},       {PlayerLoopSlot::DirectorUpdateTime, &AdvanceUpdate},
    {PlayerLoopSlot::DirectorFixedTime, &AdvanceFixed},
};
} // namespace

// The span refers to a static table, so it stays valid for the whole run.
std::span<const DirectorLoopSlot> GetDirectorLoopSlots() { return kSlots; }

// Passing null brings back the zero-time source instead of storing a null pointer.
void SetDirectorTimeSource(DirectorTimeSnapshot (*source)()) { s_TimeSource = source != nullptr ? source : &NoTime; }
} // namespace director
