#include "Runtime/Particles/Fixtures/LegacyParticleFixtures.h"

#include "Runtime/Particles/Legacy/EllipsoidParticleEmitter.h"
#include "Runtime/Particles/Legacy/MeshParticleEmitter.h"
#include "Runtime/Particles/Legacy/ParticleAnimator.h"
#include "Runtime/Particles/Legacy/ParticleRenderer.h"
#include "Runtime/Particles/Legacy/WorldParticleCollider.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

namespace
{
// Writes the first version's layout of an emitter or a renderer.
class LegacyVersionOneStandIn : public StandIn<LegacyVersionOneStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        if (auto* renderer = dynamic_cast<ParticleRenderer*>(source))
        {
            // Calls the base class's Transfer, so the shared renderer fields come first and
            // ParticleRenderer's current layout is bypassed.
            static_cast<Renderer&>(*renderer).Transfer(transfer);
            transfer.Transfer(renderer->cameraVelocityScale, "m_CameraVelocityScale");
            transfer.Transfer(renderer->stretchParticles, "m_StretchParticles");
            transfer.Transfer(renderer->lengthScale, "m_LengthScale");
            transfer.Transfer(renderer->velocityScale, "m_VelocityScale");
            transfer.Transfer(renderer->maxParticleSize, "m_MaxParticleSize");
            // Only the X tile count is written, from a local copy; the other sheet settings have
            // no place in this layout.
            int count = renderer->GetUVAnimationXTile();
            transfer.Transfer(count, "m_AnimatedTextureCount");
        }
        else if (auto* emitter = dynamic_cast<ParticleEmitter*>(source))
        {
            // The emitter's own Transfer writes the field, so the field itself is scaled for the
            // call: 0.05 is written as 2. The saved value is put back afterwards, which avoids the
            // rounding a division by 40 could leave in the test's component.
            const float scale = emitter->emitterVelocityScale;
            emitter->emitterVelocityScale = scale * 40.0f;
            if (auto* ellipsoid = dynamic_cast<EllipsoidParticleEmitter*>(emitter))
                ellipsoid->Transfer(transfer);
            else if (auto* mesh = dynamic_cast<MeshParticleEmitter*>(emitter))
                mesh->Transfer(transfer);
            emitter->emitterVelocityScale = scale;
        }
        // After the class's own version.
        transfer.SetVersion(1);
    }
    Object* source = nullptr;
};
}

SerializedFileDescription MakeLegacyParticleFile(Velka::Component& component, int version, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    const bool hasOldLayout = dynamic_cast<ParticleRenderer*>(&component) != nullptr ||
                              dynamic_cast<EllipsoidParticleEmitter*>(&component) != nullptr ||
                              dynamic_cast<MeshParticleEmitter*>(&component) != nullptr;
    const bool known = hasOldLayout || dynamic_cast<ParticleAnimator*>(&component) != nullptr ||
                       dynamic_cast<WorldParticleCollider*>(&component) != nullptr;
    // The animator and the world collider are accepted only as version 2. A rejected request still
    // returns the chosen byte order and type tree setting, but no object.
    if (!known || (version == 1 && !hasOldLayout) || version < 1 || version > 2)
        return description;
    if (version == 2)
    {
        AddObjectToDescription(description, component, 1);
        return description;
    }
    auto* standIn = MakeStandIn<LegacyVersionOneStandIn>(component.GetClassID());
    // Has to be set before the object is added, because Transfer finds the component through it;
    // with a null source neither branch would write a field.
    standIn->source = &component;
    AddObjectToDescription(description, *standIn, 1);
    DeleteObjectUnlocked(standIn);
    return description;
}
