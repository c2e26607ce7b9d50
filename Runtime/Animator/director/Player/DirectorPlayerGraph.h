#pragma once
// The graph record behind a DirectorPlayer: the director's player state,
// consumed by the component, with the component's processing callbacks run
// as the director's phase batches. Installed through the camera library's
// director hooks (createPlayerGraph, processPass, removePlayerComponent).
// Threading: main thread, except the time advance of the state.
// Ownership: Release hands the record to the director manager, which frees it.
#include <span>
#include <vector>

#include "Runtime/Animator/director/DirectorManager.h"
#include "Runtime/Camera/DirectorPlayer.h"
#include "Runtime/Core/Utilities/HookTable.h"

class DirectorPlayerGraph final : public PlayerGraph, public director::DirectorPlayerState, public director::DirectorPlayerClient
{
public:
    void SetTime(double time) override;
    double GetTime() const override { return frame.time.seconds; }
    void SetTimeUpdateMode(int mode) override;
    void SetPhase(int newPhase) override;
    void Bind(Playable* playable, Velka::Component* owner, int outputIndex, ScriptingObject* customData) override;
    void Start() override { director::DirectorPlayerState::Start(); }
    void Release() override { director::DirectorPlayerState::Release(); }

    void GetPhaseCallbacks(std::vector<PhaseCallback>& out) override;
    void OnGraphChanged(director::FrameData& frameData, Playable* playable, int portIndex) override;
    bool CanPrepareInJob(const Playable* playable) const override { return m_Owner != nullptr && m_Owner->CanPrepareGraphInJob(playable); }
    bool PreparesGraphItself(const Playable* playable) const override
    {
        return m_Owner != nullptr && m_Owner->PreparesGraphItself(playable);
    }

    DirectorPlayer* GetOwner() const { return m_Owner; }
    DirectorPlayer* GetOwnerPlayer() const override { return m_Owner; }
    const std::vector<DirectorPlayer::ProcessingCallback>& GetOwnerCallbacks() const { return m_OwnerCallbacks; }

private:
    DirectorPlayer* m_Owner = nullptr;
    std::vector<DirectorPlayer::ProcessingCallback> m_OwnerCallbacks;
};

PlayerGraph* CreateDirectorPlayerGraph();
// The process pass: the graphs under the component's bindings.
void DirectorProcessPass(DirectorPlayer& owner, void* userData);
void RemoveDirectorPlayerComponent(DirectorPlayer& component);

std::span<const HookRow> DirectorPlayerHookRows();
