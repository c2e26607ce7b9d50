/*
 * Stores the player's settings, moves them to and from serialized data, and answers questions
 * about them for other subsystems. One Transfer template defines the stored layout for reading,
 * writing and reference remapping; on the way it converts some enumerated values, and after a read
 * it clamps others. Reset gives the defaults for an object that no file filled. The free functions
 * find the settings through the manager table's first slot and cope with an empty one, except
 * GetPlayerSettings. The default cursor reaches the engine through a scene hook, either on wake-up
 * or after class initialisation.
 */
#include "Runtime/Scene/Managers/PlayerSettings.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Math/Color/ColorSpace.h"
#include "Runtime/Math/MathTransferFields.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/SettingsTransfer.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Serialize/Transfer/AllowNameConversion.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"

// Gives the stored value, without the device test of GetValidatedColorSpace. When no settings are
// bound it returns false and leaves the output as it was, so the caller's own default survives.
bool GetPlayerSettingsColorSpace(int& outColorSpace)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    outColorSpace = settings->m_ActiveColorSpace;
    return true;
}

// Same contract as above: false means the output was not written.
bool GetPlayerSettingsUsePlayerLog(bool& usePlayerLog)
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return false;
    usePlayerLog = settings->usePlayerLog;
    return true;
}

template<class TransferFunction>
void AspectRatios::Transfer(TransferFunction& transfer)
{
    // The names are the stored ones and the order is the stored order, with "Others" last; neither
    // may change without breaking existing data.
    TransferStoredBool(transfer, enabled[k4by3], "4:3");
    TransferStoredBool(transfer, enabled[k5by4], "5:4");
    TransferStoredBool(transfer, enabled[k16by10], "16:10");
    TransferStoredBool(transfer, enabled[k16by9], "16:9");
    TransferStoredBool(transfer, enabled[kOthers], "Others");
    transfer.Align();
}

// The order of the calls is the binary layout: streamed reads go by position, so a field added,
// removed or moved shifts everything behind it. The Align calls belong to the layout as well,
// since they pad after runs of single-byte flags.
template<class TransferFunction>
void PlayerSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(7);
    TransferStoredBool(transfer, AndroidProfiler, "AndroidProfiler");
    transfer.Align();
    TRANSFER(defaultScreenOrientation);
    TRANSFER(targetDevice);
    TRANSFER(targetResolution);
    // Placed right after targetResolution and not limited to reading. Converting twice is harmless
    // to the value: 1 becomes 6 and 2 becomes 0, and neither result is converted again.
    FixUpEnumeratedFields(true, false);
    TransferStoredBool(transfer, useOnDemandResources, "useOnDemandResources");
    transfer.Align();
    TRANSFER(accelerometerFrequency);
    transfer.Align();
    TRANSFER(companyName);
    TRANSFER(productName);
    // The type string names the stored type, as the member itself is a PPtr<Object>.
    transfer.TransferWithTypeString(defaultCursor, "defaultCursor", "PPtr<Texture2D>");
    Vector2fField hotspot{cursorHotspot};
    transfer.Transfer(hotspot, "cursorHotspot");
    TransferStoredBool(transfer, m_ShowVelkaSplashScreen, "m_ShowVelkaSplashScreen");
    transfer.Align();
    TRANSFER(defaultScreenWidth);
    TRANSFER(defaultScreenHeight);
    TRANSFER(defaultScreenWidthWeb);
    TRANSFER(defaultScreenHeightWeb);
    TRANSFER(m_RenderingPath);
    TRANSFER(m_MobileRenderingPath);
    TRANSFER(m_ActiveColorSpace);
    TransferStoredBool(transfer, m_MTRendering, "m_MTRendering");
    TransferStoredBool(transfer, m_MobileMTRendering, "m_MobileMTRendering");
    TransferStoredBool(transfer, m_Stereoscopic3D, "m_Stereoscopic3D");
    transfer.Align();
    TRANSFER(iosShowActivityIndicatorOnLoading);
    TRANSFER(androidShowActivityIndicatorOnLoading);
    TRANSFER(iosAppInBackgroundBehavior);
    TRANSFER(displayResolutionDialog);
    TransferStoredBool(transfer, iosAllowHTTPDownload, "iosAllowHTTPDownload");
    TransferStoredBool(transfer, allowedAutorotateToPortrait, "allowedAutorotateToPortrait");
    TransferStoredBool(transfer, allowedAutorotateToPortraitUpsideDown, "allowedAutorotateToPortraitUpsideDown");
    TransferStoredBool(transfer, allowedAutorotateToLandscapeRight, "allowedAutorotateToLandscapeRight");
    TransferStoredBool(transfer, allowedAutorotateToLandscapeLeft, "allowedAutorotateToLandscapeLeft");
    TransferStoredBool(transfer, useOSAutorotation, "useOSAutorotation");
    TransferStoredBool(transfer, use32BitDisplayBuffer, "use32BitDisplayBuffer");
    TransferStoredBool(transfer, disableDepthAndStencilBuffers, "disableDepthAndStencilBuffers");
    transfer.Align();
    // Nineteen bytes in a row.
    TransferStoredBool(transfer, defaultIsFullScreen, "defaultIsFullScreen");
    TransferStoredBool(transfer, defaultIsNativeResolution, "defaultIsNativeResolution");
    TransferStoredBool(transfer, runInBackground, "runInBackground");
    TransferStoredBool(transfer, captureSingleScreen, "captureSingleScreen");
    // This name and the next one contain spaces and differ from their members, so they are spelled
    // out and must stay as they are.
    TransferStoredBool(transfer, overrideIPodMusic, "Override IPod Music");
    TransferStoredBool(transfer, prepareIOSForRecording, "Prepare IOS For Recording");
    TransferStoredBool(transfer, submitAnalytics, "submitAnalytics");
    TransferStoredBool(transfer, usePlayerLog, "usePlayerLog");
    TransferStoredBool(transfer, bakeCollisionMeshes, "bakeCollisionMeshes");
    TransferStoredBool(transfer, forceSingleInstance, "forceSingleInstance");
    TransferStoredBool(transfer, resizableWindow, "resizableWindow");
    TransferStoredBool(transfer, reservedPlatformFlag, "reservedPlatformFlag");
    TransferStoredBool(transfer, gpuSkinning, "gpuSkinning");
    TransferStoredBool(transfer, xboxPIXTextureCapture, "xboxPIXTextureCapture");
    TransferStoredBool(transfer, xboxEnableAvatar, "xboxEnableAvatar");
    TransferStoredBool(transfer, xboxEnableKinect, "xboxEnableKinect");
    TransferStoredBool(transfer, xboxEnableKinectAutoTracking, "xboxEnableKinectAutoTracking");
    TransferStoredBool(transfer, xboxEnableFitness, "xboxEnableFitness");
    TransferStoredBool(transfer, visibleInBackground, "visibleInBackground");
    transfer.Align();
    TRANSFER(macFullscreenMode);
    TRANSFER(d3d9FullscreenMode);
    TRANSFER(d3d11FullscreenMode);
    transfer.Align();
    TRANSFER(xboxSpeechDB);
    TransferStoredBool(transfer, xboxEnableHeadOrientation, "xboxEnableHeadOrientation");
    TransferStoredBool(transfer, xboxEnableGuest, "xboxEnableGuest");
    transfer.Align();
    TransferStoredBool(transfer, n3dsDisableStereoscopicView, "n3dsDisableStereoscopicView");
    TransferStoredBool(transfer, n3dsEnableSharedListOpt, "n3dsEnableSharedListOpt");
    TransferStoredBool(transfer, n3dsIsEulaRequired, "n3dsIsEulaRequired");
    transfer.Align();
    TRANSFER(n3dsMicrophonePolicy);
    TRANSFER(n3dsFmodLibrary);
    TRANSFER(n3dsVSyncType);
    TRANSFER(n3dsStereoViewType);
    // Must follow both n3dsStereoViewType and n3dsDisableStereoscopicView, because the second
    // decides the replacement for an invalid first.
    FixUpEnumeratedFields(false, true);
    TRANSFER(xboxOneResolution);
    transfer.Align();
    transfer.TransferWithTypeString(ps3SplashScreen, "ps3SplashScreen", "PPtr<Texture2D>");
    TRANSFER(videoMemoryForVertexBuffers);
    TRANSFER(psp2PowerMode);
    TransferStoredBool(transfer, psp2AcquireBGM, "psp2AcquireBGM");
    transfer.Align();
    TRANSFER(wiiUTVResolution);
    TRANSFER(wiiUGamePadMSAA);
    TransferStoredBool(transfer, wiiUSupportsNunchuk, "wiiUSupportsNunchuk");
    TransferStoredBool(transfer, wiiUSupportsClassicController, "wiiUSupportsClassicController");
    TransferStoredBool(transfer, wiiUSupportsBalanceBoard, "wiiUSupportsBalanceBoard");
    TransferStoredBool(transfer, wiiUSupportsMotionPlus, "wiiUSupportsMotionPlus");
    TransferStoredBool(transfer, wiiUSupportsProController, "wiiUSupportsProController");
    TransferStoredBool(transfer, wiiUAllowScreenCapture, "wiiUAllowScreenCapture");
    transfer.Align();
    TRANSFER(wiiUControllerCount);
    // Nested: runs AspectRatios::Transfer, which ends with its own alignment.
    TRANSFER(m_SupportedAspectRatios);
    TRANSFER(bundleIdentifier);
    TRANSFER(bundleVersion);
    TRANSFER(preloadedAssets);
    TransferStoredBool(transfer, metroEnableIndependentInputSource, "metroEnableIndependentInputSource");
    TransferStoredBool(transfer, metroEnableLowLatencyPresentationAPI, "metroEnableLowLatencyPresentationAPI");
    TransferStoredBool(transfer, xboxOneDisableKinectGpuReservation, "xboxOneDisableKinectGpuReservation");
    transfer.Align();
    TransferStoredBool(transfer, virtualRealitySupported, "virtualRealitySupported");
    transfer.Align();
    TRANSFER(cloudProjectId);
    TRANSFER(projectName);
    TRANSFER(organizationId);
    // The last byte: the object ends here, unpadded.
    TransferStoredBool(transfer, cloudEnabled, "cloudEnabled");
    // Whatever a file holds, readers see clamped values.
    if (transfer.IsReading())
        CheckConsistency();
}

// InitializeClass registers the old field names and PostInitializeClass applies the cursor. The
// lines below instantiate Transfer for each serializer; they have to stand in this file because
// the template body is defined here.
IMPLEMENT_REGISTER_CLASS_WITH_CALLBACKS(PlayerSettings, &PlayerSettings::InitializeClass, &PlayerSettings::PostInitializeClass, nullptr)

IMPLEMENT_OBJECT_SERIALIZE_KIND(PlayerSettings, SafeBinaryRead)
IMPLEMENT_OBJECT_SERIALIZE_KIND(PlayerSettings, StreamedBinaryRead<true>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(PlayerSettings, ProxyTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(PlayerSettings, RemapPPtrTransfer)
IMPLEMENT_OBJECT_SERIALIZE_KIND(PlayerSettings, StreamedBinaryRead<false>)
IMPLEMENT_OBJECT_SERIALIZE_KIND(PlayerSettings, StreamedBinaryWrite<false>)
// Never written byte-swapped.
void PlayerSettings::VirtualRedirectTransfer(StreamedBinaryWrite<true>&) {}

PlayerSettings::PlayerSettings(MemLabelId label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

// Converts values that other code no longer expects in their stored form. The flags tell which
// field has just been transferred, so that each call touches only values that are already in
// place.
void PlayerSettings::FixUpEnumeratedFields(bool afterTargetResolution, bool afterStereoViewType)
{
    if (afterTargetResolution)
    {
        if (targetResolution == 1)
            targetResolution = 6;
        else if (targetResolution == 2)
            targetResolution = 0;
    }
    // Values 1 to 3 are kept. Anything else becomes 3 if the stereoscopic view is disabled and 1
    // if not: a stored 0 with the flag off gives 1.
    if (afterStereoViewType && (n3dsStereoViewType < 1 || n3dsStereoViewType > 3))
        n3dsStereoViewType = n3dsDisableStereoscopicView ? 3 : 1;
}

// Runs for settings produced from code, before they wake up, and so decides what a player without
// stored settings starts with.
void PlayerSettings::Reset()
{
    Super::Reset();
    // Company and product names, aspect ratios, the splash screen reference,
    // the preloaded assets and the cloud strings keep their constructed values.
    AndroidProfiler = false;
    defaultScreenOrientation = 4;
    targetDevice = 2;
    // Not one of the values FixUpEnumeratedFields converts, so the default survives a transfer.
    targetResolution = 0;
    useOnDemandResources = false;
    accelerometerFrequency = 60;
    defaultCursor = PPtr<Object>();
    cursorHotspot = Vector2f(0.0f, 0.0f);
    m_ShowVelkaSplashScreen = true;
    defaultScreenWidth = 1024;
    defaultScreenHeight = 768;
    defaultScreenWidthWeb = 960;
    defaultScreenHeightWeb = 600;
    // Within the 0 to 3 that CheckConsistency allows.
    m_RenderingPath = 1;
    m_MobileRenderingPath = 1;
    // The same value GetValidatedColorSpace falls back to when the device lacks sRGB support.
    m_ActiveColorSpace = 0;
    m_MTRendering = true;
    m_MobileMTRendering = false;
    m_Stereoscopic3D = false;
    iosShowActivityIndicatorOnLoading = -1;
    androidShowActivityIndicatorOnLoading = -1;
    iosAppInBackgroundBehavior = 0;
    displayResolutionDialog = 1;
    iosAllowHTTPDownload = true;
    allowedAutorotateToPortrait = true;
    allowedAutorotateToPortraitUpsideDown = true;
    allowedAutorotateToLandscapeRight = true;
    allowedAutorotateToLandscapeLeft = true;
    useOSAutorotation = true;
    use32BitDisplayBuffer = true;
    disableDepthAndStencilBuffers = false;
    defaultIsFullScreen = true;
    defaultIsNativeResolution = true;
    runInBackground = false;
    captureSingleScreen = false;
    overrideIPodMusic = false;
    prepareIOSForRecording = false;
    submitAnalytics = true;
    usePlayerLog = true;
    bakeCollisionMeshes = false;
    forceSingleInstance = false;
    resizableWindow = false;
    reservedPlatformFlag = false;
    gpuSkinning = false;
    xboxPIXTextureCapture = false;
    xboxEnableAvatar = false;
    xboxEnableKinect = false;
    xboxEnableKinectAutoTracking = false;
    xboxEnableFitness = false;
    visibleInBackground = false;
    macFullscreenMode = 2;
    d3d9FullscreenMode = 1;
    d3d11FullscreenMode = 1;
    xboxSpeechDB = 0;
    xboxEnableHeadOrientation = false;
    xboxEnableGuest = false;
    n3dsDisableStereoscopicView = false;
    n3dsEnableSharedListOpt = true;
    n3dsIsEulaRequired = false;
    n3dsMicrophonePolicy = 1;
    n3dsFmodLibrary = 0;
    n3dsVSyncType = 0;
    // Outside the valid 1 to 3, so the first transfer replaces it; with the stereoscopic view left
    // enabled, as above, it becomes 1.
    n3dsStereoViewType = 0;
    xboxOneResolution = 0;
    videoMemoryForVertexBuffers = 0;
    psp2PowerMode = 0;
    psp2AcquireBGM = true;
    wiiUTVResolution = 0;
    wiiUGamePadMSAA = 1;
    wiiUSupportsNunchuk = false;
    wiiUSupportsClassicController = false;
    wiiUSupportsBalanceBoard = false;
    wiiUSupportsMotionPlus = false;
    wiiUSupportsProController = false;
    wiiUAllowScreenCapture = true;
    wiiUControllerCount = 0;
    bundleIdentifier = "com.Company.ProductName";
    bundleVersion = "1.0";
    metroEnableIndependentInputSource = false;
    metroEnableLowLatencyPresentationAPI = false;
    xboxOneDisableKinectGpuReservation = false;
    virtualRealitySupported = false;
    cloudEnabled = false;
}

// Called by Transfer at the end of a read. Out-of-range values move to the nearest limit: a
// rendering path of 7 becomes 3 and one of -1 becomes 0, while a colour space of 2 becomes 1.
void PlayerSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_RenderingPath = std::clamp(m_RenderingPath, 0, 3);
    m_ActiveColorSpace = std::clamp(m_ActiveColorSpace, 0, 1);
}

// Does nothing while no hook is installed. The hook gets the texture's instance ID, not a pointer,
// so the reference is not resolved here.
void PlayerSettings::ApplyDefaultCursor() const
{
    if (auto setCursor = GetSceneHooks().playerSettings.setDefaultCursor)
        setCursor(defaultCursor.GetInstanceID(), cursorHotspot);
}

// Applies the cursor only in modes 1 and 2 and only once a graphics device exists. Settings
// produced from code wake in mode 0 and those from the managers queue in mode 3, so neither sets
// the cursor here.
void PlayerSettings::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    auto deviceExists = GetSceneHooks().playerSettings.graphicsDeviceExists;
    // A missing hook counts as no device.
    const bool hasDevice = deviceExists != nullptr && deviceExists();
    if ((int(mode) == 1 || int(mode) == 2) && hasDevice)
        ApplyDefaultCursor();
}

// Each pair maps an old stored name to the current one, so data that says "iPhoneBundleVersion"
// still fills bundleVersion. The second name must match the one Transfer uses, or the old value
// finds no field.
void PlayerSettings::InitializeClass()
{
    static const char* const kConversions[][2] = {
        {"defaultWebScreenWidth", "defaultScreenWidthWeb"},
        {"defaultWebScreenHeight", "defaultScreenHeightWeb"},
        {"iPhoneBundleIdentifier", "bundleIdentifier"},
        {"iPhoneBundleVersion", "bundleVersion"},
        {"enableHWStatistics", "submitAnalytics"},
        // Not a field of ours; kept for what older data may name.
        {"firstStreamedLevelWithResources", "firstStreamedSceneWithResources"},
    };
    for (const auto& conversion : kConversions)
        RegisterAllowNameConversion("PlayerSettings", conversion[0], conversion[1]);
}

// Applies the cursor without the mode and device tests of AwakeFromLoad. With no settings bound to
// the slot there is nothing to apply.
void PlayerSettings::PostInitializeClass()
{
    if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        settings->ApplyDefaultCursor();
}

// The stored choice is not changed; only the answer drops to 0 on a device without sRGB support.
int PlayerSettings::GetValidatedColorSpace() const { return DeviceSupportsSRGB() ? m_ActiveColorSpace : 0; }

// Compares the size with the four known ratios and accepts it as soon as an enabled one lies
// within 0.05. The "Others" flag decides only if no known ratio is near: 2560 x 1080 gives about
// 2.37 and matches none, so it depends on that flag.
bool PlayerSettings::IsSupportedAspectRatio(int width, int height) const
{
    static constexpr float kRatios[AspectRatios::kRatioCount] = {0.0f, 4.0f / 3.0f, 1.25f, 1.6f, 16.0f / 9.0f};
    bool knownMatched = false;
    // Guards the division. A zero width or height skips the matching and leaves the answer to
    // "Others".
    if (width != 0 && height != 0)
    {
        // Single precision on purpose: 1366 x 768 must count as 16:9.
        const float quotient = float(double(width) / double(height));
        for (int ratio = AspectRatios::k4by3; ratio < AspectRatios::kRatioCount; ++ratio)
        {
            const float difference = quotient - kRatios[ratio];
            // The ranges of 5:4 and 4:3 overlap slightly: 1290 x 1000 gives 1.29, within 0.05 of
            // both, so either flag is enough to accept it. That is why a disabled match does not
            // end the loop.
            if (std::fabs(difference) < 0.05f)
            {
                if (m_SupportedAspectRatios.enabled[ratio])
                    return true;
                knownMatched = true;
            }
        }
    }
    // A size near a known but disabled ratio is refused even when "Others" is enabled: 1920 x 1080
    // with 16:9 switched off gives false.
    return knownMatched ? false : m_SupportedAspectRatios.enabled[AspectRatios::kOthers];
}

// The cast is unchecked and relies on the loading code binding this slot by class ID. The result
// is null until the slot is filled.
PlayerSettings* GetPlayerSettingsPtr() { return static_cast<PlayerSettings*>(GetManagerPtrFromContext(ManagerContext::kPlayerSettings)); }

// Only for callers that know the slot is filled, as the pointer is dereferenced without a test.
PlayerSettings& GetPlayerSettings() { return *GetPlayerSettingsPtr(); }

// Gives an empty string when no settings are bound, so a caller cannot tell that case from an
// empty company name.
VelkaStr GetPlayerSettingsCompanyName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->companyName : VelkaStr();
}

// Follows the same rule as the company name.
VelkaStr GetPlayerSettingsProductName()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings != nullptr ? settings->productName : VelkaStr();
}
