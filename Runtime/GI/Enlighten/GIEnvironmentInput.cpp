/*
 * Condenses the lighting inputs of realtime GI into 128-bit hashes and finds the scene objects
 * they come from. Each hash is a chain: the result of one step seeds the next, so the order and
 * byte width of the values are part of the result, and changing either changes the hash. A zero
 * environment hash stands for no ambient light to process. The rest collects active lights,
 * resolves instance IDs to objects of one exact class and picks the meta pass of a material's
 * shader.
 */
#include "Runtime/GI/Enlighten/GIEnvironmentInput.h"

#include "Runtime/Core/Utilities/SpookyHash.h"
#include "Runtime/GI/Enlighten/GIInputHashes.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightManager.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPass.h"

namespace
{
// Both halves of the seed go in as the hash's start values and come back as its result, which is
// what links the steps.
Hash128 EnvironmentChain(const void* data, size_t length, Hash128 seed)
{
    SpookyHash::Hash128(data, length, &seed.hashData.u64[0], &seed.hashData.u64[1]);
    return seed;
}

// Hashes the raw bytes of the value, so it suits plain numbers; padding inside a struct would make
// equal values hash differently.
template<class T>
Hash128 EnvironmentChainValue(const T& value, const Hash128& seed)
{
    return EnvironmentChain(&value, sizeof(value), seed);
}

// Alpha is scaled along with the colour.
ColorRGBAf ScaledColour(const ColorRGBAf& c, float s) { return ColorRGBAf(c.r * s, c.g * s, c.b * s, c.a * s); }

Hash128 ColourBytesHash(const ColorRGBAf& colour, const Hash128& seed)
{
    const float rgba[4] = {colour.r, colour.g, colour.b, colour.a};
    return EnvironmentChain(rgba, sizeof(rgba), seed);
}

// Without a sun, or with one that has no transform, the result is (0, 0, -1), the same as for an
// unrotated sun.
Vector3f EnvironmentSunDirection(const RenderSettings& settings)
{
    const Light* sun = settings.GetSun();
    Velka::GameObject* go = sun != nullptr ? sun->GetGameObjectPtr() : nullptr;
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    return transform != nullptr ? transform->TransformDirection(Vector3f(0, 0, -1)) : Vector3f(0, 0, -1);
}

// The class ID must match exactly, so objects of derived classes are refused too. That check is
// what permits the static cast.
template<class T>
T* FindExactly(int instanceID, int classID)
{
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && int(object->GetClassID()) == classID ? static_cast<T*>(object) : nullptr;
}
} // namespace

Hash128 GetEnvironmentHash()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    // Written as a negated comparison so that a NaN intensity also ends here.
    if (settings == nullptr || !(settings->GetAmbientIntensity() > 0.0f))
        return Hash128();
    const float intensity = settings->GetAmbientIntensity();
    const int32_t linear = GetActiveColorSpace() == kLinearColorSpace ? 1 : 0;
    const int mode = settings->GetAmbientMode();
    if (mode == 0)
    {
        // Without a skybox material this mode falls through to the flat sky colour at the end, as
        // do modes other than 0 and 1.
        if (auto* sky = dynamic_cast<Velka::Material*>(settings->GetSkyboxMaterial()))
        {
            const Vector3f sun = EnvironmentSunDirection(*settings);
            const float direction[3] = {sun.x, sun.y, sun.z};
            const Hash128 quantised = HashQuantizedVector3(direction);
            Hash128 h = EnvironmentChain(&quantised, sizeof(quantised), HashMaterialContent(sky));
            h = EnvironmentChainValue(linear, h);
            return EnvironmentChainValue(intensity, h);
        }
    }
    else if (mode == 1)
    {
        // The intensity enters only through the scaled colours: (0.5, 0.5, 0.5, 0.5) at intensity
        // 2 hashes like (1, 1, 1, 1) at intensity 1.
        Hash128 h = ColourBytesHash(ScaledColour(settings->GetAmbientSkyColor(), intensity), Hash128());
        h = ColourBytesHash(ScaledColour(settings->GetAmbientEquatorColor(), intensity), h);
        h = ColourBytesHash(ScaledColour(settings->GetAmbientGroundColor(), intensity), h);
        return EnvironmentChainValue(linear, h);
    }
    const ColorRGBAf sky = ScaledColour(settings->GetAmbientSkyColor(), intensity);
    // Black counts as no environment whatever its alpha.
    if (sky.r == 0.0f && sky.g == 0.0f && sky.b == 0.0f)
        return Hash128();
    return ColourBytesHash(sky, Hash128());
}

Hash128 GetLightHash(const Light& light)
{
    Hash128 h = EnvironmentChainValue(int32_t(light.GetType()), Hash128());
    Velka::GameObject* go = light.GetGameObjectPtr();
    const Transform* transform = go != nullptr ? go->QueryComponentTransform() : nullptr;
    Matrix4x4f matrix = transform != nullptr ? transform->GetLocalToWorldMatrix() : Matrix4x4f::identity;
    // A directional light acts the same from any position, so its translation is cleared and
    // moving it leaves the hash unchanged.
    if (light.GetType() == kLightDirectional)
    {
        matrix.Get(0, 3) = 0.0f;
        matrix.Get(1, 3) = 0.0f;
        matrix.Get(2, 3) = 0.0f;
        matrix.Get(3, 3) = 1.0f;
    }
    const Hash128 quantised = HashQuantizedMatrix(matrix.GetPtr());
    h = EnvironmentChain(&quantised, sizeof(quantised), h);
    h = EnvironmentChainValue(light.GetRange(), h);
    h = EnvironmentChainValue(light.GetSpotAngle(), h);
    h = ColourBytesHash(light.GetColor(), h);
    h = EnvironmentChainValue(light.GetIntensity(), h);
    h = EnvironmentChainValue(light.GetBounceIntensity(), h);
    h = EnvironmentChainValue(int32_t(light.GetShadows()), h);
    // These zeros describe nothing about the light but still alter the chain, so dropping one
    // would change the hash of every light.
    const int32_t zero32 = 0;
    const int64_t zero64 = 0;
    h = EnvironmentChainValue(zero32, h);
    h = EnvironmentChainValue(zero32, h);
    return EnvironmentChainValue(zero64, h);
}

// Appends to the list without clearing it and returns only the number added by this call.
int CollectLights(std::vector<Light*>& out, int lightmappingMask, bool takeAll)
{
    int added = 0;
    GetLightManager().ForEach([&](const Light& light) {
        if (light.IsPersistent() || !light.GetEnabled())
            return;
        const Velka::GameObject* go = light.GetGameObjectPtr();
        if (go == nullptr || !go->IsActive())
            return;
        // Every bit of the light's mode must be in the mask. Mask 6 accepts modes 2 and 4 but not
        // 1, and mode 0 passes any mask.
        if (!takeAll && (light.GetLightmappingForBake() & ~lightmappingMask) != 0)
            return;
        out.push_back(const_cast<Light*>(&light));
        ++added;
    });
    return added;
}

MeshRenderer* FindMeshRendererByInstanceID(int instanceID) { return FindExactly<MeshRenderer>(instanceID, 23); }

Light* FindLightByInstanceID(int instanceID) { return FindExactly<Light>(instanceID, 108); }

Velka::Component* FindTerrainByInstanceID(int instanceID) { return FindExactly<Velka::Component>(instanceID, 218); }

// Searches from the end, so the last meta pass wins: with meta passes at 0 and 2 the index is 2.
// Whenever the result is null the index is -1.
Corvex::Pass* GetMetaPass(const Velka::Material* material, int& index)
{
    index = -1;
    const Shader* shader = material != nullptr ? material->GetShader() : nullptr;
    const Corvex::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->subShaders.empty())
        return nullptr;
    const Corvex::SubShader& sub = parsed->GetActiveSubShader();
    for (size_t i = sub.passes.size(); i-- > 0;)
    {
        if (sub.passes[i] != nullptr && sub.passes[i]->GetLightMode() == Corvex::kLightModeMeta)
        {
            index = int(i);
            return sub.passes[i];
        }
    }
    return nullptr;
}

int GetMetaPassIndex(const Velka::Material* material)
{
    int index = -1;
    GetMetaPass(material, index);
    return index;
}
