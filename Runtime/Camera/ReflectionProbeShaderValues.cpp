/*
 * Writes the two reflection probes chosen for a renderer into the device's built-in shader
 * parameters. SetReflectionProbeShaderValues walks both slots, takes each slot's parameter names
 * from a fixed table, and sends the texture through BindProbeTexture and the vectors straight to
 * the built-in values. The comparisons tell whether two sets hold the same values.
 */
#include "Runtime/Camera/ReflectionProbeShaderValues.h"

#include "Runtime/Camera/RenderLoopShared.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/Texture.h"

namespace
{
struct ProbeSlotNames
{
    const char* texture;
    const char* hdr;
    const char* boxMin;
    const char* boxMax;
    const char* position;
};
constexpr ProbeSlotNames kProbeSlotNames[2] = {
    {"velka_SpecCube0", "velka_SpecCube0_HDR", "velka_SpecCube0_BoxMin", "velka_SpecCube0_BoxMax", "velka_SpecCube0_ProbePosition"},
    {"velka_SpecCube1", "velka_SpecCube1_HDR", "velka_SpecCube1_BoxMin", "velka_SpecCube1_BoxMax", "velka_SpecCube1_ProbePosition"},
};

void BindProbeTexture(GfxDevice& device, const char* name, TextureID id)
{
    int index = -1;
    if (!IsBuiltinTexParam(name, index))
        return;
    // ID 0 and an ID that finds no texture both fall through to the black cube, so the slot does
    // not keep the cube of the renderer drawn before.
    Texture* texture = id != 0 ? Texture::FindTextureByID(id) : nullptr;
    if (texture == nullptr)
        texture = BuiltinTextures::GetBlackCubeTexture();
    Vector4f texelSize, decodeValues;
    Corvex::TexEnv::AssignTexture(device.GetBuiltinParamValues().textures[index],
                                  texture != nullptr ? &texture->GetShaderTexture() : nullptr, texelSize, -1, decodeValues, -1);
}
} // namespace

bool operator==(const ReflectionProbeShaderSlot& a, const ReflectionProbeShaderSlot& b)
{
    return a.texture == b.texture && a.bounds.GetCenter() == b.bounds.GetCenter() && a.bounds.GetExtent() == b.bounds.GetExtent() &&
           a.hdrDecode == b.hdrDecode && a.positionAndBoxProjection == b.positionAndBoxProjection;
}

// Order counts: two different probes swapped compare unequal, even with the blend turned round to
// match.
bool operator==(const ReflectionProbeShaderValues& a, const ReflectionProbeShaderValues& b)
{
    return a.blend == b.blend && a.probes[0] == b.probes[0] && a.probes[1] == b.probes[1];
}

void SetReflectionProbeShaderValues(GfxDevice& device, const ReflectionProbeShaderValues& data)
{
    for (int i = 0; i < 2; ++i)
    {
        const ReflectionProbeShaderSlot& slot = data.probes[i];
        const ProbeSlotNames& names = kProbeSlotNames[i];
        BindProbeTexture(device, names.texture, slot.texture);
        RenderLoopBuiltinVector(device, names.hdr) = slot.hdrDecode;
        // The extent is half the size: centre 5 and extent 2 give 3 to 7 on an axis. A blend of
        // 0.75 then puts 0.75 beside the first minimum and 0.25 beside the second.
        const Vector3f lo = slot.bounds.GetCenter() - slot.bounds.GetExtent();
        const Vector3f hi = slot.bounds.GetCenter() + slot.bounds.GetExtent();
        RenderLoopBuiltinVector(device, names.boxMin) = Vector4f(lo.x, lo.y, lo.z, i == 0 ? data.blend : 1.0f - data.blend);
        RenderLoopBuiltinVector(device, names.boxMax) = Vector4f(hi.x, hi.y, hi.z, 0.0f);
        RenderLoopBuiltinVector(device, names.position) = slot.positionAndBoxProjection;
    }
}
