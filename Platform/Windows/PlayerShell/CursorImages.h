#pragma once
// Cursor images: a texture becomes a hardware cursor (an ARGB image the
// system draws, at the system cursor size) or a software cursor (the engine
// draws the texture at the pointer). Converted cursors are cached by the
// texture's instance ID; the default cursor comes from the player settings,
// else the system arrow. The handles come from a back end: Xcursor through
// the Win32 layer with the X11 back end; headless, no handles (state only).
//
// Threading: main thread (window messages, script calls, settings).
// Errors: a cursor that cannot be made leaves a null handle, which hides
// the system cursor over the game view; nothing is logged.
#include <cstdint>
#include <map>
#include <vector>

#include "External/Win32/WinTypes.h"
#include "Runtime/Math/Vector2.h"

class Texture2D;

struct CursorInfo
{
    HCURSOR cursor = nullptr;
    int textureID = 0;
    Vector2f hotspot = Vector2f(0.0f, 0.0f);
};

enum CursorMode : int
{
    kCursorModeAuto = 0,
    kCursorModeForceSoftware = 1,
};

// Where hardware cursors come from; every entry is set.
struct CursorBackEnd
{
    // ARGB pixels, rows top-down; null on failure.
    HCURSOR (*create)(int width, int height, int hotX, int hotY, const uint32_t* pixels);
    void (*destroy)(HCURSOR cursor);
    HCURSOR (*arrow)();
    // The system cursor size (one side) and the largest side accepted.
    int (*cursorSize)();
    int (*sizeLimit)();
    // Shows the cursor over the main window (the Win32 layer's SetCursor).
    void (*apply)(HCURSOR cursor);
};
// The X11 back end's when a display is open, else the headless one.
CursorBackEnd DefaultCursorBackEnd();

class CursorManager
{
public:
    explicit CursorManager(const CursorBackEnd& backEnd) : m_BackEnd(backEnd) {}
    ~CursorManager();
    CursorManager(const CursorManager&) = delete;
    CursorManager& operator=(const CursorManager&) = delete;

    // Null texture: the system arrow. The previous default's handle goes,
    // unless it is the arrow or a cached one.
    void SetDefaultCursor(Texture2D* texture, const Vector2f& hotspot);
    void SetCursor(Texture2D* texture, const Vector2f& hotspot, int mode);
    // Over the game view, the current cursor is shown.
    void ApplyCursor();
    // WM_SETCURSOR and WM_MOUSEMOVE over the game view apply the cursor;
    // true for WM_SETCURSOR then.
    bool HandleSetCursorMessage(UINT message);
    Texture2D* GetCurrentCursorTexture() const;
    Vector2f GetCurrentCursorHotspot() const { return m_Current.hotspot; }
    const CursorInfo& GetCurrentCursor() const { return m_Current; }
    const CursorInfo& GetDefaultCursor() const { return m_Default; }
    bool IsDefaultSystemArrow() const { return m_DefaultIsArrow; }
    size_t GetCacheSize() const { return m_Cache.size(); }

    // RGBA pixels (row 0 the bottom row, as images keep them) to a cursor:
    // null for 0 x 0, past the size limit or without pixels.
    HCURSOR CreateCursorFromPixels(const uint8_t* rgba, int width, int height, const Vector2f& hotspot);
    CursorInfo MakeCursorInfo(Texture2D* texture, const Vector2f& hotspot, int mode);

private:
    bool IsCached(HCURSOR cursor) const;
    // Out of line so the common call stays a compare and a branch.
    [[gnu::noinline]] void SetCursorFromCache(Texture2D* texture, const Vector2f& hotspot, int mode);

    CursorBackEnd m_BackEnd;
    CursorInfo m_Default;
    CursorInfo m_Current;
    bool m_DefaultIsArrow = false;
    // The texture whose cache entry m_Current copies, 0 for the default.
    int m_CurrentKey = 0;
    std::map<int, CursorInfo> m_Cache;
};

// RGBA bytes to 0xAARRGGBB words, rows reversed so the top row comes first.
void ConvertCursorPixels(const uint8_t* rgba, int width, int height, std::vector<uint32_t>& argb);

// The one manager, made on first use with the default back end.
CursorManager& GetCursorManager();
// Destroys every handle and the manager.
void CleanupCursors();
// Replaces the manager (tests); the previous one is cleaned up.
void SetCursorManagerBackEnd(const CursorBackEnd& backEnd);
// The player settings' hook: texture instance ID 0 is the system arrow.
void SetDefaultCursorFromSettings(int textureInstanceID, const Vector2f& hotspot);
// The scripting runtime's hook behind Cursor.SetCursor.
void SetCursorFromScript(Texture2D* texture, float hotspotX, float hotspotY, int mode);
// Cursor.visible and Cursor.lockState through the screen manager.
bool GetCursorVisibleFromScript();
void SetCursorVisibleFromScript(bool visible);
int GetCursorLockStateFromScript();
void SetCursorLockStateFromScript(int mode);
// End of the frame: the current cursor's texture when it is a software
// cursor and the cursor is visible, drawn at the input manager's mouse
// position moved by the hot spot, upright, with the copy material. Nothing
// without a manager, a texture, a screen manager or the copy shader.
void DrawSoftwareCursor();
