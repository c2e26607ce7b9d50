/*
 * Builds the clip texture and the GUI materials on first use, keeps them in file-level slots, and
 * draws quads and text meshes through them. Clipping is device state: SetClipRect writes the
 * matrix and later draws use whatever was written last, since neither DrawTexture nor DrawTextMesh
 * sets it. A caller therefore sets the clip rect before drawing. Each material getter goes through
 * GetMaterial, which makes the clip texture before the material that depends on it.
 */
#include "Runtime/IMGUI/Drawing/GUITextureDrawing.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/DrawUtil.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Lighting/LightingShaderState.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/TextMeshCache.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace
{
// ComputeClipMatrix depends on this size: one border texel is 1/16 = 0.0625 and the 14 inner
// texels are 14/16 = 0.875. Changing it means changing those constants too.
constexpr int kClipTextureSize = 16;
constexpr int kHiddenFlags = 61;
// Position, colour and the first UV set.
constexpr uint32_t kTextChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);

PPtr<Texture2D> s_ClipTexture;
PPtr<Velka::Material> s_BlitMaterial, s_ClipMaterial, s_ClipTextMaterial;

// Returns the slot's material if it still resolves, else makes one. With no shader the slot stays
// null, so the next call looks the shader up again.
Velka::Material* GetMaterial(PPtr<Velka::Material>& slot, const char* shaderName)
{
    Velka::Material* material = slot;
    if (material != nullptr)
        return material;
    GUITextureDrawing::InitializeClipTexture();
    Shader* shader = static_cast<Shader*>(GetBuiltinResourceManager().GetResource(CLASS_ID(Shader), shaderName));
    if (shader != nullptr)
        material = Velka::Material::CreateMaterial(shader, kHiddenFlags);
    slot = PPtr<Velka::Material>(material);
    return material;
}

// NaN fails the first comparison and comes out as 0.
float Clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }
} // namespace

// The slot is filled only after every step has succeeded, so a failed attempt returns null and the
// next call starts afresh.
Texture2D* GUITextureDrawing::InitializeClipTexture()
{
    if (Texture2D* existing = s_ClipTexture)
        return existing;
    Object* object = Object::Produce(CLASS_ID(Texture2D), 0, kMemBaseObject, kObjectCreationLocked);
    auto* texture = dynamic_cast<Texture2D*>(object);
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->AwakeFromLoad(AwakeFromLoadMode(4));
    texture->SetHideFlags(kHiddenFlags);
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0, 1, -1))
    {
        // No slot refers to the texture yet, so it has to be destroyed here or it would be left
        // behind.
        DestroySingleObject(texture);
        return nullptr;
    }
    texture->SetName("VelkaGUIClip");
    uint8_t* texels = texture->GetWritableImageData();
    for (int y = 0; y < kClipTextureSize; ++y)
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            // Columns and rows 0 and 15 get 0, the rest 255.
            const bool inner = x > 0 && x < kClipTextureSize - 1 && y > 0 && y < kClipTextureSize - 1;
            texels[y * kClipTextureSize + x] = inner ? 255 : 0;
        }
    // Nearest filtering keeps the step from 255 to 0 sharp, and clamping repeats the transparent
    // border for coordinates outside 0 to 1, however far out a pixel lies.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->UpdateImageDataDontTouchMipmap();
    texture->ApplySettings();
    s_ClipTexture = PPtr<Texture2D>(texture);
    SetGlobalTexture(GetDefaultPassContext(), "_GUIClipTexture", texture);
    return texture;
}

Velka::Material* GUITextureDrawing::GetBlitMaterial() { return GetMaterial(s_BlitMaterial, "Internal-GUITextureBlit.shader"); }
Velka::Material* GUITextureDrawing::GetClipMaterial() { return GetMaterial(s_ClipMaterial, "Internal-GUITextureClip.shader"); }
Velka::Material* GUITextureDrawing::GetClipTextMaterial() { return GetMaterial(s_ClipTextMaterial, "Internal-GUITextureClipText.shader"); }

// Example: x = 100 and width = 200 give a scale of 0.004375 and an offset of -0.375, so 100 maps
// to 0.0625 and 300 to 0.9375. A negative or NaN side takes the same branch as an empty one.
Matrix4x4f GUITextureDrawing::ComputeClipMatrix(const Rectf& r)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float sx = r.width > 0.0f ? 0.875f / r.width : inf;
    const float sy = r.height > 0.0f ? 0.875f / r.height : inf;
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = sx;
    m.Get(0, 3) = 0.0625f - r.x * sx;
    m.Get(1, 1) = sy;
    m.Get(1, 3) = 0.0625f - r.y * sy;
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    return m;
}

void GUITextureDrawing::SetClipRect(const Rectf& rect)
{
    int index = -1;
    if (!IsGfxDeviceCreated() || !IsBuiltinMatrixParam("_GUIClipTextureMatrix", index))
        return;
    GetGfxDevice().GetBuiltinParamValues().GetMatrix(index) = ComputeClipMatrix(rect);
}

ColorRGBA32 GUITextureDrawing::ToColor32(float r, float g, float b, float a)
{
    // Adding 0.5 before truncation rounds to nearest: 0.5 gives 128, and 1.0 gives 255.5, which
    // still fits as 255.
    auto channel = [](float v) { return uint8_t(Clamp01(v) * 255.0f + 0.5f); };
    return ColorRGBA32(channel(r), channel(g), channel(b), channel(a));
}

void GUITextureDrawing::DrawTexture(const Rectf& rect, Texture* texture, int left, int right, int top, int bottom, float r, float g,
                                    float b, float a)
{
    Velka::Material* material = GetClipMaterial();
    if (material == nullptr)
        return;
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), left, right, top, bottom, ToColor32(r, g, b, a), material);
}

void GUITextureDrawing::DrawTextMesh(Font* font, const Rectf& rect, CachedTextMesh& entry)
{
    // All early exits come before the device's matrices are touched, so none can leave the text's
    // view behind.
    Velka::Material* material = GetClipTextMaterial();
    if (material == nullptr || entry.mesh == nullptr || !IsGfxDeviceCreated())
        return;
    if (Corvex::PropertySheet* sheet = material->GetWritableProperties())
    {
        static const Corvex::FastPropertyName kColor("_Color");
        static const Corvex::FastPropertyName kMainTex("_MainTex");
        sheet->SetVector(kColor, Vector4f(1.0f, 1.0f, 1.0f, 1.0f));
        if (font != nullptr)
            if (Texture* texture = font->GetTexture())
            {
                const TextureShaderFacts facts(*texture);
                sheet->SetTexture(kMainTex, &facts);
            }
    }
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f savedView = device.GetViewMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Vector2f offset = GetTextOffset(entry, rect);
    // The offset replaces the view instead of being combined with it; the cached mesh itself stays
    // unchanged and can be drawn at another place.
    Matrix4x4f view;
    view.SetTranslate(Vector3f(offset.x, offset.y, 0.0f));
    device.SetViewMatrix(view);
    Shader* shader = material->GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        if (const ChannelAssigns* channels = material->SetPassSlow(pass, GetDefaultPassContext(), subShader))
            DrawUtil::DrawTextMeshRaw(*channels, entry.mesh->GetDrawInterface(), kTextChannels);
    // Later draws share this device, so both matrices go back to their saved values.
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
}
