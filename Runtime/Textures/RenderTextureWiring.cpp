// The render-texture answers of the libraries below: the grab pass's
// temporary textures and the device's release of every render texture.
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Textures/RenderBufferManager.h"

namespace
{
// The hooks carry textures as void pointers so that their tables need no RenderTexture type. The
// cast checks and adjusts nothing, so the pointer must have been a RenderTexture pointer when it
// became void.
RenderTexture* AsRenderTexture(void* texture)
{
    return static_cast<RenderTexture*>(texture);
}

bool RenderTexturesEnabled()
{
    return RenderTexture::IsEnabled();
}

// On false, width and height stay untouched, so the caller has to test the result before using
// them. The size is that of active target 0 as described, not of a bound mip level.
bool ActiveRenderTextureSize(int& width, int& height)
{
    const RenderTexture* active = RenderTexture::GetActive();
    if (active == nullptr)
        return false;
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

// The plain integers are cast to the enums without a range check. depth is a DepthBufferFormat
// value, not a bit count: 1 gives the 16-bit format, 2 the one with stencil.
void* GrabTempBuffer(int width, int height, int depth, int format, int flags, int colorSpace, int antiAliasing)
{
    return GetRenderBufferManager().GetTempBuffer(width, height, DepthBufferFormat(depth), RenderTextureFormat(format), uint32_t(flags),
                                                  RenderTextureReadWrite(colorSpace), antiAliasing);
}

void ReleaseGrabBuffer(void* texture)
{
    // The pointer form lets a release arrive when there is no pool; the call then does nothing.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(AsRenderTexture(texture));
}

void SetGrabName(void* texture, const char* name) { AsRenderTexture(texture)->SetName(name); }
void GrabIntoTexture(void* texture, int x, int y, int width, int height) { AsRenderTexture(texture)->GrabPixels(x, y, width, height); }
void CorrectGrabTexelSize(void* texture, bool upright) { AsRenderTexture(texture)->CorrectVerticalTexelSize(upright); }
void SetGrabFilterMode(void* texture, int mode) { AsRenderTexture(texture)->SetFilterMode(mode); }

void SetGrabGlobalProperty(void* texture, int propertyName)
{
    // The hook receives a name index while SetGlobalProperty takes text, so the index is turned
    // back into its string first.
    Corvex::FastPropertyName name;
    name.index = propertyName;
    AsRenderTexture(texture)->SetGlobalProperty(name.GetName());
}

void ReleaseAllRenderTextures() { RenderTexture::ReleaseAll(); }
} // namespace

void InstallRenderTextureHooks()
{
    // Working on a copy of the current table keeps the entries that are not set here. The new ones
    // are handed over together by SetGrabPassHooks.
    GrabPassHooks grab = GetGrabPassHooks();
    grab.renderTexturesEnabled = &RenderTexturesEnabled;
    grab.getActiveRenderTextureSize = &ActiveRenderTextureSize;
    grab.getTempBuffer = &GrabTempBuffer;
    grab.releaseTempBuffer = &ReleaseGrabBuffer;
    grab.setName = &SetGrabName;
    grab.grabPixels = &GrabIntoTexture;
    grab.correctVerticalTexelSize = &CorrectGrabTexelSize;
    grab.setFilterMode = &SetGrabFilterMode;
    grab.setGlobalProperty = &SetGrabGlobalProperty;
    SetGrabPassHooks(grab);
    GfxDeviceHooks device = GetGfxDeviceHooks();
    device.releaseRenderTextures = &ReleaseAllRenderTextures;
    SetGfxDeviceHooks(device);
}

void UninstallRenderTextureHooks()
{
    GrabPassHooks grab = GetGrabPassHooks();
    // Each entry is paired with the function that InstallRenderTextureHooks stored in it. A hook
    // added there needs its matching line here.
    ClearHookIf(grab.renderTexturesEnabled, &RenderTexturesEnabled);
    ClearHookIf(grab.getActiveRenderTextureSize, &ActiveRenderTextureSize);
    ClearHookIf(grab.getTempBuffer, &GrabTempBuffer);
    ClearHookIf(grab.releaseTempBuffer, &ReleaseGrabBuffer);
    ClearHookIf(grab.setName, &SetGrabName);
    ClearHookIf(grab.grabPixels, &GrabIntoTexture);
    ClearHookIf(grab.correctVerticalTexelSize, &CorrectGrabTexelSize);
    ClearHookIf(grab.setFilterMode, &SetGrabFilterMode);
    ClearHookIf(grab.setGlobalProperty, &SetGrabGlobalProperty);
    SetGrabPassHooks(grab);
    GfxDeviceHooks device = GetGfxDeviceHooks();
    ClearHookIf(device.releaseRenderTextures, &ReleaseAllRenderTextures);
    SetGfxDeviceHooks(device);
}
