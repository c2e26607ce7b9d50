#include "Runtime/Particles/Fixtures/ParticleFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Fixtures/StandInObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// Supplies the layout for class 198 from plain stored blocks, so no live particle system has to be
// created.
class ParticleSystemStandIn : public StandIn<ParticleSystemStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        // Written on a copy: the blocks' checks would clamp the values the
        // test set up once they are written.
        StoredParticleSystem copy = data;
        // The main block is transferred directly, without a name, so its fields lie at the top
        // level of the object, while each module below forms a named block.
        copy.main.Transfer(transfer);
        transfer.Transfer(copy.initial, "InitialModule");
        transfer.Transfer(copy.shape, "ShapeModule");
        transfer.Transfer(copy.emission, "EmissionModule");
        transfer.Transfer(copy.size, "SizeModule");
        transfer.Transfer(copy.rotation, "RotationModule");
        transfer.Transfer(copy.color, "ColorModule");
        transfer.Transfer(copy.uv, "UVModule");
        transfer.Transfer(copy.velocity, "VelocityModule");
        transfer.Transfer(copy.force, "ForceModule");
        transfer.Transfer(copy.externalForces, "ExternalForcesModule");
        transfer.Transfer(copy.clampVelocity, "ClampVelocityModule");
        transfer.Transfer(copy.sizeBySpeed, "SizeBySpeedModule");
        transfer.Transfer(copy.rotationBySpeed, "RotationBySpeedModule");
        transfer.Transfer(copy.colorBySpeed, "ColorBySpeedModule");
        transfer.Transfer(copy.collision, "CollisionModule");
        transfer.Transfer(copy.sub, "SubModule");
    }
    StoredParticleSystem data;
};
}

SerializedFileDescription MakeParticleSystemFile(const StoredParticleSystem& system, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<ParticleSystemStandIn>(198, system, bigEndian, typeTrees);
}

void AddStoredParticleSystem(SceneFileFixture& scene, int64_t localID, int64_t gameObject, const StoredParticleSystem& system)
{
    AddStandInComponent<ParticleSystemStandIn>(scene, 198, localID, gameObject, system);
}

SerializedFileDescription MakeParticleSystemRendererFile(const StoredParticleSystemRenderer& stored, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    auto* renderer =
        static_cast<ParticleSystemRenderer*>(Object::Produce(CLASS_ID(ParticleSystemRenderer), 0, kMemBaseObject, kObjectCreationLocked));
    // Reset comes before the stored data, so that the test's settings replace the defaults and not
    // the other way round.
    renderer->Reset();
    renderer->SetStoredData(stored.data);
    // Every slot is set, the unused ones too. A stored 0 gives an empty reference and skips
    // FixtureReference; any other ID is turned into a reference to an object of the same file.
    for (int k = 0; k < ParticleSystemRenderer::kMaxNumParticleMeshes; ++k)
        renderer->SetMeshReference(k, PPtr<Mesh>(stored.meshes[k] != 0 ? FixtureReference(0, stored.meshes[k]) : 0));
    AddObjectToDescription(description, *renderer, 1);
    // Deleted only once the description has been filled from it.
    DeleteObjectUnlocked(renderer);
    return description;
}
