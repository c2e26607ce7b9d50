#pragma once
// The process-wide list of lights that are enabled on active game objects,
// in the order they were enabled. Made by the render settings' class
// initialisation and deleted by its clean-up.
// Threading: main thread only.
// Ownership: the list links live in the lights; the manager owns nothing.
#include <cstdint>
#include <vector>

#include "Runtime/Scene/ListNode.h"

class Light;

class LightManager
{
public:
    LightManager() = default;
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Unlinks the light from any list, then appends it.
    void Add(Light* light);
    void Remove(Light* light);
    // In list order: those of the type whose culling mask has the layer's bit.
    std::vector<Light*> GetLights(int type, int layer) const;
    std::vector<Light*> GetAllLights() const;
    bool IsEmpty() const { return m_Lights.empty(); }

    template<class Function>
    void ForEach(Function&& function) const
    {
        for (const ListElement* e = m_Lights.begin(); e != m_Lights.end(); e = e->GetNext())
            function(*static_cast<const ListNode<Light>*>(e)->GetData());
    }

private:
    ListHead m_Lights;
};

LightManager& GetLightManager();
LightManager* GetLightManagerPtr();
void CreateLightManager();
void DestroyLightManager();

// 0.3 r + 0.59 g + 0.11 b of colour × intensity, × 16 with shadows.
float GetLightWeight(const Light& light);
// Index of the heaviest light whose render mode is not "not important"; a
// later light wins only when strictly heavier; -1 when none qualifies.
int FindBrightestLight(Light* const* lights, int count);
// The brightest registered directional light, or null.
Light* FindSunLight();
