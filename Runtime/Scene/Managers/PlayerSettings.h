#pragma once
// The game's build-time player configuration (slot 0): company and product
// names, default window size and mode, cursor, rendering path, colour space,
// VR and stereo switches, and a long tail of other platforms' settings that
// are read, held and written back untouched. Preloaded first from
// "mainData", before the graphics device exists.
// Threading: main thread only; fields change only through the
// runInBackground setter and a few writes of the player shell.
// Errors: nothing is reported. Missing fields keep their defaults, the
// rendering path and colour space are clamped, and the two enumerated
// platform fields are converted on every transfer.
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"

// Stored as "AspectRatios": 4:3, 5:4, 16:10, 16:9, Others, then an alignment.
struct AspectRatios
{
    enum Ratio : int
    {
        kOthers = 0,
        k4by3 = 1,
        k5by4 = 2,
        k16by10 = 3,
        k16by9 = 4,
        kRatioCount = 5,
    };
    bool enabled[kRatioCount] = {true, true, true, true, true};

    static const char* GetTypeString() { return "AspectRatios"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class PlayerSettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(PlayerSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    PlayerSettings(MemLabelId label, ObjectCreationMode mode);

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;

    // The six old field names a tolerant read still finds, and the colour
    // space hook of Math. Engine initialisation.
    static void InitializeClass();
    // Applies the default cursor once the device exists; nothing without
    // player settings.
    static void PostInitializeClass();

    // m_ActiveColorSpace when the device can render linear, else gamma (0).
    int GetValidatedColorSpace() const;
    // Whether a display mode of this size belongs in the resolution list.
    bool IsSupportedAspectRatio(int width, int height) const;
    bool GetRunInBackground() const { return runInBackground; }
    void SetRunInBackground(bool run) { runInBackground = run; }

    // Fields in stored order; the comments name what this player uses.
    bool AndroidProfiler = false;
    int defaultScreenOrientation = 4;
    int targetDevice = 2;
    int targetResolution = 0;
    bool useOnDemandResources = false;
    int accelerometerFrequency = 60;
    VelkaStr companyName;       // preferences key, data paths, bundle cache
    VelkaStr productName;       // the same, and window titles
    PPtr<Object> defaultCursor; // a Texture2D
    Vector2f cursorHotspot;
    bool m_ShowVelkaSplashScreen = true;
    int defaultScreenWidth = 1024;
    int defaultScreenHeight = 768;
    int defaultScreenWidthWeb = 960;
    int defaultScreenHeightWeb = 600;
    int m_RenderingPath = 1;
    int m_MobileRenderingPath = 1;
    int m_ActiveColorSpace = 0;
    bool m_MTRendering = true;
    bool m_MobileMTRendering = false;
    bool m_Stereoscopic3D = false;
    int iosShowActivityIndicatorOnLoading = -1;
    int androidShowActivityIndicatorOnLoading = -1;
    int iosAppInBackgroundBehavior = 0;
    int displayResolutionDialog = 1; // 0 never, 1 always, 2 with a modifier key held
    bool iosAllowHTTPDownload = true;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    bool use32BitDisplayBuffer = true;
    bool disableDepthAndStencilBuffers = false;
    bool defaultIsFullScreen = true;
    bool defaultIsNativeResolution = true;
    bool runInBackground = false;
    bool captureSingleScreen = false;
    bool overrideIPodMusic = false;
    bool prepareIOSForRecording = false;
    bool submitAnalytics = true;
    bool usePlayerLog = true;
    bool bakeCollisionMeshes = false;
    bool forceSingleInstance = false;
    bool resizableWindow = false;
    bool reservedPlatformFlag = false; // another platform's byte
    bool gpuSkinning = false;
    bool xboxPIXTextureCapture = false;
    bool xboxEnableAvatar = false;
    bool xboxEnableKinect = false;
    bool xboxEnableKinectAutoTracking = false;
    bool xboxEnableFitness = false;
    bool visibleInBackground = false;
    int macFullscreenMode = 2;
    int d3d9FullscreenMode = 1;
    int d3d11FullscreenMode = 1;
    unsigned int xboxSpeechDB = 0;
    bool xboxEnableHeadOrientation = false;
    bool xboxEnableGuest = false;
    bool n3dsDisableStereoscopicView = false;
    bool n3dsEnableSharedListOpt = true;
    bool n3dsIsEulaRequired = false;
    int n3dsMicrophonePolicy = 1;
    int n3dsFmodLibrary = 0;
    int n3dsVSyncType = 0;
    int n3dsStereoViewType = 0;
    int xboxOneResolution = 0;
    PPtr<Object> ps3SplashScreen; // a Texture2D
    int videoMemoryForVertexBuffers = 0;
    int psp2PowerMode = 0;
    bool psp2AcquireBGM = true;
    int wiiUTVResolution = 0;
    int wiiUGamePadMSAA = 1;
    bool wiiUSupportsNunchuk = false;
    bool wiiUSupportsClassicController = false;
    bool wiiUSupportsBalanceBoard = false;
    bool wiiUSupportsMotionPlus = false;
    bool wiiUSupportsProController = false;
    bool wiiUAllowScreenCapture = true;
    int wiiUControllerCount = 0;
    AspectRatios m_SupportedAspectRatios;
    VelkaStr bundleIdentifier = "com.Company.ProductName";
    VelkaStr bundleVersion = "1.0";
    std::vector<PPtr<Object>> preloadedAssets; // held only to keep them alive
    bool metroEnableIndependentInputSource = false;
    bool metroEnableLowLatencyPresentationAPI = false;
    bool xboxOneDisableKinectGpuReservation = false;
    bool virtualRealitySupported = false;
    VelkaStr cloudProjectId;
    VelkaStr projectName;
    VelkaStr organizationId;
    bool cloudEnabled = false;

    // Never stored; nothing in this player fills them.
    VelkaStr absoluteURL;
    VelkaStr srcValue;

private:
    void ApplyDefaultCursor() const;
    void FixUpEnumeratedFields(bool afterTargetResolution, bool afterStereoViewType);
};

// Null until "mainData" is preloaded; every consumer tests it.
PlayerSettings* GetPlayerSettingsPtr();
PlayerSettings& GetPlayerSettings();

// The answers the application-path code asks for (GetCompanyProductPath):
// the names of the loaded player settings, empty before they exist.
VelkaStr GetPlayerSettingsCompanyName();
VelkaStr GetPlayerSettingsProductName();
// False when no player settings are loaded; else their colour space
// ("m_ActiveColorSpace") or their choice of the player log.
bool GetPlayerSettingsColorSpace(int& outColorSpace);
bool GetPlayerSettingsUsePlayerLog(bool& usePlayerLog);

void RegisterClass_PlayerSettings();
