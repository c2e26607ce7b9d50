#pragma once
// Test data for the player: a whole data folder "<Name>_Data" next to where
// a player executable will stand, written through the fixture writers.
// "mainData" holds the global managers (player settings with the company
// and product names, quality settings with one level, an empty resource
// manager and initialise-on-load table, build settings with its scene list,
// version and graphics-API list, time settings, tags and layers, the
// scripting manager naming the engine assembly, the ads and analytics
// settings, and every other slot of the manager table without fields)
// followed by the first
// scene (game objects with transforms); "sharedassets0.assets" is an empty
// asset file. Options leave out "mainData", damage it, add shader assets,
// or put a broken scripting runtime library into "Mono".
// Threading: one writer per process at a time (it registers the classes it
// writes in the object registry when they are not registered yet).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Input/Fixtures/InputFixtures.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"

class SceneFileFixture;

struct DataFolderOptions
{
    bool writeMainData = true;
    // "Managed" with the runtime's core library and the engine assembly, and
    // the runtime's configuration in "Mono/etc".
    bool scriptingRuntime = true;
    // "Managed/VelkaEngine.dll" of bytes that are no assembly.
    bool garbageEngineAssembly = false;
    // The first scene also holds the script components' callback scene, and
    // "Managed" the test game's "Assembly-CSharp.dll" that its scripts name.
    bool callbackScene = false;
    // The game of the demo assembly whose scene replaces the plain game
    // objects (a name of DataFolderGames.h's table: "demo", "quit",
    // "skybox"…); "Managed" then holds its "Assembly-CSharp.dll" and the
    // folder what else the game reads. Empty: no game. Not with callbackScene.
    std::string game;
    // Called with the first scene after its game objects (the demo writer
    // adds what the demo draws; its process registers the real classes).
    void (*addToFirstScene)(SceneFileFixture& scene) = nullptr;
    // "Resources/velka default resources" holds the error and the clear
    // shader and shaders that name each other (glcore programs), and
    // "mainData", in the script mapper's place, a mapper naming the latter.
    bool shaderAssets = false;
    // Only the built-in resource file's shaders (error, clear, the cube
    // filter's and the shadow collection) and, in the script mapper's place,
    // a mapper naming the hidden ones.
    bool builtinShaders = false;
    // "sharedassets0.assets" holds shaders with declared properties and the
    // materials that use them (see MaterialFixtures.h).
    bool materialAssets = false;
    // "sharedassets0.assets" holds a TerrainData at local ID 1 (generated
    // hills, 33 samples a side, no splat layers; see TerrainFileFixtures.h).
    bool terrainData = false;
    // "Mono/libmonosgen-2.0.so" with bytes that are no library.
    bool brokenRuntimeLibrary = false;
    // Damage to "mainData": cut to this many bytes (-1: whole) and bytes
    // XOR-ed with a mask at their offsets.
    long truncateTo = -1;
    std::vector<std::pair<size_t, uint8_t>> flips;
    // OpenGL core first, the null device after it ("-nographics" takes it).
    std::vector<int32_t> graphicsAPIs = {17, 4};
    std::vector<VelkaStr> scenes = {"Assets/Scenes/Demo.scene"};
    VelkaStr version = "5.2.4f1";
    // The player settings' names, which name the persistent data folder.
    VelkaStr companyName = "Velka";
    VelkaStr productName = "Velka Demo";
    int gameObjects = 3;
    // The first scene also holds a chain this many game objects deep
    // (AddDeepChain's, from local ID 1000000), whose last game object lists
    // deepChainComponents script components without a script besides its
    // transform; with deepChainIdleScript they name the demo assembly's
    // "Idle" script (no callbacks), which "Managed" then holds (not with
    // callbackScene).
    int deepChain = 0;
    int deepChainComponents = 0;
    bool deepChainIdleScript = false;
    // Native plug-ins: each library file copied into "Plugins", or into
    // "Plugins/x86_64" when inArchitectureFolder, under fileName (which may
    // name folders on the way).
    struct PluginFile
    {
        std::string sourcePath;
        std::string fileName;
        bool inArchitectureFolder = false;
    };
    std::vector<PluginFile> plugins;
    // Further script assemblies (paths of built files) copied into "Managed"
    // and listed by the scripting manager after the others.
    std::vector<std::string> managedAssemblies;
    // "Plugins/x86_64" even when no plug-in lies in it.
    bool pluginArchitectureFolder = false;
    // The build settings' "preloadedPlugins".
    std::vector<VelkaStr> preloadedPlugins;
    // The player settings' "displayResolutionDialog" (0 never, 1 always, 2
    // with a modifier key or "show-screen-selector"); -1 keeps the fixture's
    // own value, which is none of these, so the screen selector never shows.
    int displayResolutionDialog = -1;
    // The input settings' axes (class 13 in "mainData"); none leaves the
    // input manager without fields.
    std::vector<StoredInputAxis> inputAxes;
    // "ScreenSelector.bmp" of this size (24-bit, bottom-up); 0 x 0 writes none.
    int bannerWidth = 0;
    int bannerHeight = 0;
    // The ads (class 292) and analytics (class 303) settings' stored fields.
    StoredAdsSettings adsSettings;
    StoredAnalyticsSettings analyticsSettings;
};

// A BMP file: width x height, 24 or 32 bits a pixel, rows bottom-up unless
// topDown; pixel (x, y) has red x * 8, green y * 8 and blue 0x80 (each
// wrapping at 256).
std::vector<uint8_t> MakeBmpFile(int width, int height, int bitsPerPixel, bool topDown);

// Writes <parent>/<folderName> (made when missing); false with a reason.
bool WriteDataFolder(const std::string& parent, const std::string& folderName, const DataFolderOptions& options,
                     std::string* error = nullptr);

// The offsets of the serialized header fields of "mainData" that make
// damage certain: the metadata size, the file size, the format version and
// the data offset (each 4 bytes, big-endian).
constexpr size_t kMainDataMetadataSizeOffset = 0;
constexpr size_t kMainDataFileSizeOffset = 4;
constexpr size_t kMainDataVersionOffset = 8;
constexpr size_t kMainDataDataOffsetOffset = 12;
