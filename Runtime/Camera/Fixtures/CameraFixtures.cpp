/*
 * Fills a Camera with values derived from a seed and can add such a camera to a serialized file
 * description; seed 0 stands for one left at its Reset defaults.
 */
#include "Runtime/Camera/Fixtures/CameraFixtures.h"

#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

void FillFixtureCamera(Camera& c, int seed)
{
    c.Reset();
    if (seed == 0)
        return;
    // Seed 0 has returned by now, so the divisions by s below are defined.
    const float s = float(seed);
    c.SetClearFlags(unsigned(1 + seed % 4));
    c.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 1.0f / s, 0.75f));
    c.SetNormalizedViewportRect(Rectf(0.125f, 0.25f, 0.5f, 0.75f / s));
    c.SetNear(0.5f * s);
    c.SetFar(100.0f + s);
    c.SetFov(30.0f + s);
    c.SetDepthOfView(2.0f + s);
    c.SetDepthLevel(3.0f - s);
    c.SetOrthographic(seed % 2 == 1);
    c.SetOrthographicSize(7.5f + s);
    c.SetDepth(-s);
    c.SetCullingMask(0x0F0F0000u | uint32_t(seed));
    c.SetRenderingPath(seed % 5 - 1);
    // Every third seed gets a target texture: seed 3 passes 50 + 3 = 53 to FixtureReference, while
    // seed 4 stores 0.
    c.SetTargetTextureID(seed % 3 == 0 ? FixtureReference(1, 50 + seed) : 0);
    c.SetTargetDisplay(unsigned(seed % 8));
    c.SetTargetEye(seed % 4);
    c.SetHDR(seed % 2 == 0);
    c.SetUseOcclusionCulling(seed % 3 != 1);
    c.SetStereoConvergence(12.5f + s);
    c.SetStereoSeparation(0.05f * s);
    c.SetStereoMirrorMode(seed % 4 == 2);
}

void AddFixtureCamera(SerializedFileDescription& description, SInt64 localID, int seed)
{
    auto* camera = static_cast<Camera*>(Object::Produce(CLASS_ID(Camera), 0, kMemBaseObject, kObjectCreationDeferredRegistration));
    Object::CalculateCachedClassID(camera);
    FillFixtureCamera(*camera, seed);
    AddObjectToDescription(description, *camera, localID);
    // The camera only carries the values and is deleted once it has been added to the description.
    DeleteObjectUnlocked(camera);
}
