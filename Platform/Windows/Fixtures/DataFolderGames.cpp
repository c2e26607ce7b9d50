/*
 * Holds the table that maps a game's name to the functions that produce its data, and offers it
 * whole or by lookup. A row gives the name, the function listing the script IDs, the function that
 * fills the scene fixture and, for games needing extra files or data, a further writer or nullptr.
 * A few rows go on with two flags and a resources function; rows that stop earlier leave those
 * members at their defaults. The table is private to this source file and constant, so other code
 * reaches it only through the two functions at the end and cannot alter it.
 */
#include "Platform/Windows/Fixtures/DataFolderGames.h"

#include "Platform/Windows/Fixtures/AnimationClipGame.h"
#include "Platform/Windows/Fixtures/AnimatorApiGame.h"
#include "Platform/Windows/Fixtures/AssetBundleGame.h"
#include "Platform/Windows/Fixtures/AudioMixerGame.h"
#include "Platform/Windows/Fixtures/AudioSourceGame.h"
#include "Platform/Windows/Fixtures/CameraApiGame.h"
#include "Platform/Windows/Fixtures/CameraScriptsGame.h"
#include "Platform/Windows/Fixtures/CanvasGame.h"
#include "Platform/Windows/Fixtures/CanvasPanelGame.h"
#include "Platform/Windows/Fixtures/CanvasSpacesGame.h"
#include "Platform/Windows/Fixtures/CarGame.h"
#include "Platform/Windows/Fixtures/ClothGame.h"
#include "Platform/Windows/Fixtures/CloudEventsGame.h"
#include "Platform/Windows/Fixtures/DeferredGame.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/DemoTune.h"
#include "Platform/Windows/Fixtures/DynamicGIGame.h"
#include "Platform/Windows/Fixtures/Edge2DGame.h"
#include "Platform/Windows/Fixtures/EngineApiGame.h"
#include "Platform/Windows/Fixtures/Falling2DGame.h"
#include "Platform/Windows/Fixtures/FallingCubeGame.h"
#include "Platform/Windows/Fixtures/FilteredToneGame.h"
#include "Platform/Windows/Fixtures/FlareGame.h"
#include "Platform/Windows/Fixtures/GUIFrameGame.h"
#include "Platform/Windows/Fixtures/GUIGame.h"
#include "Platform/Windows/Fixtures/GUIWindowGame.h"
#include "Platform/Windows/Fixtures/Hinge2DGame.h"
#include "Platform/Windows/Fixtures/HumanTraitGame.h"
#include "Platform/Windows/Fixtures/IMGUIGame.h"
#include "Platform/Windows/Fixtures/ImageFilterGame.h"
#include "Platform/Windows/Fixtures/LegacyAnimationGame.h"
#include "Platform/Windows/Fixtures/LegacyNetworkGame.h"
#include "Platform/Windows/Fixtures/LegacyParticleFrameGame.h"
#include "Platform/Windows/Fixtures/LegacyParticleGame.h"
#include "Platform/Windows/Fixtures/LightmapGame.h"
#include "Platform/Windows/Fixtures/MeshApiGame.h"
#include "Platform/Windows/Fixtures/MouseEventsGame.h"
#include "Platform/Windows/Fixtures/MovieGame.h"
#include "Platform/Windows/Fixtures/NavigationGame.h"
#include "Platform/Windows/Fixtures/ParticleCollisionGame.h"
#include "Platform/Windows/Fixtures/ParticleDrawGame.h"
#include "Platform/Windows/Fixtures/ParticleGame.h"
#include "Platform/Windows/Fixtures/ParticleModuleGame.h"
#include "Platform/Windows/Fixtures/PhysicsGame.h"
#include "Platform/Windows/Fixtures/PhysicsTourGame.h"
#include "Platform/Windows/Fixtures/ProceduralGame.h"
#include "Platform/Windows/Fixtures/ReflectionProbeGame.h"
#include "Platform/Windows/Fixtures/RibbonGame.h"
#include "Platform/Windows/Fixtures/Settings2DGame.h"
#include "Platform/Windows/Fixtures/SkinnedAnimatorGame.h"
#include "Platform/Windows/Fixtures/SkyboxGame.h"
#include "Platform/Windows/Fixtures/SpriteGame.h"
#include "Platform/Windows/Fixtures/TerrainBillboardGame.h"
#include "Platform/Windows/Fixtures/TerrainGame.h"
#include "Platform/Windows/Fixtures/TextGame.h"
#include "Platform/Windows/Fixtures/VRGame.h"

namespace
{
// One row a game; a new game is a new row.
const DataFolderGame kGames[] = {
    {"demo", &DemoGameScriptIDs, &AddDemoGame, &WriteDemoTuneResource},
    {"quit", &QuitAtFirstFrameScriptIDs, &AddQuitAtFirstFrame, nullptr},
    {"screenshot", &ScreenshotAndQuitScriptIDs, &AddScreenshotAndQuit, nullptr},
    {"input-logger", &InputLoggerScriptIDs, &AddInputLogger, nullptr},
    {"audio-clip-maker", &AudioClipMakerScriptIDs, &AddAudioClipMaker, nullptr},
    {"skybox", &SkyboxGameScriptIDs, &AddSkyboxGame, nullptr},
    {"probes", &ReflectionProbeGameScriptIDs, &AddReflectionProbeGame, nullptr},
    {"lightmaps", &LightmapGameScriptIDs, &AddLightmapGame, nullptr},
    {"gi", &DynamicGIGameScriptIDs, &AddDynamicGIGame, &WriteDynamicGIGameForeignData},
    {"physics", &PhysicsGameScriptIDs, &AddPhysicsGame, nullptr},
    {"falling-cube", &FallingCubeGameScriptIDs, &AddFallingCubeGame, nullptr},
    {"physics-tour", &PhysicsTourGameScriptIDs, &AddPhysicsTourGame, nullptr},
    {"falling-2d", &Falling2DGameScriptIDs, &AddFalling2DGame, nullptr},
    {"edge-2d", &Edge2DGameScriptIDs, &AddEdge2DGame, nullptr},
    {"hinge-2d", &Hinge2DGameScriptIDs, &AddHinge2DGame, nullptr},
    {"car", &CarGameScriptIDs, &AddCarGame, nullptr},
    {"cloth", &ClothGameScriptIDs, &AddClothGame, nullptr},
    {"deferred", &DeferredGameScriptIDs, &AddDeferredGame, nullptr},
    {"vr", &VRGameScriptIDs, &AddVRGame, nullptr, true},
    {"audio-source", &AudioSourceGameScriptIDs, &AddAudioSourceGame, nullptr},
    {"animation-clip", &AnimationClipGameScriptIDs, &AddAnimationClipGame, nullptr},
    {"legacy-animation", &LegacyAnimationGameScriptIDs, &AddLegacyAnimationGame, nullptr},
    {"skinned-animator", &SkinnedAnimatorGameScriptIDs, &AddSkinnedAnimatorGame, nullptr},
    {"audio-mixer", &AudioMixerGameScriptIDs, &AddAudioMixerGame, nullptr},
    {"filtered-tone", &FilteredToneGameScriptIDs, &AddFilteredToneGame, nullptr},
    {"movie", &MovieGameScriptIDs, &AddMovieGame, nullptr},
    {"procedural", &ProceduralGameScriptIDs, &AddProceduralGame, nullptr},
    {"particles", &ParticleGameScriptIDs, &AddParticleGame, nullptr},
    {"particle-modules", &ParticleModuleGameScriptIDs, &AddParticleModuleGame, nullptr},
    {"particle-collision", &ParticleCollisionGameScriptIDs, &AddParticleCollisionGame, nullptr},
    {"legacy-particles", &LegacyParticleGameScriptIDs, &AddLegacyParticleGame, nullptr},
    {"legacy-particle-frame", &LegacyParticleFrameGameScriptIDs, &AddLegacyParticleFrameGame, nullptr},
    {"human-trait", &HumanTraitGameScriptIDs, &AddHumanTraitGame, nullptr},
    {"text", &TextGameScriptIDs, &AddTextGame, nullptr},
    {"sprites", &SpriteGameScriptIDs, &AddSpriteGame, nullptr},
    {"particle-draw", &ParticleDrawGameScriptIDs, &AddParticleDrawGame, nullptr},
    {"canvas", &CanvasGameScriptIDs, &AddCanvasGame, nullptr},
    {"flares", &FlareGameScriptIDs, &AddFlareGame, nullptr},
    {"ribbons", &RibbonGameScriptIDs, &AddRibbonGame, nullptr},
    {"canvas-panel", &CanvasPanelGameScriptIDs, &AddCanvasPanelGame, nullptr},
    {"settings-2d", &Settings2DGameScriptIDs, &AddSettings2DGame, nullptr},
    {"canvas-spaces", &CanvasSpacesGameScriptIDs, &AddCanvasSpacesGame, nullptr},
    {"gui", &GUIGameScriptIDs, &AddGUIGame, nullptr},
    {"splash", &SplashProbeScriptIDs, &AddSplashProbe, nullptr, false, true},
    {"graphics-device", &GraphicsDeviceProbeScriptIDs, &AddGraphicsDeviceProbe, nullptr},
    {"imgui", &IMGUIGameScriptIDs, &AddIMGUIGame, nullptr},
    {"imgui-click", &IMGUIClickGameScriptIDs, &AddIMGUIClickGame, nullptr},
    {"authorization", &AuthorizationGameScriptIDs, &AddAuthorizationGame, nullptr},
    {"core-api", &CoreApiProbeScriptIDs, &AddCoreApiProbe, nullptr},
    {"log-handlers", &LogHandlerProbeScriptIDs, &AddLogHandlerProbe, nullptr},
    {"camera-api", &CameraApiGameScriptIDs, &AddCameraApiGame, nullptr},
    {"camera-scripts", &CameraScriptsGameScriptIDs, &AddCameraScriptsGame, nullptr},
    {"image-filter", &ImageFilterGameScriptIDs, &AddImageFilterGame, nullptr},
    {"mesh-api", &MeshApiGameScriptIDs, &AddMeshApiGame, nullptr},
    {"engine-api", &EngineApiGameScriptIDs, &AddEngineApiGame, nullptr, false, false, &EngineApiGameResources},
    {"asset-bundles", &AssetBundleGameScriptIDs, &AddAssetBundleGame, &WriteAssetBundleGameFiles},
    {"animator-api", &AnimatorApiGameScriptIDs, &AddAnimatorApiGame, nullptr},
    {"gui-window", &GUIWindowGameScriptIDs, &AddGUIWindowGame, nullptr},
    {"gui-frame", &GUIFrameGameScriptIDs, &AddGUIFrameGame, nullptr},
    {"mouse-events", &MouseEventsGameScriptIDs, &AddMouseEventsGame, nullptr},
    {"terrain-hill", &TerrainHillGameScriptIDs, &AddTerrainHillGame, nullptr},
    {"terrain-pair", &TerrainPairGameScriptIDs, &AddTerrainPairGame, nullptr},
    {"terrain-grass", &TerrainGrassGameScriptIDs, &AddTerrainGrassGame, nullptr},
    {"terrain-ball", &TerrainBallGameScriptIDs, &AddTerrainBallGame, nullptr},
    {"terrain-billboards", &TerrainBillboardGameScriptIDs, &AddTerrainBillboardGame, nullptr},
    {"terrain-billboards-no-rt", &TerrainBillboardNoRenderTexturesGameScriptIDs, &AddTerrainBillboardNoRenderTexturesGame, nullptr},
    {"navigation", &NavigationGameScriptIDs, &AddNavigationGame, nullptr},
    {"cloud-events", &CloudEventsGameScriptIDs, &AddCloudEventsGame, nullptr},
    {"legacy-network", &LegacyNetworkGameScriptIDs, &AddLegacyNetworkGame, nullptr},
};
} // namespace

// The span views the static table and copies nothing, so it stays valid for the whole run and
// needs no release. Its length comes from the array itself, which means a new row shows up here
// without any count to update. Iteration follows the order of the rows, starting with "demo". The
// optional function pointers are null in many rows: "car", for example, has nullptr as its fourth
// entry while "demo" has &WriteDemoTuneResource, so code that walks the span must test such a
// pointer before calling it.
std::span<const DataFolderGame> DataFolderGames() { return kGames; }

// Looks a game up by its exact name. The result points into the static table: the caller does not
// own it, must not delete it and may keep it as long as the program runs. Asking twice for the
// same name gives the same address, so two results can be compared as pointers.
const DataFolderGame* FindDataFolderGame(std::string_view name)
{
    // A plain scan from the top in which the first match wins. The names are distinct at present;
    // if a new row repeated one, the later row would still appear in DataFolderGames() but could
    // never be found here. The comparison covers the whole text and is case sensitive: "canvas"
    // finds the canvas row and not "canvas-panel" or "canvas-spaces", while "Canvas" or "canvas-"
    // finds nothing.
    for (const DataFolderGame& game : kGames)
        if (name == game.name)
            return &game;
    // An unknown name is an ordinary outcome, reported by a null pointer without a log line or
    // exception, so the caller has to check before using the row. An empty name ends up here too,
    // since each row has a name of at least one character.
    return nullptr;
}
