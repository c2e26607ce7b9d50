#pragma once
// The halo manager's records: one per light with a halo (owner, world
// position, colour, size, layer mask), kept in a list and handed out by
// handle. It sits in the render manager's renderables at queue 3000 from
// InitializeHaloManager to CleanupHaloManager. It draws no halos: its render
// adds nothing to the frame.
// Threading: main thread only.
// Errors: unknown handles and owners are ignored.
#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Vector3.h"

class Object;

class HaloManager : public Renderable
{
public:
    struct Halo
    {
        int handle = 0;
        const Object* owner = nullptr;
        Vector3f position = Vector3f(0, 0, 0);
        ColorRGBA32 color;
        float size = 0.0f;
        uint32_t layerMask = 0;
    };

    static HaloManager* Get();

    // 0 when there is no owner.
    int AddHalo(const Object* owner);
    void UpdateHalo(int handle, const Vector3f& position, ColorRGBA32 color, float size, uint32_t layerMask);
    void RemoveHalo(const Object* owner);
    const std::vector<Halo>& GetHalos() const { return m_Halos; }

    void RenderRenderable(const CullResults&) override {}

private:
    std::vector<Halo> m_Halos;
    int m_NextHandle = 1;
};

// Makes the manager and lists it at queue 3000; nothing when it exists.
void InitializeHaloManager();
// Unlists it, frees its records and clears the pointer.
void CleanupHaloManager();
