#include "Platform/Windows/PlayerShell/PlayerScriptScreen.h"

#include "Platform/Windows/PlayerShell/PlayerLoop/ScreenManager.h"
#include "Runtime/Scene/SceneManagement/ScriptScreen.h"

namespace
{
class PlayerScriptScreen final : public IScriptScreen
{
public:
    std::vector<ScriptResolution> GetResolutions() override
    {
        std::vector<ScriptResolution> out;
        if (ScreenManager* screen = GetScreenManager())
            for (const Resolution& mode : screen->GetResolutions(0, 0))
                out.push_back({mode.width, mode.height, mode.refreshRate});
        return out;
    }
    ScriptResolution GetCurrentResolution() override
    {
        ScreenManager* screen = GetScreenManager();
        if (screen == nullptr)
            return {};
        const Resolution mode = screen->GetCurrentResolution();
        return {mode.width, mode.height, mode.refreshRate};
    }
    void RequestResolution(int width, int height, bool fullscreen, int preferredRefreshRate) override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->RequestResolution(width, height, fullscreen, preferredRefreshRate);
    }
    int GetWidth() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetWidth() : 0; }
    int GetHeight() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetHeight() : 0; }
    float GetDPI() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetDPI() : 0.0f; }
    bool IsFullscreen() override { return GetScreenManager() != nullptr && GetScreenManager()->IsFullscreen(); }
    int GetRequestedFullscreen() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetRequestedFullscreen() : -1; }
    void RequestSetFullscreen(bool fullscreen) override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->RequestFullscreen(fullscreen);
    }
    int GetAllowedAutorotation() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetAllowedAutorotation() : 0; }
    void SetAllowedAutorotation(int bit, bool allowed) override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->SetAutorotation(bit, allowed);
    }
    int GetScreenOrientation() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetScreenOrientation() : 0; }
    void RequestOrientation(int orientation) override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->SetRequestedOrientation(orientation);
    }
    int GetScreenTimeout() override { return GetScreenManager() != nullptr ? GetScreenManager()->GetSleepTimeout() : -1; }
    void SetScreenTimeout(int timeout) override
    {
        if (ScreenManager* screen = GetScreenManager())
            screen->SetSleepTimeout(timeout);
    }
};

PlayerScriptScreen s_ScriptScreen;
} // namespace

IScriptScreen* GetPlayerScriptScreen() { return &s_ScriptScreen; }
