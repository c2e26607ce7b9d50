/*
 * Copies or filters a texture into a render target by drawing a full-screen quad with a material.
 * Both material blits follow one path: set the target, bind the source as "_MainTex" for the
 * duration, load a full-screen matrix, then apply each pass and draw its quad. BlitCopy chooses
 * between that path, using a cached copy material, and grabbing pixels from the current target.
 * The filter globals change only which depth surface is paired with the final target.
 */
#include "Runtime/Camera/Blit.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderingCommandBuffer.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Misc/InitializeAndCleanup.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderTexture.h"

// While this is set, drawing into gFilterFinalTarget uses the depth of gFilterCameraTexture,
// provided their sizes match; see GetRenderTargetSurfaces.
bool gFilterDepthShareActive = false;
RenderTexture* gFilterCameraTexture = nullptr;
RenderTexture* gFilterFinalTarget = nullptr;

namespace blit
{
// Held by instance ID: a copy material destroyed behind the cache's back
// (every object freed at once, say) is made again, never used freed.
int s_CopyMaterial = 0;
// Only forgets the ID and destroys nothing; the next GetBlitCopyMaterial creates a material again.
void ForgetCopyMaterial(void*) { s_CopyMaterial = 0; }
InitAndCleanupRegistration s_CopyMaterialCleanup(ProcessStatic::CopyMaterial, nullptr, &ForgetCopyMaterial);

// Read together, the corners are (0,0), (0,1), (1,1) and (1,0). They go round the edge of the unit
// square, as a quad needs; another order could make it cross itself.
const float kQuadX[4] = {0, 0, 1, 1};
const float kQuadY[4] = {0, 1, 1, 0};

// The quad's texture coordinate of a corner, extent 1 unless given.
Vector2f QuadUV(int corner, float extentU, float extentV, bool flip)
{
    // The mirroring stays inside the extent. With extentV 0.75 and flip, corner 0 gets 0.75 and
    // corner 1 gets 0, so the padding beyond 0.75 is not reached.
    const float v = flip ? (1.0f - kQuadY[corner]) * extentV : kQuadY[corner] * extentV;
    return Vector2f(kQuadX[corner] * extentU, v);
}

// Covers the unit square, so it fills the target only under the full-screen matrix that the caller
// has loaded.
void DrawFullScreenQuad(GfxDevice& device, const ChannelAssigns* channels, float extentU, float extentV, bool flip)
{
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateColor(1, 1, 1, 1);
    for (int corner = 0; corner < 4; ++corner)
    {
        const Vector2f uv = QuadUV(corner, extentU, extentV, flip);
        device.ImmediateTexCoordAll(uv.x, uv.y, 0.0f);
        device.ImmediateVertex(kQuadX[corner], kQuadY[corner], 0.1f);
    }
    device.ImmediateEnd();
}

// A material without a shader gives index 0.
int ActiveSubShader(Velka::Material& material)
{
    Shader* shader = material.GetShader();
    return shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
}

// Steps 1-2 of both blits: the destination made active when asked (or when
// random-write targets are bound, or the active target is multisampled).
void SetBlitTarget(GfxDevice& device, RenderTexture* destination, bool setTarget, int cubeFace)
{
    uint32_t flags = 0;
    if (RenderTexture* active = RenderTexture::GetActive(0); active != nullptr && active->GetAntiAliasing() > 1)
    {
        setTarget = true;
        flags = kRTSetActiveResolveBound;
    }
    // Without a request, a multisampled active target or random-write targets, drawing goes on
    // into whatever target is already active.
    if (!setTarget && !device.HasRandomWriteTargets())
        return;
    GfxRenderTargetSetup setup{};
    if (!GetRenderTargetSurfaces(destination, setup.color[0], setup.depth))
        return;
    setup.colorCount = 1;
    setup.mipLevel = 0;
    setup.cubemapFace = cubeFace;
    setup.flags = flags;
    // Runs parallel to setup.color: entry 0 is the texture behind colour surface 0, and null
    // stands for the back buffer.
    RenderTexture* textures[1] = {destination};
    RenderTexture::SetActive(setup, textures, flags);
}

// "_MainTex" bound to the source for the blit's duration.
class MainTexScope
{
public:
    MainTexScope(Velka::Material& material, Texture* source) : m_Material(material), m_Name("_MainTex")
    {
        // A null source, or a material without the property, leaves the material untouched, and
        // the destructor then skips it as well.
        m_Bound = source != nullptr && material.HasProperty(m_Name);
        if (m_Bound)
            material.SetTexture(m_Name, static_cast<Object*>(source));
    }
    ~MainTexScope()
    {
        // The slot becomes null and an earlier texture is not brought back, so a caller that
        // relies on its own "_MainTex" must set it again after a blit.
        if (m_Bound)
            m_Material.SetTexture(m_Name, nullptr);
    }
    MainTexScope(const MainTexScope&) = delete;
    MainTexScope& operator=(const MainTexScope&) = delete;

private:
    Velka::Material& m_Material;
    Corvex::FastPropertyName m_Name;
    bool m_Bound;
};
} // namespace blit

// A null texture means the back buffer. When the texture cannot be created the result is false and
// neither handle is written, so callers must test it before using them.
bool GetRenderTargetSurfaces(RenderTexture* texture, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    GfxDevice& device = GetGfxDevice();
    if (texture == nullptr)
    {
        device.GetBackBufferColorSurface(&color);
        device.GetBackBufferDepthSurface(&depth);
        return true;
    }
    if (!texture->Create())
        return false;
    RenderTexture* camera = gFilterCameraTexture;
    // Colour and depth are used together as one target, so the camera's depth is borrowed only at
    // equal width and height; otherwise the texture keeps its own.
    if (gFilterDepthShareActive && texture == gFilterFinalTarget && camera != nullptr && camera->GetWidth() == texture->GetWidth() &&
        camera->GetHeight() == texture->GetHeight())
    {
        camera->Create();
        color = texture->GetColorSurfaceHandle();
        depth = camera->GetDepthSurfaceHandle();
        return true;
    }
    color = texture->GetColorSurfaceHandle();
    depth = texture->GetDepthSurfaceHandle();
    return true;
}

// Draws one pass, or all of them in order when pass is -1. The material must not be null, as it is
// dereferenced without a test.
void BlitWithMaterial(Texture* source, RenderTexture* destination, Velka::Material* material, int pass, bool setTarget, int cubeFace)
{
    GfxDevice& device = GetGfxDevice();
    blit::SetBlitTarget(device, destination, setTarget, cubeFace);
    blit::MainTexScope mainTex(*material, source);
    // A negative texel height is taken to mean an image stored upside down, so v is mirrored to
    // draw it upright.
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    float extentU = 1.0f, extentV = 1.0f;
    // A padded texture: only the part that holds data is sampled.
    if (source != nullptr && source->GetUsageMode() == kTexUsageNeverRescale && source->GetGLWidth() > 0 && source->GetGLHeight() > 0)
    {
        // For example, 768 data columns in a texture 1024 wide give extentU 0.75. The tests above
        // keep both divisors above zero.
        extentU = float(source->GetDataWidth()) / float(source->GetGLWidth());
        extentV = float(source->GetDataHeight()) / float(source->GetGLHeight());
    }
    // Must come before the new matrix is loaded, since it is the caller's matrices that are to be
    // saved.
    GfxMatrixStateSaver matrices(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    const int passCount = material->GetPassCount();
    // The range is half open: pass 2 runs only p = 2, while -1 on a material with three passes
    // runs 0, 1 and 2. On that material, pass 3 is reported and draws nothing.
    int first = pass, last = pass + 1;
    if (pass == -1)
        first = 0, last = passCount;
    else if (pass < 0 || pass >= passCount)
    {
        VELKA_ERROR_OBJECT_RETURN(
            Format("Invalid pass number (%d) for Graphics.Blit. Material=%s, npasses=%d", pass, material->GetName(), passCount).c_str(),
            material->GetInstanceID(), );
    }
    const int subShader = blit::ActiveSubShader(*material);
    for (int p = first; p < last; ++p)
        // A pass that yields no channels draws no quad.
        if (const ChannelAssigns* channels = material->SetPassSlow(p, GetDefaultPassContext(), subShader))
            blit::DrawFullScreenQuad(device, channels, extentU, extentV, flip);
}

// Samples the source at several shifted positions in one draw, by giving each tap its own texture
// coordinate set. Offsets are in texels and the array must hold at least tapCount entries. The
// target is always set and every pass of the material runs.
void BlitMultiTap(Texture* source, RenderTexture* destination, Velka::Material* material, int tapCount, const Vector2f* offsets,
                  int cubeFace)
{
    GfxDevice& device = GetGfxDevice();
    blit::SetBlitTarget(device, destination, true, cubeFace);
    blit::MainTexScope mainTex(*material, source);
    const bool flip = source != nullptr && source->GetTexelSizeY() < 0.0f;
    // The size of one texel in texture coordinates, or 0 without a usable size, in which case all
    // taps fall on the same point.
    const float texelU = source != nullptr && source->GetGLWidth() > 0 ? 1.0f / float(source->GetGLWidth()) : 0.0f;
    const float texelV = source != nullptr && source->GetGLHeight() > 0 ? 1.0f / float(source->GetGLHeight()) : 0.0f;
    GfxMatrixStateSaver matrices(device);
    LoadFullScreenOrthoMatrix(-1.0f, 100.0f, false, device);
    const Corvex::FastPropertyName blurOffsets("_BlurOffsets");
    const int subShader = blit::ActiveSubShader(*material);
    for (int p = 0; p < material->GetPassCount(); ++p)
    {
        // Written before SetPassSlow so that the pass is applied with these values. The w
        // component tells the shader about the flip, and the tapCount test keeps offsets[0] from
        // being read out of an empty array.
        if (Corvex::PropertySheet* sheet = material->GetWritableProperties(); sheet != nullptr && tapCount > 0)
            sheet->SetVector(blurOffsets, Vector4f(offsets[0].x, offsets[0].y, 0.0f, flip ? 1.0f : 0.0f));
        const ChannelAssigns* channels = material->SetPassSlow(p, GetDefaultPassContext(), subShader);
        if (channels == nullptr)
            continue;
        device.ImmediateBegin(kPrimitiveQuads, channels);
        device.ImmediateColor(1, 1, 1, 1);
        for (int corner = 0; corner < 4; ++corner)
        {
            const Vector2f base = blit::QuadUV(corner, 1.0f, 1.0f, flip);
            // The vertical offset turns with the image. For a 256 by 256 source, offset (1, -1)
            // adds 1/256 to u and takes 1/256 from v, or adds 1/256 to v when flipped.
            for (int tap = 0; tap < tapCount; ++tap)
                device.ImmediateTexCoord(tap, base.x + offsets[tap].x * texelU, base.y + (flip ? -offsets[tap].y : offsets[tap].y) * texelV,
                                         0.0f);
            device.ImmediateVertex(blit::kQuadX[corner], blit::kQuadY[corner], 0.1f);
        }
        device.ImmediateEnd();
    }
}

Velka::Material* GetBlitCopyMaterial()
{
    if (Object* kept = Object::IDToPointer(blit::s_CopyMaterial))
        return static_cast<Velka::Material*>(kept);
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader("Hidden/BlitCopy") : nullptr;
    // A failed lookup is not remembered, so a call made once the shader can be found succeeds.
    if (shader == nullptr)
    {
        VELKA_ERROR_RETURN("Unable to use Blit. Shader is not yet initialized!", nullptr);
    }
    Velka::Material* material = Velka::Material::CreateMaterial(shader, 61);
    blit::s_CopyMaterial = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

void BlitCopy(Texture* source, RenderTexture* destination)
{
    // Only a null source with a real destination goes past this branch, which is why destination
    // is used below without a test. If both are null, the quad is drawn to the back buffer with no
    // texture bound.
    if (source != nullptr || destination == nullptr)
    {
        if (Velka::Material* material = GetBlitCopyMaterial())
            BlitWithMaterial(source, destination, material, -1, true, -1);
        return;
    }
    // No source: the current target's pixels, the current camera's rectangle when there is one.
    RectT<int> rect(0, 0, destination->GetGLWidth(), destination->GetGLHeight());
    if (Camera* camera = GetCommandBufferCurrentCamera())
        rect = RoundRectToInt(camera->GetRenderRectangle());
    destination->GrabPixels(rect.x, rect.y, rect.width, rect.height);
}
