/*
 * Keeps the process-wide list of enabled lights and picks the brightest from it, both for light
 * culling and for the sun. Lights are linked through nodes inside themselves, so adding and
 * removing allocates nothing. A ForEach callback must not unlink the light it is given, because
 * the walk reads that light's next link afterwards.
 */
#include "Runtime/Lighting/LightManager.h"

#include "Runtime/Lighting/Light.h"

namespace
{
LightManager* s_LightManager = nullptr;
}

// The lights outlive the manager, so their nodes must not keep pointing at a list head that is
// gone.
LightManager::~LightManager() { m_Lights.UnlinkAll(); }

void LightManager::Add(Light* light)
{
    light->GetListNode().RemoveFromList();
    m_Lights.push_back(light->GetListNode());
}

void LightManager::Remove(Light* light) { light->GetListNode().RemoveFromList(); }

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> out;
    // The mask keeps the shift within 32 bits, so layer 32 is treated as layer 0.
    const uint32_t bit = 1u << (layer & 31);
    ForEach([&](Light& light) {
        if (light.GetType() == type && (light.GetCullingMask() & bit) != 0)
            out.push_back(&light);
    });
    return out;
}

std::vector<Light*> LightManager::GetAllLights() const
{
    std::vector<Light*> out;
    ForEach([&](Light& light) { out.push_back(&light); });
    return out;
}

// Creates the manager when there is none, whereas GetLightManagerPtr returns null then.
LightManager& GetLightManager()
{
    if (s_LightManager == nullptr)
        CreateLightManager();
    return *s_LightManager;
}
LightManager* GetLightManagerPtr() { return s_LightManager; }
void CreateLightManager()
{
    if (s_LightManager == nullptr)
        s_LightManager = new LightManager();
}
void DestroyLightManager()
{
    delete s_LightManager;
    s_LightManager = nullptr;
}

float GetLightWeight(const Light& light)
{
    const ColorRGBAf& c = light.GetColor();
    float w = (0.3f * c.r + 0.59f * c.g + 0.11f * c.b) * light.GetIntensity();
    // A shadowed white light of intensity 1 weighs 16 and beats an unshadowed one of intensity 10.
    if (light.GetShadows() != 0)
        w *= 16.0f;
    return w;
}

int FindBrightestLight(Light* const* lights, int count)
{
    int best = -1;
    float bestWeight = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (lights[i]->GetRenderMode() == kRenderModeNotImportant)
            continue;
        const float w = GetLightWeight(*lights[i]);
        // Testing best first lets a light of weight 0 win when nothing heavier follows.
        if (best < 0 || w > bestWeight)
        {
            best = i;
            bestWeight = w;
        }
    }
    return best;
}

// Looks at every directional light without a camera's mask or intensity filter, so the result can
// differ from a camera's main light.
Light* FindSunLight()
{
    if (s_LightManager == nullptr)
        return nullptr;
    std::vector<Light*> directional;
    s_LightManager->ForEach([&](Light& light) {
        if (light.GetType() == kLightDirectional)
            directional.push_back(&light);
    });
    const int index = FindBrightestLight(directional.data(), int(directional.size()));
    return index >= 0 ? directional[size_t(index)] : nullptr;
}
