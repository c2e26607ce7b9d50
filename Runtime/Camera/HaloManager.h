#pragma once
// Halos: the halo manager's records (world position, colour, size, layer
// bit), kept in insertion order and found by handle, and their drawing at
// render queue 3000 as one triangle strip of camera-facing patches. The
// manager sits in the render manager's renderables from
// InitializeHaloManager to CleanupHaloManager.
// Threading: main thread only.
// Errors: unknown handles are ignored; records past the first
// kMaxDrawnHalos are not drawn (said once in the log).
#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

namespace Velka
{
class Material;
}

class HaloManager : public Renderable
{
public:
    struct Halo
    {
        Vector3f position = Vector3f(0, 0, 0);
        ColorRGBA32 color = ColorRGBA32(0, 0, 0, 255);
        float size = 1.0f;
        int handle = 0;
        uint32_t layerMask = 1;
    };
    // One strip of 21 vertices a halo within 16-bit vertex counts.
    static constexpr int kMaxDrawnHalos = 3120;
    static constexpr int kVerticesPerHalo = 21;

    ~HaloManager() override;

    static HaloManager* Get();

    // The last record's handle + 1 (1 for an empty list).
    int AddHalo();
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask);
    // Later records move down, keeping their order.
    void RemoveHalo(int handle);
    const std::vector<Halo>& GetHalos() const { return m_Halos; }

    // Made from "Hidden/Internal-Halo" on first need; null while it is missing.
    Velka::Material* GetMaterial();

    void RenderRenderable(const CullResults& cullResults) override;

private:
    std::vector<Halo> m_Halos;
    int m_MaterialID = 0;
    bool m_SaidDropped = false;
};

// Makes the manager and lists it at queue 3000; nothing when it exists.
void InitializeHaloManager();
// Unlists it, frees its records and clears the pointer.
void CleanupHaloManager();
