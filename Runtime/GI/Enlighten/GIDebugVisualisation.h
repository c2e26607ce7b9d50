#pragma once
// The GI debug view: a script picks one renderer of the scene mapping at a
// time (or cycles through them on a timer); after each camera has rendered
// the view draws a debug texture of that renderer's GI system full-screen
// with a border, the renderer's realtime lightmap UVs as a wireframe over
// it, and the renderer's bounds as a box in the scene.
// Threading: main thread only.
// Ownership: the singleton owns its debug texture; the three materials live
// for the whole run.
// Errors: none logged; missing shaders or textures draw nothing.
#include <span>
#include <vector>

#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/HookTable.h"

class Camera;
class Texture2D;

struct GIDebugRect
{
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const GIDebugRect& a, const GIDebugRect& b)
    {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    }
};
struct GIDebugPanelLayout
{
    GIDebugRect inner; // the texture
    GIDebugRect outer; // the border behind it
};
// The texture's panel on a screen of screenWidth x screenHeight: as large
// as fits with border 1 and margin 4, keeping the texture's aspect.
GIDebugPanelLayout CalculateGIDebugPanelLayout(float screenWidth, float screenHeight, int textureWidth, int textureHeight);

class GIDebugVisualisation
{
public:
    struct Entry
    {
        int rendererInstanceID;
        Hash128 system;
    };

    static GIDebugVisualisation* Get();
    static bool Exists() { return Get() != nullptr; }
    // The start-up and clean-up of the singleton.
    static void Initialize();
    static void Cleanup();
    // After a camera rendered: cycling, then the drawing.
    static void RenderForCamera(Camera& camera);

    // One entry per record of the scene mapping's renderers, a chunked
    // terrain once (at the first renderer of its first chunk system).
    static std::vector<Entry> BuildRendererList();

    void ResetTexture();
    void SetCycleMode(bool on);
    void SetCycleMode(bool on, double now);
    void SetCyclePaused(bool paused) { m_CyclePaused = paused; }
    void CycleSkipInstances(int count);
    void CycleSkipSystems(int count);
    // The timer step of RenderForCamera at this time.
    void UpdateCycle(double now);

    bool GetCycleMode() const { return m_CycleMode; }
    bool GetCyclePaused() const { return m_CyclePaused; }
    int GetTextureType() const { return m_TextureType; }
    void SetTextureType(int type) { m_TextureType = type; }
    int GetSelectedRenderer() const { return m_SelectedRenderer; }
    const Hash128& GetSelectedSystem() const { return m_SelectedSystem; }
    int GetCurrentIndex() const { return m_CurrentIndex; }
    float GetCycleInterval() const { return m_CycleInterval; }
    Texture2D* GetTexture() const { return m_Texture; }

private:
    void Select(const std::vector<Entry>& entries, int index);
    void UpdateTexture();
    void Draw(Camera& camera);

    int m_SelectedRenderer = 0;
    int m_TextureType = 3;
    Hash128 m_SelectedSystem;
    Hash128 m_TextureVersion;
    Texture2D* m_Texture = nullptr;
    int m_FilterMode = 0;
    bool m_CycleMode = false;
    bool m_CyclePaused = false;
    int m_CurrentIndex = 0;
    float m_CycleInterval = 2.0f;
    double m_NextCycleTime = 0;
};

// The GI library's hook rows: the camera's after-render step.
std::span<const HookRow> GIEnlightenHookRows();
