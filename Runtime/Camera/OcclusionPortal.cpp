/*
 * Keeps the renderer scene's gate for a portal in step with its component: loading, SetOpen and
 * deactivation each work out the state and pass it on through TellScene.
 */
#include "Runtime/Camera/OcclusionPortal.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

IMPLEMENT_REGISTER_CLASS(OcclusionPortal)
IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)

namespace
{
void TellScene(int portalIndex, bool open)
{
    if (portalIndex == -1)
        return;
    if (RendererScene* scene = GetRendererScenePtr())
        scene->SetPortalOpen(portalIndex, open);
}
} // namespace

OcclusionPortal::OcclusionPortal(MemLabelId label, ObjectCreationMode mode) : Component(label, mode) {}

bool OcclusionPortal::GetEffectiveOpen() const
{
    const Velka::GameObject* go = GetGameObjectPtr();
    return go != nullptr && go->IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    TellScene(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    TellScene(m_PortalIndex, GetEffectiveOpen());
}

void OcclusionPortal::Deactivate(DeactivateOperation operation)
{
    Super::Deactivate(operation);
    // Told open outright, not through GetEffectiveOpen, so the result does not depend on whether
    // the game object already counts as inactive. m_Open keeps its value for the next awake.
    TellScene(m_PortalIndex, true);
}
