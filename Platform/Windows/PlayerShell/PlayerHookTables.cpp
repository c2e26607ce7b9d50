// The wiring check's view: a copy of every hook table the player fills.
#include "Platform/Windows/PlayerShell/PlayerWiring.h"

#include "Platform/Windows/PlatformServices/PlatformHooks.h"
#include "Platform/Windows/PlayerShell/PlayerShellHooks.h"
#include "Runtime/Animation/AnimationHooks.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Files/Engine/EngineInitialization.h"
#include "Runtime/Files/FilesHooks.h"
#include "Runtime/Files/Loading/LoadingHooks.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/OpenGL/GfxDeviceOpenGLHooks.h"
#include "Runtime/IMGUI/Module/IMGUIHooks.h"
#include "Runtime/Input/InputHooks.h"
#include "Runtime/Math/MathHooks.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshRenderersHooks.h"
#include "Runtime/Mono/MonoHooks.h"
#include "Runtime/Navigation/NavMeshWorld.h"
#include "Runtime/Network/WebRequest/WebRequestHooks.h"
#include "Runtime/Scene/SceneHooks.h"
#include "Runtime/Scene/SceneManagement/SceneManagementHooks.h"
#include "Runtime/Serialize/SerializeHooks.h"
#include "Runtime/Shaders/GrabPassHooks.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Text/TextHooks.h"
#include "Runtime/Textures/Screenshot.h"
#include "Runtime/Textures/TexturesHooks.h"
#include "Runtime/UI/UIHooks.h"
#include "Runtime/VR/VRHooks.h"

// Holds the copies by value: creating an instance calls each getter once and copies what it
// returns at that moment. A hook assigned later in a live table does not appear here, so a
// snapshot has to be taken after the player has filled its tables, or it shows the earlier state.
struct PlayerHookTables
{
    // Members are initialised in declaration order, so the getters run from this one down to
    // GetNavigationHooks. None of them uses a member copied before it.
    CoreHooks core = GetCoreHooks();
    MathHooks math = GetMathHooks();
    FilesHooks files = GetFilesHooks();
    SerializeHooks serialize = GetSerializeHooks();
    SceneHooks scene = GetSceneHooks();
    GfxDeviceHooks gfxDevice = GetGfxDeviceHooks();
    GfxDeviceOpenGLHooks gfxDeviceOpenGL = GetGfxDeviceOpenGLHooks();
    ShadersHooks shaders = GetShadersHooks();
    LoadingHooks loading = GetLoadingHooks();
    TexturesHooks textures = GetTexturesHooks();
    CameraHooks camera = GetCameraHooks();
    MeshRenderersHooks meshRenderers = GetMeshRenderersHooks();
    MonoHooks mono = GetMonoHooks();
    SceneManagementHooks sceneManagement = GetSceneManagementHooks();
    EngineDataHooks engineData = GetEngineDataHooks();
    PlatformHooks platform = GetPlatformHooks();
    // This copy holds the subsystem steps and the quit chain too. The pause and quit code fetches
    // the live table again on each call, so a step replaced after the snapshot is used there while
    // this copy still shows the old one.
    PlayerShellHooks playerShell = GetPlayerShellHooks();
    ScreenshotHooks screenshot = GetScreenshotHooks();
    InputHooks input = GetInputHooks();
    GrabPassHooks grabPass = GetGrabPassHooks();
    MeshHooks meshes = GetMeshHooks();
    VRHooks vr = GetVRHooks();
    TextHooks text = GetTextHooks();
    AnimationHooks animation = GetAnimationHooks();
    UIHooks ui = GetUIHooks();
    IMGUIHooks imgui = GetIMGUIHooks();
    WebRequestHooks webRequest = GetWebRequestHooks();
    NavigationHooks navigation = GetNavigationHooks();
};

// The initialiser list makes the complete set of copies before the body runs, so the views are
// built from one finished set and not from tables that may still change.
PlayerHookTablesSnapshot::PlayerHookTablesSnapshot() : m_Tables(new PlayerHookTables)
{
    // Binds to the snapshot's own copy, not to the live tables. The const reference keeps the rows
    // below from altering a copied hook.
    const PlayerHookTables& t = *m_Tables;
    // The three arguments of a row belong together: the printed name, the copied table and the
    // entry list for that table type. The mesh names are easy to mix up: t.meshes goes with
    // kMeshHookEntries and t.meshRenderers with kMeshRenderersHookEntries. A new table needs both
    // a member in the struct above and a row here; with the member alone it is copied but gets no
    // view.
    m_Views = {
        ViewHookTable("CoreHooks", t.core, kCoreHookEntries),
        ViewHookTable("MathHooks", t.math, kMathHookEntries),
        ViewHookTable("FilesHooks", t.files, kFilesHookEntries),
        ViewHookTable("SerializeHooks", t.serialize, kSerializeHookEntries),
        ViewHookTable("SceneHooks", t.scene, kSceneHookEntries),
        ViewHookTable("GfxDeviceHooks", t.gfxDevice, kGfxDeviceHookEntries),
        ViewHookTable("GfxDeviceOpenGLHooks", t.gfxDeviceOpenGL, kGfxDeviceOpenGLHookEntries),
        ViewHookTable("ShadersHooks", t.shaders, kShadersHookEntries),
        ViewHookTable("LoadingHooks", t.loading, kLoadingHookEntries),
        ViewHookTable("TexturesHooks", t.textures, kTexturesHookEntries),
        ViewHookTable("CameraHooks", t.camera, kCameraHookEntries),
        ViewHookTable("MeshRenderersHooks", t.meshRenderers, kMeshRenderersHookEntries),
        ViewHookTable("MonoHooks", t.mono, kMonoHookEntries),
        ViewHookTable("SceneManagementHooks", t.sceneManagement, kSceneManagementHookEntries),
        ViewHookTable("EngineDataHooks", t.engineData, kEngineDataHookEntries),
        ViewHookTable("PlatformHooks", t.platform, kPlatformHookEntries),
        ViewHookTable("PlayerShellHooks", t.playerShell, kPlayerShellHookEntries),
        ViewHookTable("ScreenshotHooks", t.screenshot, kScreenshotHookEntries),
        ViewHookTable("InputHooks", t.input, kInputHookEntries),
        ViewHookTable("GrabPassHooks", t.grabPass, kGrabPassHookEntries),
        ViewHookTable("MeshHooks", t.meshes, kMeshHookEntries),
        ViewHookTable("VRHooks", t.vr, kVRHookEntries),
        ViewHookTable("TextHooks", t.text, kTextHookEntries),
        ViewHookTable("AnimationHooks", t.animation, kAnimationHookEntries),
        ViewHookTable("UIHooks", t.ui, kUIHookEntries),
        ViewHookTable("IMGUIHooks", t.imgui, kIMGUIHookEntries),
        ViewHookTable("WebRequestHooks", t.webRequest, kWebRequestHookEntries),
        ViewHookTable("NavigationHooks", t.navigation, kNavigationHookEntries),
    };
}

// The delete stands in this file because the struct is defined here: deleting through an
// incomplete type would not run the destructors of the copied tables. The views go after this
// body, when the snapshot's members are destroyed.
PlayerHookTablesSnapshot::~PlayerHookTablesSnapshot() { delete m_Tables; }
