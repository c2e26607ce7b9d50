#pragma once
// The screen as scripts see it (VelkaEngine.Screen), offered by the player
// shell, which owns the screen manager (SceneManagementHooks::scriptScreen).
// Threading: main thread.
// Errors: none; requests are applied by the screen manager later, not
// during the call.
#include <vector>

// The managed VelkaEngine.Resolution, field for field.
struct ScriptResolution
{
    int width = 0;
    int height = 0;
    int refreshRate = 0;
};
static_assert(sizeof(ScriptResolution) == 12, "three int32 fields");

class IScriptScreen
{
public:
    virtual ~IScriptScreen() = default;
    virtual std::vector<ScriptResolution> GetResolutions() = 0;
    virtual ScriptResolution GetCurrentResolution() = 0;
    virtual void RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate) = 0;
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    virtual float GetDPI() = 0;
    virtual bool IsFullscreen() = 0;
    // The pending full-screen request: -1 none, else 0 or 1.
    virtual int GetRequestedFullscreen() = 0;
    virtual void RequestSetFullscreen(bool fullscreen) = 0;
    // Bits: 1 portrait, 2 portrait upside down, 4 landscape left, 8 landscape right.
    virtual int GetAllowedAutorotation() = 0;
    virtual void SetAllowedAutorotation(int bit, bool allowed) = 0;
    virtual int GetScreenOrientation() = 0;
    virtual void RequestOrientation(int orientation) = 0;
    virtual int GetScreenTimeout() = 0;
    virtual void SetScreenTimeout(int timeout) = 0;
};
