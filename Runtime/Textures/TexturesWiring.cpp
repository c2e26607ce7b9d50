// The texture library's answers to the libraries below: the shaders'
// texture facts and decode values, the quality settings' texture limits,
// the device's texture reload and render-texture release, and the grab
// pass's temporary textures.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Misc/GlobalCallbacks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
// The sheet passes a colour space only while the player renders linear.
Vector4f TextureDecodeValuesForShaders(int usageMode, int colorSpace)
{
    // Only the difference from kNoTextureColorSpace counts; any other value selects the linear
    // decode values.
    const ColorRGBAf v = GetTextureDecodeValues(usageMode, colorSpace != kNoTextureColorSpace);
    return Vector4f(v.r, v.g, v.b, v.a);
}

// The cast is unchecked, so the object has to be a Texture. The pointer refers to data inside that
// texture and must not outlive it.
const ShaderTexture* ShaderFactsOf(const Object& texture) { return &static_cast<const Texture&>(texture).GetShaderTexture(); }

void ReloadTexturesFromHook() { Texture::ReloadAll(); }

// A cast from void* neither checks nor adjusts the pointer, so it must have been a RenderTexture*
// when it became void*, as the one GrabTempBuffer returns.
RenderTexture* AsRenderTexture(void* texture) { return static_cast<RenderTexture*>(texture); }

bool RenderTexturesEnabled() { return RenderTexture::IsEnabled(); }

// Without an active render texture the result is false and width and height keep the values they
// had.
bool ActiveRenderTextureSize(int& width, int& height)
{
    const RenderTexture* active = RenderTexture::GetActive();
    if (active == nullptr)
        return false;
    width = active->GetWidth();
    height = active->GetHeight();
    return true;
}

// The hook passes plain integers, which are cast back to the enum types without a check, so the
// caller has to use the numbers of exactly those enums. The buffer goes back to the pool through
// ReleaseGrabBuffer.
void* GrabTempBuffer(int width, int height, int depth, int format, int flags, int colorSpace, int antiAliasing)
{
    return GetRenderBufferManager().GetTempBuffer(width, height, DepthBufferFormat(depth), RenderTextureFormat(format), uint32_t(flags),
                                                  RenderTextureReadWrite(colorSpace), antiAliasing);
}

void ReleaseGrabBuffer(void* texture)
{
    // The pointer getter lets a release without a manager do nothing, whereas GrabTempBuffer takes
    // the manager by reference and needs one.
    if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
        pool->ReleaseTempBuffer(AsRenderTexture(texture));
}

void SetGrabName(void* texture, const char* name) { AsRenderTexture(texture)->SetName(name); }
void GrabIntoTexture(void* texture, int x, int y, int width, int height) { AsRenderTexture(texture)->GrabPixels(x, y, width, height); }
void CorrectGrabTexelSize(void* texture, bool upright) { AsRenderTexture(texture)->CorrectVerticalTexelSize(upright); }
void SetGrabFilterMode(void* texture, int mode) { AsRenderTexture(texture)->SetFilterMode(mode); }

// The hook carries only the index of the property name. The name object is rebuilt around that
// index so that GetName can look up what SetGlobalProperty takes.
void SetGrabGlobalProperty(void* texture, int propertyName)
{
    Corvex::FastPropertyName name;
    name.index = propertyName;
    AsRenderTexture(texture)->SetGlobalProperty(name.GetName());
}

void ReleaseAllRenderTextures() { RenderTexture::ReleaseAll(); }

constexpr HookRow kTextureRows[] = {
    VELKA_HOOK_ROW(ShadersHooks, getTextureDecodeValues, &TextureDecodeValuesForShaders),
    VELKA_HOOK_ROW(ShadersHooks, getDefaultTextureForDimension, &BuiltinTextures::GetDefaultTextureID),
    VELKA_HOOK_ROW(ShadersHooks, getShaderTexture, &ShaderFactsOf),
    VELKA_HOOK_ROW(SceneHooks, quality.setAnisoLimit, &Texture::SetAnisoLimit),
    VELKA_HOOK_ROW(SceneHooks, quality.setMasterTextureLimit, &Texture::SetMasterTextureLimit),
    VELKA_HOOK_ROW(GfxDeviceHooks, reloadTextures, &ReloadTexturesFromHook),
};

// RenderTextureHookRows hands these rows out alone, while TexturesHookRows joins them behind the
// rows above. A new grab pass entry therefore belongs here and not in kTextureRows.
constexpr HookRow kRenderTextureRows[] = {
    VELKA_HOOK_ROW(GrabPassHooks, renderTexturesEnabled, &RenderTexturesEnabled),
    VELKA_HOOK_ROW(GrabPassHooks, getActiveRenderTextureSize, &ActiveRenderTextureSize),
    VELKA_HOOK_ROW(GrabPassHooks, getTempBuffer, &GrabTempBuffer),
    VELKA_HOOK_ROW(GrabPassHooks, releaseTempBuffer, &ReleaseGrabBuffer),
    VELKA_HOOK_ROW(GrabPassHooks, setName, &SetGrabName),
    VELKA_HOOK_ROW(GrabPassHooks, grabPixels, &GrabIntoTexture),
    VELKA_HOOK_ROW(GrabPassHooks, correctVerticalTexelSize, &CorrectGrabTexelSize),
    VELKA_HOOK_ROW(GrabPassHooks, setFilterMode, &SetGrabFilterMode),
    VELKA_HOOK_ROW(GrabPassHooks, setGlobalProperty, &SetGrabGlobalProperty),
    VELKA_HOOK_ROW(GfxDeviceHooks, releaseRenderTextures, &ReleaseAllRenderTextures),
};
} // namespace

// The library's one list: the textures' rows, then the render textures'.
std::span<const HookRow> TexturesHookRows()
{
    // The span points into this static vector, so it stays valid after the call. The join runs on
    // the first call only.
    static const std::vector<HookRow> s_Rows = JoinHookRows({HookRows(kTextureRows), HookRows(kRenderTextureRows)});
    return s_Rows;
}

// The default textures need the device: made once graphics are up.
void InstallTexturesSteps()
{
    CallbackArray& graphicsUp = GlobalCallbacks::Get().initializedEngineGraphics;
    // Taking the callback out first keeps a repeated install from registering it twice.
    graphicsUp.Unregister(&BuiltinTextures::Create);
    graphicsUp.Register(&BuiltinTextures::Create, "initializedEngineGraphics");
}

void UninstallTexturesSteps() { GlobalCallbacks::Get().initializedEngineGraphics.Unregister(&BuiltinTextures::Create); }

// Sets the hook rows first and the start-up callback second; UninstallTextureHooks undoes them in
// the opposite order. Both use TexturesHookRows, so the rows removed are the rows that were
// installed.
void InstallTextureHooks()
{
    InstallHookRows(TexturesHookRows());
    InstallTexturesSteps();
}

void UninstallTextureHooks()
{
    UninstallTexturesSteps();
    UninstallHookRows(TexturesHookRows());
}

// Gives the render texture rows without the start-up callback, which InstallTexturesSteps adds
// separately.
std::span<const HookRow> RenderTextureHookRows() { return HookRows(kRenderTextureRows); }
