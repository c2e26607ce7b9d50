#include "Runtime/Camera/DirectorPlayer.h"

IMPLEMENT_REGISTER_CLASS(DirectorPlayer)

namespace directorplayer
{
const CameraDirectorHooks& Hooks() { return GetCameraHooks().director; }
constexpr int kBaseProcessPhase = 2;
constexpr int kBaseUpdatePhase = 2;
} // namespace directorplayer

DirectorPlayer::DirectorPlayer(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

void DirectorPlayer::MainThreadCleanup()
{
    if (directorplayer::Hooks().removePlayerComponent != nullptr)
        directorplayer::Hooks().removePlayerComponent(*this);
    // Not the virtual: a subclass's clean-up ends with this one.
    DirectorPlayer::Stop();
    Super::MainThreadCleanup();
}

void DirectorPlayer::GetProcessingCallbacks(std::vector<ProcessingCallback>& out)
{
    if (directorplayer::Hooks().processPass != nullptr)
        out.push_back(ProcessingCallback{directorplayer::Hooks().processPass, directorplayer::kBaseProcessPhase});
}

void DirectorPlayer::SetTime(double time)
{
    if (m_Graph != nullptr)
        m_Graph->SetTime(time);
}

double DirectorPlayer::GetTime() const { return m_Graph != nullptr ? m_Graph->GetTime() : 0.0; }

void DirectorPlayer::Play(Playable* playable, ScriptingObject* customData)
{
    Stop();
    if (directorplayer::Hooks().createPlayerGraph == nullptr)
        return;
    m_Graph = directorplayer::Hooks().createPlayerGraph();
    if (m_Graph == nullptr)
        return;
    m_Graph->SetTimeUpdateMode(GetTimeUpdateMode());
    // Before Start: a started graph keeps its phase.
    ApplyUpdatePhase();
    m_Graph->Bind(playable, this, -1, customData);
    m_Graph->Start();
}

void DirectorPlayer::Stop()
{
    if (m_Graph == nullptr)
        return;
    PlayerGraph* graph = m_Graph;
    m_Graph = nullptr;
    graph->Release();
}

void DirectorPlayer::ApplyUpdatePhase()
{
    if (m_Graph != nullptr)
        m_Graph->SetPhase(directorplayer::kBaseUpdatePhase);
}

void DirectorPlayer::ProcessFrameVisitor(const DirectorFrameData& frameData, Playable& playable, Playable*, Velka::Component* owner,
                                         int outputIndex, void* extra)
{
    playable.ProcessFrame(outputIndex, frameData, owner, extra);
}

void RunProcessPass(const std::vector<DirectorWalkNode>& nodes, const DirectorFrameData& frameData, Velka::Component* owner,
                    int outputIndex)
{
    for (const DirectorWalkNode& node : nodes)
        if (node.weight > 0.0f && node.playable != nullptr)
            DirectorPlayer::ProcessFrameVisitor(frameData, *node.playable, node.parent, owner, outputIndex, nullptr);
}
