#include "Platform/Windows/PlayerShell/CursorImages.h"

#include <cmath>
#include <memory>

#include "External/Win32/Window.h"
#include "External/Win32/X11Backend.h"
#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Camera/Blit.h"
#include "Runtime/Camera/RenderingHelpers.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/ImageReference.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace
{
std::unique_ptr<CursorManager> s_Manager;

HCURSOR X11Create(int width, int height, int hotX, int hotY, const uint32_t* pixels)
{
    return Win32X11CreateCursorARGB(width, height, hotX, hotY, pixels);
}
void X11Destroy(HCURSOR cursor) { Win32X11DestroyCursor(cursor); }
HCURSOR X11Arrow() { return Win32X11ArrowCursor(); }
int X11Size() { return Win32X11CursorSize(); }
int X11Limit() { return Win32X11CursorSizeLimit(); }
void ApplyThroughLayer(HCURSOR cursor) { ::SetCursor(cursor); }

HCURSOR HeadlessCreate(int, int, int, int, const uint32_t*) { return nullptr; }
void HeadlessDestroy(HCURSOR) {}
HCURSOR HeadlessArrow() { return nullptr; }
int HeadlessSize() { return 32; }
int HeadlessLimit() { return 256; }

bool InsideView()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr && screen->IsCursorInsideView();
}

int InstanceIDOf(const Texture2D* texture) { return texture != nullptr ? texture->GetInstanceID() : 0; }
} // namespace

CursorBackEnd DefaultCursorBackEnd()
{
    if (Win32X11Display() != nullptr)
        return {&X11Create, &X11Destroy, &X11Arrow, &X11Size, &X11Limit, &ApplyThroughLayer};
    return {&HeadlessCreate, &HeadlessDestroy, &HeadlessArrow, &HeadlessSize, &HeadlessLimit, &ApplyThroughLayer};
}

void ConvertCursorPixels(const uint8_t* rgba, int width, int height, std::vector<uint32_t>& argb)
{
    argb.resize(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* source = rgba + size_t(y) * size_t(width) * 4;
        uint32_t* target = argb.data() + size_t(height - 1 - y) * size_t(width);
        for (int x = 0; x < width; ++x, source += 4)
            target[x] = (uint32_t(source[3]) << 24) | (uint32_t(source[0]) << 16) | (uint32_t(source[1]) << 8) | uint32_t(source[2]);
    }
}

CursorManager::~CursorManager()
{
    if (!m_DefaultIsArrow && m_Default.cursor != nullptr && !IsCached(m_Default.cursor))
        m_BackEnd.destroy(m_Default.cursor);
    for (auto& [id, info] : m_Cache)
    {
        (void)id;
        if (info.cursor != nullptr)
            m_BackEnd.destroy(info.cursor);
    }
}

bool CursorManager::IsCached(HCURSOR cursor) const
{
    for (const auto& [id, info] : m_Cache)
    {
        (void)id;
        if (info.cursor == cursor)
            return true;
    }
    return false;
}

HCURSOR CursorManager::CreateCursorFromPixels(const uint8_t* rgba, int width, int height, const Vector2f& hotspot)
{
    if (rgba == nullptr || width <= 0 || height <= 0 || width > m_BackEnd.sizeLimit() || height > m_BackEnd.sizeLimit())
        return nullptr;
    std::vector<uint32_t> argb;
    ConvertCursorPixels(rgba, width, height, argb);
    // Fractions dropped; the hot spot stays on the image.
    const int hotX = std::min(std::max(int(hotspot.x), 0), width - 1);
    const int hotY = std::min(std::max(int(hotspot.y), 0), height - 1);
    return m_BackEnd.create(width, height, hotX, hotY, argb.data());
}

CursorInfo CursorManager::MakeCursorInfo(Texture2D* texture, const Vector2f& hotspot, int mode)
{
    CursorInfo info;
    if (mode == kCursorModeForceSoftware)
    {
        info.textureID = InstanceIDOf(texture);
        info.hotspot = hotspot;
        return info;
    }
    ImageReference source;
    const int size = m_BackEnd.cursorSize();
    if (texture == nullptr || size <= 0 || !texture->GetWriteImageReference(source, 0) || source.GetWidth() <= 0 || source.GetHeight() <= 0)
        return info;
    Image image(size, size, kTexFormatRGBA32);
    image.BlitImage(source, 2);
    info.hotspot =
        Vector2f(hotspot.x * (float(size) / float(texture->GetDataWidth())), hotspot.y * (float(size) / float(texture->GetDataHeight())));
    info.cursor = CreateCursorFromPixels(image.GetImageData(), size, size, info.hotspot);
    return info;
}

void CursorManager::SetDefaultCursor(Texture2D* texture, const Vector2f& hotspot)
{
    // The previous default would leak on every settings application.
    if (!m_DefaultIsArrow && m_Default.cursor != nullptr && !IsCached(m_Default.cursor))
        m_BackEnd.destroy(m_Default.cursor);
    if (texture != nullptr)
    {
        m_Default = MakeCursorInfo(texture, hotspot, kCursorModeAuto);
        m_DefaultIsArrow = false;
    }
    else
    {
        m_Default = CursorInfo();
        m_Default.cursor = m_BackEnd.arrow();
        m_DefaultIsArrow = true;
    }
    m_Current = m_Default;
    m_CurrentKey = 0;
}

namespace
{
// A cached entry serves a request when its kind fits the mode and both hot
// spot coordinates are within 0.000001. The texture is alive (the caller
// holds it), so a software entry of its ID fits by its ID alone.
bool CachedCursorFits(const CursorInfo& cached, int mode, const Vector2f& hotspot, bool textureAlive)
{
    bool fits = true;
    if (mode == kCursorModeAuto)
        fits = cached.cursor != nullptr;
    else if (mode == kCursorModeForceSoftware)
        fits = cached.textureID != 0 && textureAlive;
    return fits && std::fabs(cached.hotspot.x - hotspot.x) <= 0.000001f && std::fabs(cached.hotspot.y - hotspot.y) <= 0.000001f;
}
} // namespace

void CursorManager::SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode)
{
    // The call a script makes every frame: the texture's entry is current
    // already, so there is nothing to look up or copy.
    if (texture != nullptr && m_CurrentKey != 0 && texture->GetInstanceID() == m_CurrentKey &&
        CachedCursorFits(m_Current, mode, hotspot, true))
    {
        ApplyCursor();
        return;
    }
    SetCursorFromCache(texture, hotspot, mode);
}

void CursorManager::SetCursorFromCache(Texture2D* texture, const Vector2f& hotspot, int mode)
{
    if (texture == nullptr)
    {
        m_Current = m_Default;
        m_CurrentKey = 0;
        ApplyCursor();
        return;
    }
    const int id = texture->GetInstanceID();
    auto it = m_Cache.find(id);
    if (it != m_Cache.end())
    {
        const CursorInfo& cached = it->second;
        const bool alive = cached.textureID != 0 && Object::IDToPointer(cached.textureID) != nullptr;
        if (CachedCursorFits(cached, mode, hotspot, alive))
        {
            m_Current = cached;
            m_CurrentKey = id;
            ApplyCursor();
            return;
        }
        if (cached.cursor != nullptr)
        {
            if (m_Current.cursor == cached.cursor)
            {
                m_Current = m_Default;
                m_CurrentKey = 0;
            }
            m_BackEnd.destroy(cached.cursor);
        }
        m_Cache.erase(it);
    }
    m_Current = m_Cache[id] = MakeCursorInfo(texture, hotspot, mode);
    m_CurrentKey = id;
    ApplyCursor();
}

void CursorManager::ApplyCursor()
{
    if (InsideView())
        m_BackEnd.apply(m_Current.cursor);
}

bool CursorManager::HandleSetCursorMessage(UINT message)
{
    if ((message != WM_SETCURSOR && message != WM_MOUSEMOVE) || !InsideView())
        return false;
    ApplyCursor();
    return message == WM_SETCURSOR;
}

Texture2D* CursorManager::GetCurrentCursorTexture() const
{
    if (m_Current.textureID == 0)
        return nullptr;
    return dynamic_cast<Texture2D*>(Object::IDToPointer(m_Current.textureID));
}

CursorManager& GetCursorManager()
{
    if (!s_Manager)
        s_Manager = std::make_unique<CursorManager>(DefaultCursorBackEnd());
    return *s_Manager;
}

void CleanupCursors() { s_Manager.reset(); }

void SetCursorManagerBackEnd(const CursorBackEnd& backEnd) { s_Manager = std::make_unique<CursorManager>(backEnd); }

void SetDefaultCursorFromSettings(int textureInstanceID, const Vector2f& hotspot)
{
    Texture2D* texture = textureInstanceID != 0 ? dynamic_cast<Texture2D*>(Object::IDToPointer(textureInstanceID)) : nullptr;
    GetCursorManager().SetDefaultCursor(texture, hotspot);
}

void SetCursorFromScript(Texture2D* texture, float hotspotX, float hotspotY, int mode)
{
    GetCursorManager().SetCursor(texture, Vector2f(hotspotX, hotspotY), mode);
}

// Before the screen manager exists (or after it is gone) the cursor reads as
// visible and free, and sets are dropped.
bool GetCursorVisibleFromScript()
{
    ScreenManager* screen = GetScreenManager();
    return screen == nullptr || screen->GetCursorVisible();
}

void SetCursorVisibleFromScript(bool visible)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorVisible(visible);
}

int GetCursorLockStateFromScript()
{
    ScreenManager* screen = GetScreenManager();
    return screen != nullptr ? screen->GetCursorLockState() : kCursorLockNone;
}

void SetCursorLockStateFromScript(int mode)
{
    if (ScreenManager* screen = GetScreenManager())
        screen->SetCursorLockState(mode);
}

void DrawSoftwareCursor()
{
    if (!s_Manager)
        return;
    Texture2D* texture = s_Manager->GetCurrentCursorTexture();
    ScreenManager* screen = GetScreenManager();
    if (texture == nullptr || screen == nullptr || !screen->GetCursorVisible())
        return;
    const InputManager* input = GetInputManagerPtr();
    const Vector2f mouse = input != nullptr ? input->mousePosition : Vector2f(0.0f, 0.0f);
    const Vector2f hotspot = s_Manager->GetCurrentCursorHotspot();
    GfxDevice& device = GetGfxDevice();
    GfxMatrixStateSaver matrices(device);
    SetupPixelCorrectCoordinates(device);
    // Pixel space counts up from the bottom and the hot spot down from the
    // image's top: the top edge is above the pointer by the hot spot's y,
    // and the rect's negative height takes the image down from there.
    const float left = std::trunc(mouse.x - hotspot.x);
    const float top = std::trunc(mouse.y + hotspot.y);
    const Rectf rect(left, top, float(texture->GetGLWidth()), -float(texture->GetGLHeight()));
    DrawGUITexture(rect, texture, Rectf(0.0f, 0.0f, 1.0f, 1.0f), 0, 0, 0, 0, ColorRGBA32(128, 128, 128, 128), nullptr);
}
