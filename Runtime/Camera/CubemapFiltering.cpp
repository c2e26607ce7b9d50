#include "Runtime/Camera/CubemapFiltering.h"

#include <cmath>

#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

namespace cubemipfilter
{
// Held by instance ID: materials freed with every object are made again,
// never used freed, and an ID that now names another material is not taken.
int s_BlurMaterial = 0;
int s_CopyMaterial = 0;
void ForgetMaterials(void*) { s_BlurMaterial = s_CopyMaterial = 0; }
InitAndCleanupRegistration s_MaterialCleanup(ProcessStatic::CubemapFilteringMaterials, nullptr, &ForgetMaterials);

// The kept material, else the shader to make it from; both null when the
// shader cannot be found.
struct MaterialSource
{
    Velka::Material* material = nullptr;
    Shader* shader = nullptr;
};
MaterialSource FindMaterialSource(int kept, const char* shaderName)
{
    const VelkaStr name(shaderName);
    if (auto* material = dynamic_cast<Velka::Material*>(Object::IDToPointer(kept)))
        if (Shader* shader = material->GetShader(); shader != nullptr && shader->GetShaderName() == name)
            return {material, shader};
    ScriptMapper* mapper = GetScriptMapper();
    return {nullptr, mapper != nullptr ? mapper->FindShader(name) : nullptr};
}
Velka::Material* MakeMaterialIfNeeded(int& kept, const MaterialSource& source)
{
    if (source.material != nullptr)
        return source.material;
    Velka::Material* material = Velka::Material::CreateMaterial(source.shader, 61);
    kept = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

// One call's drawing: the pass of the current material, the running depth
// and the size of the last face drawn.
class FaceDrawer
{
public:
    FaceDrawer(GfxDevice& device, int faceMask) : m_Device(device), m_FaceMask(faceMask) {}

    void UseMaterial(Velka::Material& material)
    {
        Shader* shader = material.GetShader();
        m_Pass.channels = material.SetPassSlow(0, GetDefaultPassContext(), shader != nullptr ? shader->GetActiveSubShaderIndex() : 0);
    }
    // Every face of the mask: source into target at mip, with the values of
    // the current phase (level, and the blur's extra three when blurring).
    void DrawFaces(RenderTexture& source, RenderTexture& target, int mip, float level, const float* blur)
    {
        const int size = target.GetWidth() >> mip;
        for (int face = 0; face < 6; ++face)
        {
            if ((m_FaceMask & (1 << face)) == 0)
                continue;
            MaterialPropertyBlock& p = m_Pass.properties;
            p.ReplacePropertyTexture(Corvex::FastPropertyName("_MainTex"), kTexDimCube, source.GetTextureID());
            p.ReplacePropertyFloat(Corvex::FastPropertyName("_Level"), level);
            if (blur != nullptr)
            {
                p.ReplacePropertyFloat(Corvex::FastPropertyName("_Texel"), blur[0]);
                p.ReplacePropertyFloat(Corvex::FastPropertyName("_Scale"), blur[1]);
                p.ReplacePropertyFloat(Corvex::FastPropertyName("_Radius"), blur[2]);
            }
            DrawCubeFace(mip, target, m_Device, m_Pass, face, m_Depth);
            m_Depth -= kCubeFaceDepthStep;
            m_LastDrawnSize = size;
        }
    }
    int LastDrawnSize() const { return m_LastDrawnSize; }

private:
    GfxDevice& m_Device;
    int m_FaceMask;
    CubeFacePassState m_Pass;
    float m_Depth = kCubeFaceFirstDepth;
    int m_LastDrawnSize = 0;
};

// The level the final pass reads for a target mip: L + frac from the
// blur width w, L counting down from 7 to the first 2^(L+1) within w.
float RoughnessLevel(float w, bool lastLevel)
{
    if (lastLevel)
        return 7.0f;
    int level = 7;
    while (level > 0 && float(1 << (level + 1)) > w)
        --level;
    const float base = float(1 << (level + 1));
    return float(level) + (w - base) / base;
}
} // namespace cubemipfilter

void DrawCubeFace(int mip, RenderTexture& target, GfxDevice& device, CubeFacePassState& pass, int face, float depth)
{
    RenderTexture::SetActive(&target, mip, face);
    if (gGraphicsCaps.clearColorUnderSkybox)
    {
        const float red[4] = {1, 0, 0, 0};
        device.Clear(1, red, 1.0f, 0);
    }
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    // Programs that take the quad through the matrices see the face's
    // projection alone.
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetWorldMatrix(identity);
    device.SetShaderProperties(pass.properties);
    pass.properties.Clear();
    // Quad corners (0,0) (0,1) (1,1) (1,0) take face corners 0, 3, 2, 1.
    static const float kX[4] = {0, 0, 1, 1};
    static const float kY[4] = {0, 1, 1, 0};
    static const int kCorner[4] = {0, 3, 2, 1};
    device.ImmediateBegin(kPrimitiveQuads, pass.channels);
    for (int i = 0; i < 4; ++i)
    {
        const float* dir = kCubemapFaceCorners[face][kCorner[i]];
        device.ImmediateTexCoordAll(dir[0], dir[1], dir[2]);
        device.ImmediateVertex(kX[i], kY[i], depth);
    }
    device.ImmediateEnd();
}

int FilterCubemapMips(RenderTexture* a, RenderTexture* b, bool skipCopy, int faceMask, int firstMip, int lastMip, bool finalPass)
{
    using namespace cubemipfilter;
    if (a == nullptr || b == nullptr)
        return -1;
    // Both shaders are found before either material is made.
    const MaterialSource blurSource = FindMaterialSource(s_BlurMaterial, "Hidden/CubeBlur");
    const MaterialSource copySource = FindMaterialSource(s_CopyMaterial, "Hidden/CubeCopy");
    if (blurSource.shader == nullptr || copySource.shader == nullptr)
        return -1;
    Velka::Material* blur = MakeMaterialIfNeeded(s_BlurMaterial, blurSource);
    Velka::Material* copy = MakeMaterialIfNeeded(s_CopyMaterial, copySource);
    if (blur == nullptr || copy == nullptr)
        return -1;

    GfxDevice& device = GetGfxDevice();
    a->SetFilterMode(kTexFilterNearest);
    b->SetFilterMode(kTexFilterNearest);
    GfxMatrixStateSaver matrices(device);
    GfxDeviceFrameScope frame(device);
    FaceDrawer drawer(device, faceMask);
    const bool same = a == b;
    const int size = a->GetWidth();

    // Blur: level m from level m - 1, odd levels into B, even ones into A.
    bool reachedLast = false;
    int m = 1;
    for (; (size >> m) > 0; ++m)
    {
        const int half = size >> m;
        if (m >= firstMip && m <= lastMip)
        {
            const float values[3] = {1.0f / float(half), 1.0f, 3.0f};
            drawer.UseMaterial(*blur);
            if ((m & 1) != 0)
                drawer.DrawFaces(*a, *b, m, float(m - 1), values);
            else
                drawer.DrawFaces(*b, *a, m, float(m - 1), values);
        }
        else if (m == firstMip - 1 && !same && (m & 1) != 0 && !skipCopy)
        {
            // The next blurred level reads its source from B.
            drawer.UseMaterial(*copy);
            drawer.DrawFaces(*a, *b, m, float(m), nullptr);
        }
        reachedLast = half == 1;
    }

    int result = 0;
    // With one texture the final pass would read the very level it writes,
    // so it runs only with two.
    if (reachedLast && finalPass && !same)
    {
        // B takes the levels that only A holds, so it has the whole chain.
        drawer.UseMaterial(*copy);
        for (int level = 0; (size >> level) > 0; ++level)
            if (level < firstMip || (level & 1) == 0)
                drawer.DrawFaces(*a, *b, level, float(level), nullptr);
        const float step = 1.0f / float(m - 1);
        b->SetFilterMode(kTexFilterTrilinear);
        for (int level = 1; (size >> level) > 0; ++level)
        {
            const float f = float(level) * step;
            const float w = std::pow(f, 1.5f) * 2.0f * float(size);
            drawer.DrawFaces(*b, *a, level, RoughnessLevel(w, (size >> level) == 1), nullptr);
        }
        result = (faceMask & (1 << 5)) != 0 ? 1 : 0;
    }
    else if (!same)
    {
        // Odd levels of this call back from B into A.
        drawer.UseMaterial(*copy);
        for (int level = 1; (size >> level) > 0; level += 2)
            if (level >= firstMip && level <= lastMip)
                drawer.DrawFaces(*b, *a, level, float(level), nullptr);
        result = drawer.LastDrawnSize() == 1 && (faceMask & (1 << 5)) != 0 ? 1 : 0;
    }

    RenderTexture::SetActive(nullptr);
    if (result == 1)
        a->SetFilterMode(kTexFilterTrilinear);
    return result;
}
