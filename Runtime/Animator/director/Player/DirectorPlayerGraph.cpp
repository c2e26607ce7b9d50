/*
 * Joins a DirectorPlayer component to the director manager. Bind remembers the component as owner,
 * GetPhaseCallbacks caches the owner's processing callbacks and offers one batch runner for each
 * phase they use, and the runners read that cache back for each bound entry. The hook rows let the
 * camera library create, process and remove the graph.
 */
#include "Runtime/Animator/director/Player/DirectorPlayerGraph.h"

#include <algorithm>

namespace
{
// One batch callback per phase: a component's callbacks of that phase run
// for each of its bindings' records.
template<int Phase>
void RunOwnerCallbacks(const std::vector<director::PlayerBindingEntry>& entries)
{
    for (const director::PlayerBindingEntry& entry : entries)
    {
        // The runners are listed only by DirectorPlayerGraph::GetPhaseCallbacks, and the cast
        // depends on that: an entry with another client type would be misread.
        auto* graph = static_cast<DirectorPlayerGraph*>(entry.player);
        if (graph == nullptr || graph->GetOwner() == nullptr)
            continue;
        for (const DirectorPlayer::ProcessingCallback& callback : graph->GetOwnerCallbacks())
            if (callback.phase == Phase && callback.callback != nullptr)
                callback.callback(*graph->GetOwner(), nullptr);
    }
}

constexpr director::PhaseBatchCallback kPhaseRunners[director::kDirectorPhaseCount] = {
    &RunOwnerCallbacks<0>, &RunOwnerCallbacks<1>, &RunOwnerCallbacks<2>, &RunOwnerCallbacks<3>,
    &RunOwnerCallbacks<4>, &RunOwnerCallbacks<5>, &RunOwnerCallbacks<6>,
};

constexpr HookRow kDirectorPlayerHookRows[] = {
    VELKA_HOOK_ROW(CameraHooks, director.processPass, &DirectorProcessPass),
    VELKA_HOOK_ROW(CameraHooks, director.createPlayerGraph, &CreateDirectorPlayerGraph),
    VELKA_HOOK_ROW(CameraHooks, director.removePlayerComponent, &RemoveDirectorPlayerComponent),
};
} // namespace

void DirectorPlayerGraph::SetTime(double time)
{
    frame.time.seconds = time;
    frame.time.count = 0;
}

void DirectorPlayerGraph::SetTimeUpdateMode(int mode)
{
    timeMode = mode;
    // The manager no longer drives a manual state. Before Start this changes nothing, since
    // unregistering an unknown state has no effect.
    if (mode == director::kTimeModeManual)
        director::GetDirectorManager().UnregisterState(*this);
}

void DirectorPlayerGraph::SetPhase(int newPhase)
{
    if (!started)
        phase = newPhase;
}

void DirectorPlayerGraph::Bind(Playable* playable, Velka::Component* owner, int outputIndex, ScriptingObject* customData)
{
    // Null for a null owner and for a component of another type; the base Bind then gets a null
    // client. m_Owner moves only when both sides are usable, so a rejected bind keeps the earlier
    // owner.
    auto* player = dynamic_cast<DirectorPlayer*>(owner);
    if (playable != nullptr && player != nullptr)
        m_Owner = player;
    DirectorPlayerState::Bind(playable, player != nullptr ? this : nullptr, outputIndex, customData);
}

void DirectorPlayerGraph::GetPhaseCallbacks(std::vector<PhaseCallback>& out)
{
    // The runners read this cache, not the component, so a callback the owner adds later is not
    // run until the next call here.
    m_OwnerCallbacks.clear();
    if (m_Owner != nullptr)
        m_Owner->GetProcessingCallbacks(m_OwnerCallbacks);
    bool listed[director::kDirectorPhaseCount] = {};
    for (const DirectorPlayer::ProcessingCallback& callback : m_OwnerCallbacks)
    {
        // A runner loops over all callbacks of its phase, so listing it twice would run each of
        // them twice. Phases 2, 2 and 7 give one entry for phase 2; 7 would index past both
        // arrays.
        if (callback.phase < 0 || callback.phase >= director::kDirectorPhaseCount || listed[callback.phase])
            continue;
        listed[callback.phase] = true;
        out.push_back(PhaseCallback{kPhaseRunners[callback.phase], callback.phase});
    }
    std::vector<DirectorPlayer::BatchCallback> batches;
    if (m_Owner != nullptr)
        m_Owner->GetBatchCallbacks(batches);
    for (const DirectorPlayer::BatchCallback& batch : batches)
        if (batch.callback != nullptr && batch.phase >= 0 && batch.phase < director::kDirectorPhaseCount)
            out.push_back(PhaseCallback{batch.callback, batch.phase, batch.owner});
}

void DirectorPlayerGraph::OnGraphChanged(director::FrameData& frameData, Playable* playable, int portIndex)
{
    if (m_Owner != nullptr)
        m_Owner->OnGraphChanged(frameData, playable, portIndex);
}

PlayerGraph* CreateDirectorPlayerGraph() { return new DirectorPlayerGraph(); }

void DirectorProcessPass(DirectorPlayer& owner, void*)
{
    auto* graph = dynamic_cast<DirectorPlayerGraph*>(owner.GetPlayerGraph());
    if (graph == nullptr)
        return;
    for (size_t i = 0; i < graph->playables.size(); ++i)
        director::ProcessGraph(graph->frame, graph->playables[i], static_cast<Velka::Component*>(&owner), graph->portIndices[i]);
}

void RemoveDirectorPlayerComponent(DirectorPlayer& component)
{
    // Release leaves the state listed until the next phase; this takes it out at once.
    if (auto* graph = dynamic_cast<DirectorPlayerGraph*>(component.GetPlayerGraph()))
        director::GetDirectorManager().RemovePlayer(*graph);
}

std::span<const HookRow> DirectorPlayerHookRows() { return HookRows(kDirectorPlayerHookRows); }
