/*
 * Draws the start-up splash and the overlay that fades out after it, both timed from
 * gSplashScreenStartTime through one replaceable clock. Each full-screen frame clears the target,
 * renders the logo off screen, draws the result and the text as quads, and presents. For the logo,
 * two keyframes are blended into triangles, the triangles are grouped into planes, the planes are
 * drawn as shadow casters and blurred, and the lit triangles are drawn with those shadows bound.
 * Materials are kept until CleanupSplashScreenMaterials, while render targets go back to the pool
 * every frame.
 */
#include "Runtime/Textures/SplashScreen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTargetClear.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

// Until the timer starts the splash counts as finished, so a player that
// never shows it never reports it showing.
double gSplashScreenStartTime = -double(kSplashShowTime);

namespace
{
constexpr int kTexture2DClassID = 28;
constexpr int kShaderClassID = 48;
constexpr int kMaterialHideFlags = 61;
// The splash reads its time through this pointer, so a test can step through the animation; giving
// the setter null restores the default.
double (*s_Clock)() = &GetTimeSinceStartup;
// Set when a target could not be had: the rest of this splash shows the
// background alone instead of asking (and logging) again every frame.
bool s_LogoTargetsRefused = false;

float SplashClamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
// Expects u in 0 ... 1, hence the clamp at its callers. The slope is zero at both ends: 0.25 gives
// 0.156 and 0.5 gives 0.5.
float SplashSmoothStep(float u) { return 3.0f * u * u - 2.0f * u * u * u; }

// The device's world, view and projection, put back when the call ends.
class SplashMatrixSaver
{
public:
    // Holds copies, not references, because the code in between overwrites the matrices in the
    // device.
    explicit SplashMatrixSaver(GfxDevice& device)
        : m_Device(device), m_World(device.GetWorldMatrix()), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
    {
    }
    ~SplashMatrixSaver()
    {
        m_Device.SetProjectionMatrix(m_Projection);
        m_Device.SetViewMatrix(m_View);
        m_Device.SetWorldMatrix(m_World);
    }
    SplashMatrixSaver(const SplashMatrixSaver&) = delete;
    SplashMatrixSaver& operator=(const SplashMatrixSaver&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

void DrawQuad(const Rectf& rect, Texture* texture, ColorRGBA32 color, Velka::Material* material)
{
    if (GetTexturesHooks().drawGUITexture != nullptr)
        GetTexturesHooks().drawGUITexture(rect, texture, color, material);
}

// The sRGB write state is changed for the blit only and then put back, so the caller finds the
// state it had.
void EndFullScreenFrame(GfxDevice& device)
{
    device.EndFrame();
    const bool sRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    device.SetInvertProjectionMatrix(false);
    device.BlitAndPresentFrame(nullptr);
    device.SetSRGBWrite(sRGB);
}

// The four materials, made together on first use and kept; by reference, so
// one destroyed elsewhere is made again.
PPtr<Velka::Material> s_ReceiverMaterial, s_CasterMaterial, s_BlurMaterial, s_CopyMaterial;
// The variant the kept receiver was made with, written when the materials are made and read when
// their shaders are looked up.
bool s_SimpleReceiver = false;

struct SplashMaterials
{
    Velka::Material* receiver = nullptr;
    Velka::Material* caster = nullptr;
    Velka::Material* blur = nullptr;
    Velka::Material* copy = nullptr;
};

Shader* LookUpShader(const char* name) { return static_cast<Shader*>(GetBuiltinResourceManager().GetResource(kShaderClassID, name)); }

const char* ReceiverShaderName(bool simple)
{
    return simple ? "Internal-SplashShadowReceiverSimple.shader" : "Internal-SplashShadowReceiver.shader";
}

// The shaders, looked up on every call (each miss logged by the lookup);
// false when one is missing.
bool LookUpSplashShaders(bool simple, Shader* (&shaders)[4])
{
    // While the receiver material lives, its own variant is looked up whatever the caller passes;
    // the argument counts only when a receiver has yet to be made.
    const Velka::Material* receiver = s_ReceiverMaterial;
    const bool receiverSimple = receiver != nullptr ? s_SimpleReceiver : simple;
    const char* const names[4] = {ReceiverShaderName(receiverSimple), "Internal-SplashShadowCaster.shader",
                                  "Internal-SplashShadowBlur.shader", "Internal-BlitCopy.shader"};
    bool all = true;
    for (int i = 0; i < 4; ++i)
    {
        shaders[i] = LookUpShader(names[i]);
        all &= shaders[i] != nullptr;
    }
    return all;
}

SplashMaterials GetSplashMaterials(bool simple, Shader* const (&shaders)[4])
{
    PPtr<Velka::Material>* const slots[4] = {&s_ReceiverMaterial, &s_CasterMaterial, &s_BlurMaterial, &s_CopyMaterial};
    bool missing = false;
    for (PPtr<Velka::Material>* slot : slots)
        missing |= static_cast<Velka::Material*>(*slot) == nullptr;
    // One missing material remakes all four, so the shaders must come in the order of the slots:
    // receiver, caster, blur, copy. DrawSplashScreen gets here only after LookUpSplashShaders has
    // found every one.
    if (missing)
    {
        s_SimpleReceiver = simple;
        for (int i = 0; i < 4; ++i)
            *slots[i] = PPtr<Velka::Material>(Velka::Material::CreateMaterial(shaders[i], kMaterialHideFlags));
    }
    SplashMaterials materials;
    materials.receiver = s_ReceiverMaterial;
    materials.caster = s_CasterMaterial;
    materials.blur = s_BlurMaterial;
    materials.copy = s_CopyMaterial;
    return materials;
}

// Pass 0 of the material's active sub-shader; null when it has no programs.
const ChannelAssigns* SetSplashPass(Velka::Material& material)
{
    Shader* shader = material.GetShader();
    const int subShader = shader != nullptr ? shader->GetActiveSubShaderIndex() : 0;
    return material.SetPassSlow(0, GetDefaultPassContext(), subShader);
}

// Orthographic over 0 ... 1 with an identity view, shifted by half a pixel
// where the device needs it.
void LoadSplashFullScreenOrtho(GfxDevice& device)
{
    float dx = 0.0f, dy = 0.0f;
    // Half a pixel in 0 ... 1 units: a 256 wide viewport gives 0.5 / 256 = 0.00195. An empty
    // viewport gives no shift instead of a division by zero, and the sign depends on whether the
    // device inverts the projection.
    if (gGraphicsCaps.needsHalfTexelOffset)
    {
        RectT<int> viewport;
        device.GetViewport(&viewport);
        dx = viewport.width != 0 ? 0.5f / float(viewport.width) : 0.0f;
        dy = viewport.height != 0 ? 0.5f / float(viewport.height) : 0.0f;
        if (!device.GetInvertProjectionMatrix())
        {
            dx = -dx;
            dy = -dy;
        }
    }
    Matrix4x4f projection;
    projection.SetOrtho(dx, dx + 1.0f, dy, dy + 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    Matrix4x4f identity;
    identity.SetIdentity();
    device.SetViewMatrix(identity);
}

// Gives -1 for a name that is no builtin vector, and SetBuiltinVector then does nothing.
int BuiltinVector(const char* name)
{
    int index = -1;
    return IsBuiltinVectorParam(name, index) ? index : -1;
}

int BuiltinMatrix(const char* name)
{
    int index = -1;
    return IsBuiltinMatrixParam(name, index) ? index : -1;
}

void SetBuiltinVector(GfxDevice& device, const char* name, const Vector4f& value)
{
    if (const int index = BuiltinVector(name); index >= 0)
        device.GetBuiltinParamValues().GetVector(index) = value;
}

void SetBuiltinMatrix(GfxDevice& device, const char* name, const Matrix4x4f& value)
{
    if (const int index = BuiltinMatrix(name); index >= 0)
        device.GetBuiltinParamValues().GetMatrix(index) = value;
}

// What a camera drawing into the target sets: the "d3d9" programs move by
// the half pixel of its size.
void SetScreenParamsOf(GfxDevice& device, const RenderTexture& target)
{
    // A size below 1 is raised to 1 so that the reciprocals stay finite. A 256 pixel square target
    // gives (256, 256, 1.0039, 1.0039).
    const float w = float(std::max(target.GetWidth(), 1)), h = float(std::max(target.GetHeight(), 1));
    SetBuiltinVector(device, "_ScreenParams", Vector4f(w, h, 1.0f + 1.0f / w, 1.0f + 1.0f / h));
}

// The frame's temporary targets: the logo, the shadow work texture and the
// shadow textures of every group and level, all back in the pool when the
// frame ends.
class SplashTargets
{
public:
    SplashTargets() = default;
    ~SplashTargets()
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (pool == nullptr)
            return;
        for (RenderTexture* texture : m_Taken)
            pool->ReleaseTempBuffer(texture);
    }
    SplashTargets(const SplashTargets&) = delete;
    SplashTargets& operator=(const SplashTargets&) = delete;

    // False as soon as one cannot be had, with what was taken still held
    // for the destructor.
    bool Acquire(int size, const SplashShadowPath& path)
    {
        RenderBufferManager* pool = GetRenderBufferManagerPtr();
        if (pool == nullptr)
            return false;
        const int samples = GetSplashTargetSamples();
        auto take = [&](int side) -> RenderTexture* {
            RenderTexture* texture = pool->GetTempBuffer(side, side, DepthBufferFormat(2), kRTFmtDefault, 0, kRTReadWriteLinear, samples);
            if (texture == nullptr)
                return nullptr;
            // Recorded before the IsCreated test, so a texture that the pool handed out but that
            // was not created is still released.
            m_Taken.push_back(texture);
            return texture->IsCreated() ? texture : nullptr;
        };
        if ((logo = take(size)) == nullptr || (half = take(size / 2)) == nullptr)
            return false;
        // Level j has side (size / 2) >> j: for a size of 256 the sides are 128, 64 and 32.
        // Together with the logo and half textures that makes 11 targets on the full path and 4 on
        // the simple one.
        for (int g = 0; g < path.groups; ++g)
            for (int j = 0; j < path.levels; ++j)
                if ((shadow[g][j] = take(std::max(1, (size / 2) >> j))) == nullptr)
                    return false;
        return true;
    }

    RenderTexture* logo = nullptr;
    RenderTexture* half = nullptr;
    RenderTexture* shadow[3][3] = {};

private:
    std::vector<RenderTexture*> m_Taken;
};

// The logo's shadows and lit triangles into the targets.
void RenderSplashLogo(GfxDevice& device, float elapsed, const SplashShadowPath& path, const SplashMaterials& materials,
                      SplashTargets& targets)
{
    Corvex::ShaderPassContext& context = GetDefaultPassContext();
    const SplashFrameTime time = GetSplashFrameTime(elapsed);
    const float t = time.t;
    std::array<Vector3f, kSplashLogoSlots> slots;
    BlendSplashLogoKeyframes(time, slots.data());
    std::vector<Vector3f> corners(size_t(kSplashLogoTriangles) * 3);
    std::vector<float> keys(kSplashLogoTriangles);
    for (int i = 0; i < kSplashLogoTriangles; ++i)
    {
        // Reorders the slots into three consecutive corners per triangle, the layout that the
        // plane builder and both draw loops index as triangle * 3 + c.
        for (int c = 0; c < 3; ++c)
            corners[size_t(i * 3 + c)] = slots[size_t(kSplashLogoTriangleIndices[size_t(i * 3 + c)])];
        keys[size_t(i)] = SplashTriangleKey(corners[size_t(i * 3)], corners[size_t(i * 3 + 1)], corners[size_t(i * 3 + 2)]);
    }
    const std::vector<uint32_t> colors = SplashTriangleColors();
    // Asks for one plane more than the shadow targets can hold, 13 for three groups of four. The
    // extra one is not drawn as a caster; its key marks strength 0, so a plane moving into the
    // drawn set fades in instead of popping up.
    const std::vector<SplashShadowPlane> planes = BuildSplashShadowPlanes(corners, keys, SortSplashTriangles(keys), 4 * path.groups + 1);
    const std::vector<float> strengths = SplashCasterStrengths(planes);

    // Saved here although the caller has a matrix saver, since the caller goes on to draw its
    // quads before that saver runs.
    const Matrix4x4f savedProjection = device.GetProjectionMatrix();
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const int screenParams = BuiltinVector("_ScreenParams");
    const Vector4f savedScreenParams = screenParams >= 0 ? device.GetBuiltinParamValues().GetVector(screenParams) : Vector4f();
    // Quaternions take half the angle: the shadow view swings about y from -0.5 radians at t = 0
    // through 0 at t = 1.25, with a constant 0.2 radians about x.
    const Quaternionf turnY(0.0f, std::sin((0.4f * t - 0.5f) * 0.5f), 0.0f, std::cos((0.4f * t - 0.5f) * 0.5f));
    const Quaternionf turnX(std::sin(0.1f), 0.0f, 0.0f, std::cos(0.1f));
    Matrix4x4f shadowWorld;
    shadowWorld.SetTRS(Vector3f(-25.0f, -80.0f, 0.0f), turnY * turnX, Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f shadowProjection;
    shadowProjection.SetOrtho(-250.0f, 250.0f, -250.0f, 250.0f, -1000.0f, 1000.0f);
    const Corvex::FastPropertyName mainTex("_MainTex");
    // The half texture is the scratch target of all groups, so one group must be cast and blurred
    // completely before the next one clears it.
    for (int g = 0; g < path.groups; ++g)
    {
        device.SetProjectionMatrix(shadowProjection);
        device.SetWorldMatrix(shadowWorld);
        SetBuiltinMatrix(device, "_World2Shadow", shadowProjection * shadowWorld);

        RenderTexture::SetActive(targets.half);
        SetScreenParamsOf(device, *targets.half);
        ClearRenderTarget(kClearAll, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f), 0.0f, 0, context);
        if (const ChannelAssigns* channels = SetSplashPass(*materials.caster))
        {
            device.ImmediateBegin(kPrimitiveTriangles, channels);
            // Group g draws planes 4g ... 4g + 3, each with its strength in a colour channel of
            // its own, so one target carries four planes. Plane 6 lands in group 1, channel 2.
            for (int q = 4 * g; q < std::min(4 * g + 4, int(planes.size())); ++q)
            {
                float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                color[q % 4] = strengths[size_t(q)];
                device.ImmediateColor(color[0], color[1], color[2], color[3]);
                for (int triangle : planes[size_t(q)].triangles)
                    for (int c = 0; c < 3; ++c)
                    {
                        const Vector3f& p = corners[size_t(triangle * 3 + c)];
                        device.ImmediateVertex(p.x, p.y, p.z);
                    }
            }
            device.ImmediateEnd();
        }

        // Each round blurs half into the level's texture and that back into half, so the next
        // level starts from an image already blurred. With 2 rounds for level 0 and 4 for later
        // ones, the textures of three levels end up 3, 11 and 19 passes deep.
        for (int j = 0; j < path.levels; ++j)
            for (int round = 0; round < (j == 0 ? 2 : 4); ++round)
            {
                RenderTexture* pair[2][2] = {{targets.shadow[g][j], targets.half}, {targets.half, targets.shadow[g][j]}};
                for (const auto& [target, source] : pair)
                {
                    RenderTexture::SetActive(target);
                    // The screen parameters and the half-pixel shift depend on the target's size,
                    // which can change with each switch, so both are set again every time.
                    SetScreenParamsOf(device, *target);
                    LoadSplashFullScreenOrtho(device);
                    materials.blur->SetTexture(mainTex, source);
                    if (const ChannelAssigns* channels = SetSplashPass(*materials.blur))
                        DrawImmediateQuad(device, *channels, false, 1.0f, 1.0f);
                }
            }
    }

    RenderTexture::SetActive(targets.logo);
    SetScreenParamsOf(device, *targets.logo);
    // The camera sets the projection and the world but not the view, which the blur steps above
    // have left at identity.
    SetupSplashLogoCamera(t);
    const ColorRGBAf background(kSplashBackground[0] / 255.0f, kSplashBackground[1] / 255.0f, kSplashBackground[2] / 255.0f, 1.0f);
    ClearRenderTarget(kClearAll, background, 1.0f, 0, context);
    // The light backs away with the cube of time: its z is -210 at t = 0 and -280 at t = 1.
    SetBuiltinVector(device, "velka_LightPosition0", Vector4f(0.0f, 0.0f, -(10.0f * (t + 1.0f) * (t + 1.0f) * (t + 1.0f) + 200.0f), 1.0f));
    // Starts at 1.16 and reaches its full 1.5 at t = 1.33, where 0.3t + 0.6 comes to 1.
    const float light = 1.5f * std::sqrt(std::min(1.0f, 0.3f * t + 0.6f));
    SetBuiltinVector(device, "velka_LightColor0", Vector4f(light, light, light, 1.0f));
    SetBuiltinVector(device, "velka_LightColor1", Vector4f(16.0f / 255.0f, 18.0f / 255.0f, 20.0f / 255.0f, 1.0f));
    static const char* const kPlaneMatrices[3] = {"_World2Shadow1", "_World2Shadow2", "_World2Shadow3"};
    for (int k = 0; k < 3; ++k)
    {
        // Plane q sits in row q % 4 of matrix q / 4, the same split as the casters' groups and
        // channels, so plane 6 is row 2 of the second matrix. A row holds the normal and the
        // distance, which makes its dot product with (p, 1) the signed distance of p from the
        // plane.
        Matrix4x4f rows;
        for (int r = 0; r < 4; ++r)
            if (const size_t q = size_t(4 * k + r); q < planes.size())
            {
                rows.Get(r, 0) = planes[q].normal.x;
                rows.Get(r, 1) = planes[q].normal.y;
                rows.Get(r, 2) = planes[q].normal.z;
                rows.Get(r, 3) = planes[q].distance;
            }
        SetBuiltinMatrix(device, kPlaneMatrices[k], rows);
    }
    for (int g = 0; g < path.groups; ++g)
        for (int j = 0; j < path.levels; ++j)
        {
            char name[40];
            // Numbered group by group: with three levels, group 2 and level 1 give texture 7, and
            // the full path fills 0 ... 8.
            std::snprintf(name, sizeof(name), "velka_SplashScreenShadowTex%d", g * path.levels + j);
            materials.receiver->SetTexture(Corvex::FastPropertyName(name), targets.shadow[g][j]);
        }
    if (const ChannelAssigns* channels = SetSplashPass(*materials.receiver))
    {
        const float x = SplashWhiteFraction(t);
        device.ImmediateBegin(kPrimitiveTriangles, channels);
        for (int i = 0; i < kSplashLogoTriangles; ++i)
        {
            const ColorRGBA32 c(colors[size_t(i)]);
            // Moves the channel linearly towards white: with x = 0.5, 0.4 becomes 0.7.
            auto whiter = [x](uint8_t channel) { return float(channel) / 255.0f * (1.0f - x) + x; };
            device.ImmediateColor(whiter(c.r), whiter(c.g), whiter(c.b), 1.0f);
            const Vector3f* p = &corners[size_t(i * 3)];
            const Vector3f nrm = Cross(p[1] - p[0], p[2] - p[0]);
            const float length = Magnitude(nrm);
            // A triangle with no area has no direction, so a zero normal is sent instead of
            // dividing by a length near zero.
            const Vector3f normal = length > 0.00001f ? nrm / length : Vector3f(0.0f, 0.0f, 0.0f);
            device.ImmediateNormal(normal.x, normal.y, normal.z);
            for (int c3 = 0; c3 < 3; ++c3)
                device.ImmediateVertex(p[c3].x, p[c3].y, p[c3].z);
        }
        device.ImmediateEnd();
    }

    device.SetProjectionMatrix(savedProjection);
    device.SetWorldMatrix(savedWorld);
    if (screenParams >= 0)
        device.GetBuiltinParamValues().GetVector(screenParams) = savedScreenParams;
    // The target is switched back before the pixel coordinates are set up again, since the caller
    // goes on to draw quads placed in screen pixels.
    RenderTexture::SetActive(nullptr);
    if (GetTexturesHooks().setupPixelCorrectCoordinates != nullptr)
        GetTexturesHooks().setupPixelCorrectCoordinates(device);
}
} // namespace

void SetSplashScreenClockForTests(double (*clock)()) { s_Clock = clock != nullptr ? clock : &GetTimeSinceStartup; }

// Also forgets an earlier refusal of the targets, so a restarted splash tries for its logo again.
void BeginSplashScreenTimer()
{
    gSplashScreenStartTime = s_Clock();
    s_LogoTargetsRefused = false;
}

// The references are emptied as well, so a later splash makes its materials anew.
void CleanupSplashScreenMaterials()
{
    for (PPtr<Velka::Material>* slot : {&s_ReceiverMaterial, &s_CasterMaterial, &s_BlurMaterial, &s_CopyMaterial})
    {
        if (Velka::Material* material = *slot)
            DestroySingleObject(material);
        *slot = PPtr<Velka::Material>();
    }
}

SplashShadowPath GetSplashShadowPath()
{
    // The full path binds 3 x 3 shadow textures at once and so needs 9 texture units; the simple
    // one binds 2.
    const bool simple = gGraphicsCaps.shaderCaps < 30 || gGraphicsCaps.maxTexUnits < 9;
    return simple ? SplashShadowPath{true, 1, 2} : SplashShadowPath{false, 3, 3};
}

int GetSplashTargetSamples() { return gGraphicsCaps.GetMultisampleCount(8, ResolveDefaultRTFormat(kRTFmtDefault), 2, false); }

// Both indices must name existing keyframes, because GetSplashLogoKeyframe returns null outside
// the range; GetSplashFrameTime clamps them for this. The output needs room for kSplashLogoSlots
// vectors.
void BlendSplashLogoKeyframes(const SplashFrameTime& time, Vector3f* slots)
{
    const Vector3f* a = GetSplashLogoKeyframe(time.k);
    const Vector3f* b = GetSplashLogoKeyframe(time.k1);
    for (int i = 0; i < kSplashLogoSlots; ++i)
        slots[i] = a[i] * (1.0f - time.phi) + b[i] * time.phi;
}

bool IsSplashScreenFinished() { return s_Clock() >= gSplashScreenStartTime + double(kSplashShowTime); }

// The large size needs a shorter side of at least 1178 pixels, as 512 x 2.3 = 1177.6. On 1920 x
// 1080 the size is 256, the drop 28, the text 307 x 65 and its offset -85; fractions are cut off,
// not rounded.
SplashLayout GetSplashLayout(int screenWidth, int screenHeight)
{
    SplashLayout layout;
    layout.size = 512.0 * 2.3 <= double(std::min(screenWidth, screenHeight)) ? 512 : 256;
    layout.logoDrop = layout.size / 9;
    layout.textWidth = int(double(layout.size) * double(1.2f));
    layout.textHeight = int(double(layout.textWidth) * double(0.213f));
    layout.textOffsetY = -(layout.size / 3);
    return layout;
}

// Rounds to the nearest byte: 0.25 gives 63.75 + 0.5, cut to 64. The clamp must come first,
// because converting a float that does not fit the byte is undefined.
uint8_t SplashAlphaByte(float x) { return uint8_t(SplashClamp01(x) * 255.0f + 0.5f); }

// Stays at 1 until 3.8 seconds, passes 0.5 at 4.05 and reaches 0 at 4.3.
float SplashLogoFade(float elapsed) { return 1.0f - SplashSmoothStep(SplashClamp01((elapsed - 3.8f) * 2.0f)); }

// Starts at 0.5, not 1, and is gone after half a second; at 0.25 seconds it is 0.25. Here elapsed
// counts from the end of the splash.
float SplashOverlayAlpha(float elapsed) { return (1.0f - SplashSmoothStep(SplashClamp01(elapsed * 2.0f))) * 0.5f; }

// The upper end is excluded: (0, 6) gives 0 ... 5. With min above max the range runs downwards, so
// (5, 2) gives 5, 4 or 3. A number is drawn even when both are equal, so the sequence advances by
// one on every call.
int RangedRandom(Rand& generator, int min, int max)
{
    const uint32_t r = generator.Get();
    if (min < max)
        return min + int(r % uint32_t(max - min));
    if (min > max)
        return min - int(r % uint32_t(min - max));
    return min;
}

// Mixes four packed bytes two at a time, each becoming p + ((q - p) * n >> 8). A negative
// difference wraps in unsigned arithmetic and comes out right after the masks, which also drop the
// fraction bits that spill into the neighbouring byte. An n of 0 returns p, while 255 can stop
// just short of q: going from 0 to 255 it gives 254.
uint32_t SplashColorMix(uint32_t p, uint32_t q, uint32_t n)
{
    constexpr uint32_t kX = 0x00FF00FFu;
    const uint32_t low = ((((q & kX) - (p & kX)) * n) >> 8) + (p & kX);
    const uint32_t high = (p & 0xFF00FF00u) + ((((q >> 8) & kX) - ((p & 0xFF00FF00u) >> 8)) * n);
    return (low & kX) | (high & 0xFF00FF00u);
}

void DrawSplashScreen(bool fullScreen)
{
    const double now = s_Clock();
    // The overlay's time begins where the splash's ends, so the show time is taken off for it.
    const float elapsed = float(now - gSplashScreenStartTime - (fullScreen ? 0.0 : double(kSplashShowTime)));
    if (IVRDevice* vr = GetIVRDevice(); vr != nullptr && vr->ShouldShowSplash())
    {
        // The headset shows its own: this one counts as finished at once.
        gSplashScreenStartTime -= double(kSplashShowTime);
        return;
    }
    if (!fullScreen && elapsed > kSplashOverlayTime)
        return;
    if (!IsGfxDeviceCreated())
        return;
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    Texture* text = static_cast<Texture*>(resources.GetResource(kTexture2DClassID, "VelkaSplash-text.png"));
    Texture* back = static_cast<Texture*>(resources.GetResource(kTexture2DClassID, "VelkaSplashBack.png"));
    const SplashShadowPath path = GetSplashShadowPath();
    Shader* shaders[4] = {};
    if (text == nullptr || back == nullptr || !LookUpSplashShaders(path.simple, shaders))
    {
        // Nothing to show: the splash and its overlay end at once rather
        // than hold the first scene back behind an empty window.
        gSplashScreenStartTime = now - double(kSplashShowTime + kSplashOverlayTime) - 1.0;
        return;
    }

    GfxDevice& device = GetGfxDevice();
    int w = 0, h = 0;
    if (GetTexturesHooks().getScreenSize != nullptr)
        GetTexturesHooks().getScreenSize(&w, &h);
    const float cx = float(w) * 0.5f;
    const float cy = float(h) * 0.5f;
    if (fullScreen)
    {
        device.BeginFrame();
        if (!device.IsValidState())
        {
            device.HandleInvalidState();
            return;
        }
        // The whole target, whatever viewport the last frame left.
        device.SetViewport(RectT<int>(0, 0, device.GetCurrentTargetWidth(), device.GetCurrentTargetHeight()));
        const ColorRGBAf background(kSplashBackground[0] / 255.0f, kSplashBackground[1] / 255.0f, kSplashBackground[2] / 255.0f, 1.0f);
        ClearRenderTarget(7, background, 1.0f, 0, *gDefaultPassContext.Get());
    }
    {
        // This scope ends before EndFullScreenFrame, so the matrices are back in place when the
        // frame is presented; the overlay's early return restores them too.
        SplashMatrixSaver saved(device);
        if (GetTexturesHooks().setupPixelCorrectCoordinates != nullptr)
            GetTexturesHooks().setupPixelCorrectCoordinates(device);
        const SplashMaterials materials = GetSplashMaterials(path.simple, shaders);
        // The overlay neither begins nor presents a frame: it adds one quad to whatever has been
        // drawn and leaves.
        if (!fullScreen)
        {
            const uint8_t alpha = SplashAlphaByte(SplashOverlayAlpha(elapsed));
            DrawQuad(Rectf(0.0f, 0.0f, float(w + 10), float(h + 10)), back, ColorRGBA32(128, 128, 128, alpha), nullptr);
            return;
        }
        // Without a full set of materials the logo is skipped, but the cleared background is still
        // presented.
        if (elapsed >= kSplashLogoStart && !s_LogoTargetsRefused && materials.receiver != nullptr && materials.caster != nullptr &&
            materials.blur != nullptr && materials.copy != nullptr)
        {
            const SplashLayout layout = GetSplashLayout(w, h);
            // Must outlive the quads below, which sample the logo; giving the textures back
            // earlier would let the pool hand them out while they are still needed.
            SplashTargets targets;
            if (!targets.Acquire(layout.size, path))
                // The background alone, for this frame and the rest of the splash.
                s_LogoTargetsRefused = true;
            else
            {
                RenderSplashLogo(device, elapsed, path, materials, targets);
                const float v = SplashLogoFade(elapsed);
                // The height is negative, so the rectangle runs back from its starting y. On 1920
                // x 1080 it covers x from 832 to 1088 and y from 696 to 440.
                const Rectf logoRect(cx - float(layout.size / 2), cy + float(layout.size / 2 + layout.logoDrop), float(layout.size),
                                     float(-layout.size));
                // Until about 3.83 seconds the logo goes through the copy material at full colour;
                // after that its alpha carries the fade.
                if (v > 0.99f)
                    DrawQuad(logoRect, targets.logo, ColorRGBA32(255, 255, 255, 255), materials.copy);
                else
                    DrawQuad(logoRect, targets.logo, ColorRGBA32(128, 128, 128, SplashAlphaByte(v)), nullptr);
                const Rectf rect(cx - float(layout.textWidth / 2), cy + float(layout.textOffsetY + layout.textHeight / 2),
                                 float(layout.textWidth), float(-layout.textHeight));
                DrawQuad(rect, text, ColorRGBA32(255, 255, 255, SplashAlphaByte(v)), nullptr);
            }
        }
    }
    EndFullScreenFrame(device);
}

void DrawSplashOverlay()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings != nullptr && settings->m_ShowVelkaSplashScreen)
        DrawSplashScreen(false);
}

// Counts in keyframes, 29 per unit of t: 0.625 seconds after the logo's start t is 0.5 and f is
// 14.5, which gives frames 14 and 15 with phi 0.5. Past the end both indices stay at 33 while phi
// keeps growing; the two weights still add up to 1 on the same keyframe, so the logo stands still.
SplashFrameTime GetSplashFrameTime(float elapsed)
{
    SplashFrameTime time;
    time.t = (elapsed - kSplashLogoStart) * 0.8f;
    const float f = 29.0f * time.t;
    const int k = int(std::floor(f));
    time.k = std::clamp(k, 0, 33);
    time.k1 = std::clamp(time.k + 1, 0, 33);
    time.phi = f - float(time.k);
    return time;
}

// Reaches full white at about t = 1.45.
float SplashWhiteFraction(float t) { return SplashClamp01(0.69f * t); }

// Ranks triangles by size and depth. Heron's formula gives the area from the side lengths, and its
// root is a length, so it can be added to z. A 3-4-5 triangle at z = 0 has s = 6, area 6 and key
// 0.8 x 2.449 = 1.96.
float SplashTriangleKey(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    const float a = Magnitude(p1 - p0), b = Magnitude(p2 - p1), c = Magnitude(p0 - p2);
    const float s = (a + b + c) * 0.5f;
    // Rounding can take a flat triangle's product just below zero.
    const float area = std::sqrt(std::max(0.0f, s * (s - a) * (s - b) * (s - c)));
    return 0.8f * std::sqrt(area) + 0.2f * std::min(p0.z, std::min(p1.z, p2.z));
}

// Puts the largest key first and, among equal keys, the larger index. Without that tie rule
// std::sort could leave equal keys in either order, and the planes built from the order would vary
// with it.
std::vector<int> SortSplashTriangles(const std::vector<float>& keys)
{
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&](int x, int y) { return keys[size_t(x)] != keys[size_t(y)] ? keys[size_t(x)] > keys[size_t(y)] : x > y; });
    return order;
}

// Takes the triangles in the given order, so with falling keys a plane gets the key of its
// strongest triangle and the planes come out in falling order too. Once maxPlanes exist, a
// triangle that fits none of them is left out and casts no shadow.
std::vector<SplashShadowPlane> BuildSplashShadowPlanes(const std::vector<Vector3f>& corners, const std::vector<float>& keys,
                                                       const std::vector<int>& order, int maxPlanes)
{
    std::vector<SplashShadowPlane> planes;
    for (int triangle : order)
    {
        const Vector3f* p = &corners[size_t(triangle) * 3];
        bool joined = false;
        for (SplashShadowPlane& plane : planes)
        {
            bool fits = true;
            // All three corners must lie within half a unit of the plane. The first match wins, so
            // a triangle belongs to at most one plane and is drawn once at most.
            for (int c = 0; c < 3 && fits; ++c)
                fits = std::fabs(Dot(plane.normal, p[c]) + plane.distance) <= 0.5f;
            if (fits)
            {
                plane.triangles.push_back(triangle);
                joined = true;
                break;
            }
        }
        if (joined || int(planes.size()) >= maxPlanes)
            continue;
        const Vector3f nrm = Cross(p[1] - p[0], p[2] - p[0]);
        const float length = Magnitude(nrm);
        // This length is twice the area, so a triangle under half a square unit starts no plane of
        // its own, though it can still join one.
        if (length < 1.0f)
            continue;
        SplashShadowPlane plane;
        plane.normal = nrm / length;
        // Chosen so that Dot(normal, p) + distance is zero on the plane: a triangle lying in z = 5
        // with normal (0, 0, 1) gets -5.
        plane.distance = -Dot(nrm, p[0]) / length;
        plane.key = keys[size_t(triangle)];
        plane.triangles.push_back(triangle);
        planes.push_back(std::move(plane));
    }
    return planes;
}

// Relies on falling keys, with the strongest plane in front. The weakest gets 0, planes above the
// lowest twentieth of the key range get 1, and a ramp lies between: for keys from 30 down to 10
// the cut is 11, so a key of 10.5 gives 0.5. When the keys are all equal the ramp has no width,
// inv is 0 and each plane keeps 1.
std::vector<float> SplashCasterStrengths(const std::vector<SplashShadowPlane>& planes)
{
    std::vector<float> strengths(planes.size(), 1.0f);
    if (planes.empty())
        return strengths;
    const float last = planes.back().key;
    const float cut = 0.95f * last + 0.05f * planes.front().key;
    const float inv = cut - last > 0.0f ? 1.0f / (cut - last) : 0.0f;
    for (size_t i = 0; i < planes.size(); ++i)
        strengths[i] = 1.0f - SplashClamp01((cut - planes[i].key) * inv);
    return strengths;
}

// The translation is rotated along with the logo, which makes the transform a rotation of p - (25,
// 80): the logo turns about its own centre and not about the origin.
void SetupSplashLogoCamera(float t)
{
    GfxDevice& device = GetGfxDevice();
    // The depth eases from -580 at t = 0 to about -789 at t = 2.3 and then holds.
    const float z = 220.0f * std::pow(0.275f, std::min(t, 2.3f)) - 800.0f;
    // Begins at 0.27 radians and comes to rest upright at about t = 0.97, where the maximum takes
    // over and stops it turning past zero.
    const float angle = std::max(0.0f, 0.37f * std::pow(0.26f, t) - 0.1f);
    const Quaternionf rotation(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
    Matrix4x4f world;
    world.SetTRS(RotateVectorByQuat(rotation, Vector3f(-25.0f, -80.0f, z)), rotation, Vector3f(1.0f, 1.0f, 1.0f));
    Matrix4x4f projection;
    projection.SetPerspective(45.0f, 1.0f, 100.0f, 1000.0f);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
}

std::vector<uint32_t> SplashTriangleColors()
{
    // (0, 204, 204), (255, 246, 0), (255, 0, 102), (25, 227, 177), (255, 127, 51), (184, 60, 130), opaque.
    static constexpr uint32_t kPalette[6] = {0xFFCCCC00u, 0xFF00F6FFu, 0xFF6600FFu, 0xFFB1E319u, 0xFF337FFFu, 0xFF823CB8u};
    // The fixed seed gives each frame the same colours, though they are computed afresh every
    // time. A triangle takes four draws in the order below; adding or swapping one would recolour
    // the logo.
    Rand generator(12345678);
    std::vector<uint32_t> colors(kSplashLogoTriangles);
    for (uint32_t& color : colors)
    {
        const int i1 = RangedRandom(generator, 0, 6);
        const int i2 = RangedRandom(generator, 0, 6);
        const int n = RangedRandom(generator, 0, 255);
        const int m = RangedRandom(generator, 230, 255);
        // The second mix goes most of the way to white: with m = 230 a channel of 0 becomes 229
        // and one of 204 becomes 249, so no channel ends below 229.
        color = SplashColorMix(SplashColorMix(kPalette[i1], kPalette[i2], uint32_t(n)), 0xFFFFFFFFu, uint32_t(m));
    }
    return colors;
}
