#pragma once
// The realtime GI's scene inputs: change-detection hashes of the ambient
// environment and of one light, the lights that take part in GI, and the
// lookups of renderers and lights by instance ID.
// Threading: main thread (they read the render settings, lights and
// transforms).
// Errors: none; missing render settings hash as zero intensity, and a lookup
// of another class answers null.
#include <vector>

#include "Runtime/Core/Utilities/Hash128.h"

class Light;
class MeshRenderer;
namespace Corvex
{
class Pass;
}
namespace Velka
{
class Component;
class Material;
}

// Zero when the ambient intensity is at most 0. Skybox ambient (mode 0)
// with a sky material: the quantised sun direction seeded with the sky's
// content hash, then the colour-space flag and the intensity, chained.
// Trilight (mode 1): the three scaled colours and the colour-space flag,
// chained from zero seeds. Otherwise the scaled sky colour alone, zero when
// it is black.
Hash128 GetEnvironmentHash();
// Type, quantised local-to-world matrix (no translation for a directional
// light), range, spot angle, colour, intensity, bounce intensity, shadow
// type, then three zero steps, each chained.
Hash128 GetLightHash(const Light& light);
// Appends the enabled lights on active game objects, in the light manager's
// order, that are not persistent and, unless takeAll, whose baking mode has
// no bit outside the mask; returns how many were appended.
int CollectLights(std::vector<Light*>& out, int lightmappingMask, bool takeAll);
// The object with this instance ID when it is exactly of that class (no
// derived class, nothing loaded); null otherwise.
MeshRenderer* FindMeshRendererByInstanceID(int instanceID);
Light* FindLightByInstanceID(int instanceID);
// A terrain (class 218) as the component the terrain module takes.
Velka::Component* FindTerrainByInstanceID(int instanceID);

// The last pass of the material's active sub-shader whose light mode is the
// meta pass's, with its index; null and -1 without one (or without a shader).
Corvex::Pass* GetMetaPass(const Velka::Material* material, int& index);
int GetMetaPassIndex(const Velka::Material* material);
