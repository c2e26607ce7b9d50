#include "Runtime/Camera/HaloManager.h"

#include <algorithm>

namespace
{
HaloManager* s_HaloManager = nullptr;
constexpr int kHaloRenderQueue = 3000;
} // namespace

HaloManager* HaloManager::Get() { return s_HaloManager; }

int HaloManager::AddHalo(const Object* owner)
{
    if (owner == nullptr)
        return 0;
    Halo halo;
    halo.handle = m_NextHandle++;
    halo.owner = owner;
    m_Halos.push_back(halo);
    return halo.handle;
}

void HaloManager::UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask)
{
    for (Halo& halo : m_Halos)
        if (halo.handle == handle)
        {
            halo.position = position;
            halo.color = color;
            halo.size = size;
            halo.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(const Object* owner)
{
    m_Halos.erase(std::remove_if(m_Halos.begin(), m_Halos.end(), [owner](const Halo& h) { return h.owner == owner; }), m_Halos.end());
}

void InitializeHaloManager()
{
    if (s_HaloManager != nullptr)
        return;
    s_HaloManager = new HaloManager();
    GetRenderManager().AddRenderable(kHaloRenderQueue, s_HaloManager);
}

void CleanupHaloManager()
{
    if (s_HaloManager == nullptr)
        return;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->RemoveRenderable(s_HaloManager);
    delete s_HaloManager;
    s_HaloManager = nullptr;
}
