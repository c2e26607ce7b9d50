#pragma once
// Test data for particle systems: a stored ParticleSystem (class 198) with
// its main block and all sixteen module blocks, written through the blocks'
// own write side as set up by the test (so values outside every clamp are
// written as they stand), in a serialized file of either byte order, with or
// without type trees. Used by the particle tests and fuzz seeds.
// Threading: one fixture per thread; the class need not be registered.
#include "Runtime/Particles/Modules/ColorModules.h"
#include "Runtime/Particles/Modules/CurveModules.h"
#include "Runtime/Particles/Modules/EmissionModule.h"
#include "Runtime/Particles/Modules/InitialModule.h"
#include "Runtime/Particles/Modules/ShapeCollisionModules.h"
#include "Runtime/Particles/Modules/SubModule.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/ParticleSystemState.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"

struct StoredParticleSystem
{
    ParticleSystemReadOnlyState main;
    InitialModule initial;
    ShapeModule shape;
    EmissionModule emission;
    SizeModule size;
    RotationModule rotation;
    ColorModule color;
    UVModule uv;
    VelocityModule velocity;
    ForceModule force;
    ExternalForcesModule externalForces;
    ClampVelocityModule clampVelocity;
    SizeBySpeedModule sizeBySpeed;
    RotationBySpeedModule rotationBySpeed;
    ColorBySpeedModule colorBySpeed;
    CollisionModule collision;
    SubModule sub;
};

class SceneFileFixture;

// The system as object 1 of a file.
SerializedFileDescription MakeParticleSystemFile(const StoredParticleSystem& system, bool bigEndian, bool typeTrees);
// The system as a component of a scene's game object.
void AddStoredParticleSystem(SceneFileFixture& scene, int64_t localID, int64_t gameObject, const StoredParticleSystem& system);

// A stored ParticleSystemRenderer (class 199; the class must be registered):
// its settings as given (out-of-range values too) and up to four mesh
// references by local ID in the same file (0 for none).
struct StoredParticleSystemRenderer
{
    ParticleSystemRendererData data;
    int64_t meshes[ParticleSystemRenderer::kMaxNumParticleMeshes] = {};
};

// The renderer as object 1 of a file.
SerializedFileDescription MakeParticleSystemRendererFile(const StoredParticleSystemRenderer& renderer, bool bigEndian, bool typeTrees);
