/*
 * Supplies a concrete renderer under the mesh renderer's class ID and stores seeded instances of
 * it in a file description. Registration makes the ID produce this class, while AddFixtureRenderer
 * calls the class's own Produce directly, then fills, writes and destroys the object.
 */
#include "Runtime/Camera/Fixtures/RendererFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

Object* FixtureRenderer::Produce(MemLabelId label, ObjectCreationMode mode)
{
    void* memory = operator new(sizeof(FixtureRenderer), label, false, 16, __FILE__, __LINE__);
    return memory ? new (memory) FixtureRenderer(label, mode) : nullptr;
}

namespace
{
void RegisterFixtureRendererClass()
{
    // The parent class has to exist before a class naming it is registered, and it may already be
    // there.
    if (Object::ClassIDToRTTI(CLASS_ID(Renderer)) == nullptr)
        Renderer::RegisterClass();
    Object::RegisterClass(CLASS_ID(MeshRenderer), CLASS_ID(Renderer), "MeshRenderer", int(sizeof(FixtureRenderer)),
                          &FixtureRenderer::Produce, false, true);
}
} // namespace

void RegisterFixtureRendererClasses()
{
    RegisterClass_Renderer();
    // This hands over a callback; the class itself is registered when that callback runs.
    RegisterInitializeClassCallback(CLASS_ID(MeshRenderer), &RegisterFixtureRendererClass, nullptr, nullptr, nullptr);
}

void FillFixtureRenderer(Renderer& r, int seed)
{
    r.SetEnabled(seed % 3 != 0);
    r.SetShadowCastingMode(ShadowCastingMode(seed % 4));
    r.SetReceiveShadows(seed % 2 == 0);
    r.SetLightmapIndexInt(seed, kStaticLightmap);
    // One more than the static index, so a mix-up of the two would show.
    r.SetLightmapIndexInt(seed + 1, kDynamicLightmap);
    r.SetLightmapST(Vector4f(0.5f, 0.25f, float(seed), -1.0f), kStaticLightmap);
    r.SetLightmapST(Vector4f(2.0f, 4.0f, 0.125f, float(seed)), kDynamicLightmap);
    // The count comes first so that slots 0 and 1 exist. Seed 5 fills them with local ID 15 of
    // file 0 and 25 of file 1.
    r.SetMaterialCount(2);
    r.SetMaterial(PPtr<Velka::Material>(FixtureReference(0, 10 + seed)), 0);
    r.SetMaterial(PPtr<Velka::Material>(FixtureReference(1, 20 + seed)), 1);
    r.SetSubsetIndex(0, 3);
    r.SetSubsetIndex(1, seed);
    r.SetStaticBatchRoot(PPtr<Transform>(FixtureReference(0, 30 + seed)));
    r.SetProbeAnchor(PPtr<Transform>(FixtureReference(0, 40 + seed)));
    r.SetReflectionProbeUsage(seed % 4);
    // Negated to exercise the sign of the 16-bit field: seed 5 stores -5.
    r.SetSortingOrder(int16_t(-seed));
    r.SetUseLightProbes(seed % 5 != 0);
}

void AddFixtureRenderer(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* renderer = static_cast<FixtureRenderer*>(FixtureRenderer::Produce(kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(renderer);
    // Filled first, so that its light probe switch does not override the mode set below for odd
    // seeds.
    FillFixtureRenderer(*renderer, seed);
    // Mode 2 (the one specified probe) is not stored: it reads back as 0.
    if (seed % 2 == 1)
        renderer->SetLightProbeMode(kLightProbeUsageUseProxy);
    AddObjectToDescription(description, *renderer, localID);
    DeleteObjectUnlocked(renderer);
}
