#include "Runtime/Textures/SplashScreen.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Serialize/Misc/Rand.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Textures/RenderTargetClear.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TexturesHooks.h"

// Until the timer starts the splash counts as finished, so a player that
// never shows it never reports it showing.
double gSplashScreenStartTime = -double(kSplashShowTime);

namespace
{
constexpr int kTexture2DClassID = 28;
double (*s_Clock)() = &GetTimeSinceStartup;

float SplashClamp01(float x) { return std::min(1.0f, std::max(0.0f, x)); }
float SplashSmoothStep(float u) { return 3.0f * u * u - 2.0f * u * u * u; }

// The device's world, view and projection, put back when the call ends.
class SplashMatrixSaver
{
public:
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

void DrawQuad(const Rectf& rect, Texture* texture, ColorRGBA32 color)
{
    if (GetTexturesHooks().drawGUITexture != nullptr)
        GetTexturesHooks().drawGUITexture(rect, texture, color, nullptr);
}

void EndFullScreenFrame(GfxDevice& device)
{
    device.EndFrame();
    const bool sRGB = device.GetSRGBWrite();
    device.SetSRGBWrite(GetActiveColorSpace() == kLinearColorSpace);
    device.SetInvertProjectionMatrix(false);
    device.BlitAndPresentFrame(nullptr);
    device.SetSRGBWrite(sRGB);
}
} // namespace

void SetSplashScreenClockForTests(double (*clock)()) { s_Clock = clock != nullptr ? clock : &GetTimeSinceStartup; }

void BeginSplashScreenTimer() { gSplashScreenStartTime = s_Clock(); }

bool IsSplashScreenFinished() { return s_Clock() >= gSplashScreenStartTime + double(kSplashShowTime); }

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

uint8_t SplashAlphaByte(float x) { return uint8_t(SplashClamp01(x) * 255.0f + 0.5f); }

float SplashLogoFade(float elapsed) { return 1.0f - SplashSmoothStep(SplashClamp01((elapsed - 3.8f) * 2.0f)); }

float SplashOverlayAlpha(float elapsed) { return (1.0f - SplashSmoothStep(SplashClamp01(elapsed * 2.0f))) * 0.5f; }

int RangedRandom(Rand& generator, int min, int max)
{
    const uint32_t r = generator.Get();
    if (min < max)
        return min + int(r % uint32_t(max - min));
    if (min > max)
        return min - int(r % uint32_t(min - max));
    return min;
}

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
    if (text == nullptr || back == nullptr)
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
        SplashMatrixSaver saved(device);
        if (GetTexturesHooks().setupPixelCorrectCoordinates != nullptr)
            GetTexturesHooks().setupPixelCorrectCoordinates(device);
        if (!fullScreen)
        {
            const uint8_t alpha = SplashAlphaByte(SplashOverlayAlpha(elapsed));
            DrawQuad(Rectf(0.0f, 0.0f, float(w + 10), float(h + 10)), back, ColorRGBA32(128, 128, 128, alpha));
            return;
        }
        if (elapsed >= kSplashLogoStart)
        {
            const SplashLayout layout = GetSplashLayout(w, h);
            const uint8_t alpha = SplashAlphaByte(SplashLogoFade(elapsed));
            const Rectf rect(cx - float(layout.textWidth / 2), cy + float(layout.textOffsetY + layout.textHeight / 2),
                             float(layout.textWidth), float(-layout.textHeight));
            DrawQuad(rect, text, ColorRGBA32(255, 255, 255, alpha));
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

float SplashWhiteFraction(float t) { return SplashClamp01(0.69f * t); }

float SplashTriangleKey(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    const float a = Magnitude(p1 - p0), b = Magnitude(p2 - p1), c = Magnitude(p0 - p2);
    const float s = (a + b + c) * 0.5f;
    // Rounding can take a flat triangle's product just below zero.
    const float area = std::sqrt(std::max(0.0f, s * (s - a) * (s - b) * (s - c)));
    return 0.8f * std::sqrt(area) + 0.2f * std::min(p0.z, std::min(p1.z, p2.z));
}

std::vector<int> SortSplashTriangles(const std::vector<float>& keys)
{
    std::vector<int> order(keys.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = int(i);
    std::sort(order.begin(), order.end(),
              [&](int x, int y) { return keys[size_t(x)] != keys[size_t(y)] ? keys[size_t(x)] > keys[size_t(y)] : x > y; });
    return order;
}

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
        if (length < 1.0f)
            continue;
        SplashShadowPlane plane;
        plane.normal = nrm / length;
        plane.distance = -Dot(nrm, p[0]) / length;
        plane.key = keys[size_t(triangle)];
        plane.triangles.push_back(triangle);
        planes.push_back(std::move(plane));
    }
    return planes;
}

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

void SetupSplashLogoCamera(float t)
{
    GfxDevice& device = GetGfxDevice();
    const float z = 220.0f * std::pow(0.275f, std::min(t, 2.3f)) - 800.0f;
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
    Rand generator(12345678);
    std::vector<uint32_t> colors(kSplashLogoTriangles);
    for (uint32_t& color : colors)
    {
        const int i1 = RangedRandom(generator, 0, 6);
        const int i2 = RangedRandom(generator, 0, 6);
        const int n = RangedRandom(generator, 0, 255);
        const int m = RangedRandom(generator, 230, 255);
        color = SplashColorMix(SplashColorMix(kPalette[i1], kPalette[i2], uint32_t(n)), 0xFFFFFFFFu, uint32_t(m));
    }
    return colors;
}
