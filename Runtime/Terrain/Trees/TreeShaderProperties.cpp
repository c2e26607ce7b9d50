/*
 * Packs tree values into named shader properties: light slots go into a global sheet, while
 * billboard camera and per-tree values go into property blocks the caller owns. Nothing is kept
 * between calls, so a result depends on the arguments alone, except that unused light directions
 * survive in the sheet. Both block setters follow one order: empty the block, add the properties,
 * then compute the hash. The probe choice stands apart and only picks a mode and index.
 */
#include "Runtime/Terrain/Trees/TreeShaderProperties.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/Lighting/Light.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/PropertySheet.h"

namespace
{
constexpr int kTreeLightSlots = 4;

// Appends the slot digit to the base, so slot 2 of "_TerrainTreeLightColors" is
// "_TerrainTreeLightColors2". A longer base must still fit the 64 bytes, or snprintf cuts the
// digit off.
Corvex::FastPropertyName SlotName(const char* base, int slot)
{
    char name[64];
    std::snprintf(name, sizeof(name), "%s%d", base, slot);
    return Corvex::FastPropertyName(name);
}
} // namespace

TreeLightProbeChoice ChooseTreeLightProbe(int currentMode, int currentIndex, int firstProbe, int probeCount, int instance)
{
    if (currentMode == 0)
        return {0, currentIndex};
    // With first 100 and count 8, instance 7 takes probe 107, while instance 8 falls through to
    // mode 1.
    if (firstProbe >= 0 && instance >= 0 && instance < probeCount)
        return {2, firstProbe + instance};
    return {1, -1};
}

void SetTreeLightGlobals(Corvex::PropertySheet& globals, const Light* const* lights, size_t count)
{
    const int n = int(std::min<size_t>(count, kTreeLightSlots));
    for (int i = 0; i < kTreeLightSlots; ++i)
    {
        const Light* light = i < n ? lights[i] : nullptr;
        // A null entry inside the list is treated like a slot past its end.
        if (light == nullptr)
        {
            globals.SetVector(SlotName("_TerrainTreeLightColors", i), Vector4f(0, 0, 0, 0));
            continue;
        }
        // A light without a game object or transform counts as facing +z, so its slot gets
        // direction (0, 0, -1).
        const Transform* transform = light->GetGameObjectPtr() != nullptr ? light->GetGameObject().QueryComponentTransform() : nullptr;
        const Vector3f forward = transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, 1)) : Vector3f(0, 0, 1);
        globals.SetVector(SlotName("_TerrainTreeLightDirections", i), Vector4f(-forward.x, -forward.y, -forward.z, 0));
        const ColorRGBAf& c = light->GetFinalColor();
        globals.SetVector(SlotName("_TerrainTreeLightColors", i), Vector4f(c.r, c.g, c.b, c.a));
    }
}

void SetTreeBillboardCameraBlock(MaterialPropertyBlock& block, const Matrix4x4f& imposterCameraToWorld, const Vector3f& cameraPosition,
                                 float squashFactor, float heightFactor, float treeDistanceSqr)
{
    const Vector3f right = imposterCameraToWorld.GetAxisX(), up = imposterCameraToWorld.GetAxisY(),
                   front = imposterCameraToWorld.GetAxisZ();
    block.Clear();
    block.AddPropertyVector(Corvex::FastPropertyName("_TreeBillboardCameraRight"), Vector4f(right.x, right.y, right.z, 0));
    block.AddPropertyVector(Corvex::FastPropertyName("_TreeBillboardCameraUp"), Vector4f(up.x, up.y, up.z, squashFactor));
    block.AddPropertyVector(Corvex::FastPropertyName("_TreeBillboardCameraFront"), Vector4f(front.x, front.y, front.z, 0));
    block.AddPropertyVector(Corvex::FastPropertyName("_TreeBillboardCameraPos"),
                            Vector4f(cameraPosition.x, cameraPosition.y, cameraPosition.z, heightFactor));
    block.AddPropertyVector(Corvex::FastPropertyName("_TreeBillboardDistances"), Vector4f(treeDistanceSqr, 0, 0, 0));
    // Hashed last, so that the hash covers the finished contents.
    block.ComputeHash();
}

void SetTreeInstanceBlock(MaterialPropertyBlock& block, const TreeInstanceProperties& p)
{
    block.Clear();
    block.AddPropertyMatrix(Corvex::FastPropertyName("_TerrainEngineBendTree"), p.bend);
    block.AddPropertyColor(Corvex::FastPropertyName("_TreeInstanceColor"), p.color);
    block.AddPropertyVector(Corvex::FastPropertyName("_TreeInstanceScale"), p.scale);
    block.AddPropertyVector(Corvex::FastPropertyName("_SquashPlaneNormal"), p.squashPlane);
    block.AddPropertyFloat(Corvex::FastPropertyName("_SquashAmount"), p.squashAmount);
    block.AddPropertyVector(Corvex::FastPropertyName("_Wind"), p.wind);
    block.ComputeHash();
}
