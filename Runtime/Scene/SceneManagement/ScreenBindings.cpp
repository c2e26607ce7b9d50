/*
 * Answers script queries about the screen and passes script requests to the screen object in the
 * hook table. The object is fetched anew on each call and never cached here, so a hook set or
 * cleared between calls takes effect at once. Without a screen, getters give fixed fallback values
 * and setters do nothing. A resolution change is only a request, so a getter may still report the
 * old size right after it.
 */
#include "Runtime/Scene/SceneManagement/ScreenBindings.h"

#include <cstring>
#include <vector>

#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Scene/SceneManagement/ScriptScreen.h"

// A named namespace: the unity build joins this file with the other bindings.
namespace screenbindings
{
// Null when no screen is installed, so each caller has to test the result before using it.
IScriptScreen* Screen() { return GetSceneManagementHooks().scriptScreen; }

MonoArray* Screen_Get_resolutions()
{
    MonoClass* klass = scripting_class_from_name(GetScriptingEngineImage(), "VelkaEngine", "Resolution");
    // A missing managed class gives a null array, whereas a screen without modes, or no screen at
    // all, gives an empty one.
    if (klass == nullptr)
        return nullptr;
    // Taken once into a local vector, so the array's length and its elements come from the same
    // list.
    const std::vector<ScriptResolution> modes = Screen() != nullptr ? Screen()->GetResolutions() : std::vector<ScriptResolution>();
    // The elements are sized and copied as raw native structs. ScriptResolution must therefore
    // match the managed Resolution field for field, and a change to one needs the same change to
    // the other.
    MonoArray* array = scripting_array_new(klass, int(sizeof(ScriptResolution)), int(modes.size()));
    for (size_t i = 0; i < modes.size(); ++i)
        std::memcpy(scripting_array_element_ptr(array, int(i), int(sizeof(ScriptResolution))), &modes[i], sizeof(ScriptResolution));
    return array;
}
// Returned by value, so this call depends on the same matching layout.
ScriptResolution Screen_Get_currentResolution() { return Screen() != nullptr ? Screen()->GetCurrentResolution() : ScriptResolution(); }
// The screen manager applies it after the frame.
void Screen_SetResolution(int width, int height, bool fullscreen, int preferredRefreshRate)
{
    // Fetched once, so the test and the call use the same pointer. The values are passed on
    // unchecked.
    if (IScriptScreen* screen = Screen())
        screen->RequestResolution(width, height, fullscreen, preferredRefreshRate);
}
int Screen_Get_width() { return Screen() != nullptr ? Screen()->GetWidth() : 0; }
int Screen_Get_height() { return Screen() != nullptr ? Screen()->GetHeight() : 0; }
float Screen_Get_dpi() { return Screen() != nullptr ? Screen()->GetDPI() : 0.0f; }
// The && stops at a missing screen, which therefore reads as not fullscreen.
bool Screen_Get_fullScreen() { return Screen() != nullptr && Screen()->IsFullscreen(); }
// No request for the state already pending, or current when none is.
void Screen_Set_fullScreen(bool fullscreen)
{
    IScriptScreen* screen = Screen();
    if (screen == nullptr)
        return;
    // -1 means no request is pending; other values are the requested state, 0 for windowed. Say
    // the screen is windowed and a request for fullscreen is pending: setting true again is
    // dropped, while setting false is sent on, though IsFullscreen still says false. Comparing
    // with IsFullscreen alone would lose that second call.
    const int pending = screen->GetRequestedFullscreen();
    const bool current = pending != -1 ? pending != 0 : screen->IsFullscreen();
    if (current != fullscreen)
        screen->RequestSetFullscreen(fullscreen);
}

// Bit index i of the four orientations: 1 << i in the permissions.
bool AutorotationAllowed(int bit) { return Screen() != nullptr && (Screen()->GetAllowedAutorotation() & (1 << bit)) != 0; }
// Hands over the bit index, not a mask. For index 2 the getter above tests the mask 4, so the
// screen has to do the same shift when it stores the permission.
void AllowAutorotation(int bit, bool allowed)
{
    if (IScriptScreen* screen = Screen())
        screen->SetAllowedAutorotation(bit, allowed);
}
// Each getter and setter pair below shares one index from 0 to 3. Permissions of 5 (bits 0 and 2)
// allow portrait and landscape left only.
bool Screen_Get_autorotateToPortrait() { return AutorotationAllowed(0); }
void Screen_Set_autorotateToPortrait(bool allowed) { AllowAutorotation(0, allowed); }
bool Screen_Get_autorotateToPortraitUpsideDown() { return AutorotationAllowed(1); }
void Screen_Set_autorotateToPortraitUpsideDown(bool allowed) { AllowAutorotation(1, allowed); }
bool Screen_Get_autorotateToLandscapeLeft() { return AutorotationAllowed(2); }
void Screen_Set_autorotateToLandscapeLeft(bool allowed) { AllowAutorotation(2, allowed); }
bool Screen_Get_autorotateToLandscapeRight() { return AutorotationAllowed(3); }
void Screen_Set_autorotateToLandscapeRight(bool allowed) { AllowAutorotation(3, allowed); }

// The orientation crosses as a plain int in both directions with no translation, so the managed
// values must equal the screen's own. Without a screen it is 0.
int Screen_Get_orientation() { return Screen() != nullptr ? Screen()->GetScreenOrientation() : 0; }
void Screen_Set_orientation(int orientation)
{
    if (IScriptScreen* screen = Screen())
        screen->RequestOrientation(orientation);
}
// The fallback here is -1, not the 0 that the other integer getters give, so scripts can see a
// negative timeout.
int Screen_Get_sleepTimeout() { return Screen() != nullptr ? Screen()->GetScreenTimeout() : -1; }
void Screen_Set_sleepTimeout(int timeout)
{
    if (IScriptScreen* screen = Screen())
        screen->SetScreenTimeout(timeout);
}
} // namespace screenbindings

// A new binding needs a row here as well as its function, or the managed method has nothing to
// call. Screen, AutorotationAllowed and AllowAutorotation have no row because they only serve the
// functions listed.
#define VELKA_SCREEN_GRAPHICS_BINDINGS_LIST(X)                                                                             \
    X("VelkaEngine.Screen::get_resolutions", screenbindings::Screen_Get_resolutions)                                       \
    X("VelkaEngine.Screen::get_currentResolution", screenbindings::Screen_Get_currentResolution)                           \
    X("VelkaEngine.Screen::SetResolution", screenbindings::Screen_SetResolution)                                           \
    X("VelkaEngine.Screen::get_width", screenbindings::Screen_Get_width)                                                   \
    X("VelkaEngine.Screen::get_height", screenbindings::Screen_Get_height)                                                 \
    X("VelkaEngine.Screen::get_dpi", screenbindings::Screen_Get_dpi)                                                       \
    X("VelkaEngine.Screen::get_fullScreen", screenbindings::Screen_Get_fullScreen)                                         \
    X("VelkaEngine.Screen::set_fullScreen", screenbindings::Screen_Set_fullScreen)                                         \
    X("VelkaEngine.Screen::get_autorotateToPortrait", screenbindings::Screen_Get_autorotateToPortrait)                     \
    X("VelkaEngine.Screen::set_autorotateToPortrait", screenbindings::Screen_Set_autorotateToPortrait)                     \
    X("VelkaEngine.Screen::get_autorotateToPortraitUpsideDown", screenbindings::Screen_Get_autorotateToPortraitUpsideDown) \
    X("VelkaEngine.Screen::set_autorotateToPortraitUpsideDown", screenbindings::Screen_Set_autorotateToPortraitUpsideDown) \
    X("VelkaEngine.Screen::get_autorotateToLandscapeLeft", screenbindings::Screen_Get_autorotateToLandscapeLeft)           \
    X("VelkaEngine.Screen::set_autorotateToLandscapeLeft", screenbindings::Screen_Set_autorotateToLandscapeLeft)           \
    X("VelkaEngine.Screen::get_autorotateToLandscapeRight", screenbindings::Screen_Get_autorotateToLandscapeRight)         \
    X("VelkaEngine.Screen::set_autorotateToLandscapeRight", screenbindings::Screen_Set_autorotateToLandscapeRight)         \
    X("VelkaEngine.Screen::get_orientation", screenbindings::Screen_Get_orientation)                                       \
    X("VelkaEngine.Screen::set_orientation", screenbindings::Screen_Set_orientation)                                       \
    X("VelkaEngine.Screen::get_sleepTimeout", screenbindings::Screen_Get_sleepTimeout)                                     \
    X("VelkaEngine.Screen::set_sleepTimeout", screenbindings::Screen_Set_sleepTimeout)
VELKA_INTERNAL_CALL_TABLE(kScreenGraphicsBindings, VELKA_SCREEN_GRAPHICS_BINDINGS_LIST)
#undef VELKA_SCREEN_GRAPHICS_BINDINGS_LIST
