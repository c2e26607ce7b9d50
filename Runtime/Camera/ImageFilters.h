#pragma once
// The chain of image filters a camera passes its picture through: scripts'
// "OnRenderImage" callbacks, those marked "ImageEffectOpaque" after the
// opaque geometry and the others after everything. Each filter reads a
// source render texture and writes the next filter's input; the last one
// writes the camera's target. Spares come from the temporary pool (named
// "ImageEffects Temp") and go back to it within the run; the two camera
// textures live from Prepare to the end of the final run.
// Threading: main thread only.
// Ownership: the lists hold plain records; the textures are the pool's.
// Errors: without render-texture support Prepare logs once and DoRender
// does nothing; an exhausted pool hands a filter a null output.
#include <vector>

class RenderTexture;
namespace Velka
{
class Component;
}

struct ImageFilter
{
    using Callback = void (*)(Velka::Component* userData, RenderTexture* source, RenderTexture* destination);

    Velka::Component* userData = nullptr;
    Callback callback = nullptr;
    bool transformsToLDR = false; // "ImageEffectTransformsToLDR"
    bool afterOpaque = false;     // "ImageEffectOpaque"
};

class ImageFilters
{
public:
    // Ordered by the component's position on its game object.
    void AddImageFilter(const ImageFilter& filter);
    // Every filter with the same user data and callback, from both lists.
    void RemoveImageFilter(const ImageFilter& filter);

    void Prepare(bool renderIntoTexture, bool hdr, int antiAliasing);
    RenderTexture* GetTargetTexture(bool renderIntoTexture, bool compositesOverScreen) const;
    void DoRender(RenderTexture* target, bool renderIntoTexture, bool opaque, bool compositesOverScreen, bool hdr);

    const std::vector<ImageFilter>& GetOpaqueFilters() const { return m_OpaqueFilters; }
    const std::vector<ImageFilter>& GetFinalFilters() const { return m_Filters; }
    bool HasFilters() const { return !m_OpaqueFilters.empty() || !m_Filters.empty(); }
    RenderTexture* GetSceneTexture() const { return m_SceneTexture; }
    RenderTexture* GetSecondTexture() const { return m_SecondTexture; }
    RenderTexture* GetLastTarget() const { return m_LastTarget; }

private:
    RenderTexture* SwitchToLDR(RenderTexture* spare);
    void ReleaseTexture(RenderTexture* texture);

    std::vector<ImageFilter> m_OpaqueFilters;
    std::vector<ImageFilter> m_Filters;
    RenderTexture* m_SceneTexture = nullptr;
    RenderTexture* m_SecondTexture = nullptr;
    RenderTexture* m_LastTarget = nullptr;
};
