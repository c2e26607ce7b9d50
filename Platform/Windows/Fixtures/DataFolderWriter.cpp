/*
 * Builds a player's data folder on disk, from the global managers to the native plug-ins, as the
 * options ask. WriteDataFolder first rejects options that contradict each other, then fills the
 * object registry with table classes, because the fixtures look up class names there. The contents
 * of "mainData" come from several fixtures whose descriptions AppendScene merges into one, with
 * local IDs handed out by one running counter so that the managers keep their table order. Some
 * managers get their ID in that count but their object later, once the rest is merged. The
 * remaining files follow as separate steps, and the first failure ends the run with a reason,
 * leaving what was already written. MakeBmpFile stands apart and supplies the banner picture.
 */
#include "Platform/Windows/Fixtures/DataFolderWriter.h"

#include <algorithm>
#include <filesystem>

#include "Platform/Windows/Fixtures/DataFolderGames.h"
#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Platform/Windows/Fixtures/DemoGame.h"
#include "Platform/Windows/Fixtures/DynamicFontAssets.h"
#include "Runtime/Camera/Fixtures/GraphicsSettingsFixtures.h"
#include "Runtime/Camera/Fixtures/LightVolumeMeshFixtures.h"
#include "Runtime/Mono/Fixtures/GUISkinFixtures.h"
#include "Runtime/Mono/Fixtures/MonoDataFolder.h"
#include "Runtime/Mono/Fixtures/ScriptFixtures.h"
#include "Runtime/Mono/Fixtures/ScriptSceneFixtures.h"
#include "Runtime/Scene/Fixtures/ManagerFixtures.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Fixtures/SettingsFixtures.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/Object.h"
#include "Runtime/Shaders/Fixtures/MaterialFixtures.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Terrain/Fixtures/TerrainFileFixtures.h"
#include "Runtime/Text/Fixtures/FontFixtures.h"
#include "Runtime/Textures/Fixtures/TextureFileFixtures.h"

namespace
{
// The classes the files name, as table entries without producers: the
// writers make their own stand-ins and need only the names.
void RegisterTableClass(int classID)
{
    // An ID the class table doesn't know is skipped silently, and a class that is already
    // registered is left as it is. So a process that registered its real classes beforehand keeps
    // their factories, and repeated calls change nothing.
    const ClassTableEntry* entry = FindClassTableEntry(classID);
    if (entry == nullptr || Object::ClassIDToRTTI(classID) != nullptr)
        return;
    // The base goes in before the class that names it, so the recursion climbs until it meets a
    // registered class or one without a base.
    if (entry->baseClassID != kUndefinedClassID && Object::ClassIDToRTTI(entry->baseClassID) == nullptr)
        RegisterTableClass(entry->baseClassID);
    // The factory is null and the size is that of Object, so these entries give a class its name
    // and place in the hierarchy but can't produce instances. WritesGraphicsSettingsFields tells
    // them from real classes by that null.
    Object::RegisterClass(entry->classID, entry->baseClassID, entry->name, int(sizeof(Object)), nullptr,
                          (entry->flags & kClassAbstract) != 0, (entry->flags & kClassSealed) != 0);
}

void RegisterWrittenClasses()
{
    RegisterTableClass(0);
    RegisterTableClass(1);
    RegisterTableClass(4);
    // Classes reached earlier as somebody's base are simply passed over here, so overlap between
    // this table and the single IDs does no harm.
    for (int classID : kGlobalManagerClassIDs)
        RegisterTableClass(classID);
    RegisterTableClass(114); // MonoBehaviour
    RegisterTableClass(115); // MonoScript
    RegisterTableClass(48);  // Shader
}

// The settings' fields need the real class, which a process that never
// registered it (a test writing a plain folder) lacks: there the slot stays
// fieldless.
bool WritesGraphicsSettingsFields()
{
    // The null test alone would not do: RegisterWrittenClasses has run by the time this is asked
    // and may have entered class 30 as a bare name. The factory shows whether the real class was
    // there first.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(30);
    return rtti != nullptr && rtti->factory != nullptr;
}

// Returns false in each case so that callers can end with "return Fail(...)"; a caller that wants
// no reason passes null.
bool Fail(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
    return false;
}

bool WriteFile(const std::filesystem::path& path, const void* bytes, size_t size)
{
    // Mode "wb" empties an existing file, so writing into a folder from an earlier run replaces
    // the old contents.
    FILE* file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    // With an element size of 1 the result counts bytes, so a short write shows as a smaller
    // number, and a size of 0 counts as success.
    const bool ok = fwrite(bytes, 1, size, file) == size;
    // fclose stands first in the condition so that it runs even after a short write; the other way
    // round the handle would leak. Its result matters too, since buffered bytes may reach the disk
    // only here.
    return fclose(file) == 0 && ok;
}

// The managers and the scene objects in one description, types once each.
void AppendScene(SerializedFileDescription& into, const SerializedFileDescription& scene)
{
    // Types are matched by typeID alone and the first one in wins, so the order of the AppendScene
    // calls decides whose description of a shared type is kept. Externals are not merged; a caller
    // that needs them copies them itself.
    for (const FixtureType& type : scene.types)
    {
        bool known = false;
        for (const FixtureType& existing : into.types)
            known = known || existing.typeID == type.typeID;
        if (!known)
            into.types.push_back(type);
    }
    for (const FixtureObject& object : scene.objects)
    {
        // The copy is changed, never the source object. A negative script type index, or one past
        // the scene's table, stays as it was; any other is exchanged for the index
        // ScriptTypeIndexFor gives for the same script type in the merged file.
        into.objects.push_back(object);
        // Script type indices name the scene's own script table.
        if (object.scriptTypeIndex >= 0 && size_t(object.scriptTypeIndex) < scene.scriptTypes.size())
            into.objects.back().scriptTypeIndex = ScriptTypeIndexFor(into, scene.scriptTypes[size_t(object.scriptTypeIndex)]);
    }
}
} // namespace

// Checks that need only the options come before the registry and the disk are touched, so a wrong
// game name or a forbidden combination leaves no folder behind.
bool WriteDataFolder(const std::string& parent, const std::string& folderName, const DataFolderOptions& options, std::string* error)
{
    // Stays null when no game is named, and the code below tests for that; an unknown name never
    // gets past the next check.
    const DataFolderGame* game = nullptr;
    if (!options.game.empty() && (game = FindDataFolderGame(options.game)) == nullptr)
        return Fail(error, "no game is named " + options.game);
    // The splash stays off, so the first scene loads at once, unless the
    // game asks for it (its textures need the real texture class).
    const bool splashScreen = game != nullptr && game->splashScreen;
    // The idle script lives in the demo assembly as well, so a deep chain that uses it needs the
    // assembly even without a game.
    const bool demoAssembly = game != nullptr || options.deepChainIdleScript;
    if (options.callbackScene && demoAssembly)
        return Fail(error, "the callback scene and the demo assembly's games each bring their own Assembly-CSharp.dll");
    // The registry has to be set up before RegisterWrittenClasses looks classes up in it and adds
    // to it.
    Object::StaticInitializeRegistry();
    RegisterWrittenClasses();

    const std::filesystem::path folder = std::filesystem::path(parent) / folderName;
    std::error_code ec;
    // The returned bool would be false for a folder that already exists, which is fine here, so
    // the error code is tested instead.
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Fail(error, "cannot make " + folder.string() + ": " + ec.message());

    if (options.writeMainData)
    {
        // The settings managers with their stored fields, then the time,
        // tag and build settings managers, then the other slots' classes,
        // fieldless.
        SettingsFileFixture settings(false, true);
        StoredPlayerSettings player;
        player.SetString("companyName", options.companyName);
        player.SetString("productName", options.productName);
        // A game's own choices rather than the fixture's distinct values.
        player.Set("forceSingleInstance", 0);
        player.Set("runInBackground", 1);
        // A mono picture: the GL pixel formats have no stereo ones.
        player.Set("m_Stereoscopic3D", 0);
        // No VR device unless the game is made for one.
        player.Set("virtualRealitySupported", game != nullptr && game->virtualReality ? 1 : 0);
        // Gamma colour space: the off-screen framebuffer stores what is drawn.
        player.Set("m_ActiveColorSpace", 0);
        // Forward, as the demo's camera draws: the fixture's pre-pass value
        // names a path this player has no loop for.
        player.Set("m_RenderingPath", 1);
        player.Set("m_ShowVelkaSplashScreen", splashScreen ? 1 : 0);
        player.Set("defaultScreenWidth", 1024);
        player.Set("defaultScreenHeight", 768);
        if (options.displayResolutionDialog >= 0)
            player.Set("displayResolutionDialog", options.displayResolutionDialog);
        // The callback scene's objects take the low local IDs.
        const SInt64 first = options.callbackScene ? 1000 : 1;
        // The four settings objects take first to first + 3 and the counter goes on at first + 4:
        // IDs 1 to 4 and then 5 in a plain folder, 1000 to 1003 and then 1004 with the callback
        // scene.
        settings.AddPlayerSettings(first, player);
        StoredQualitySettings quality;
        quality.levels = {StoredQualityLevel()};
        // An index into the levels, so it has to stay below their count, which is one here.
        quality.currentQuality = 0;
        settings.AddQualitySettings(first + 1, quality);
        StoredResourceManager resources;
        if (game != nullptr && game->resources != nullptr)
            resources.container = game->resources();
        settings.AddResourceManager(first + 2, resources);
        settings.AddInitializeOnLoad(first + 3, StoredInitializeOnLoad());

        ManagerFileFixture managers(false, true);
        StoredBuildSettings build;
        build.scenes = options.scenes;
        build.version = options.version;
        build.graphicsAPIs = options.graphicsAPIs;
        build.preloadedPlugins = options.preloadedPlugins;
        StoredTagManager tags;
        tags.tags = {"Enemy", "Pickup"};
        tags.layers = {"Default", "TransparentFX", "Ignore Raycast", "", "Water", "UI"};
        // Fills the list up to 32 entries. The position is the layer's number: "Water" is layer 4
        // and "UI" layer 5, so the unnamed entry before them must stay.
        tags.layers.resize(32);
        SInt64 localID = first + 4;
        // These hold IDs set aside for managers whose objects are inserted later. Zero means that
        // no slot was set aside, which can't clash with a real ID because the counter starts at 5
        // or above.
        SInt64 mapperLocalID = 0;
        SInt64 inputLocalID = 0;
        SInt64 graphicsLocalID = 0;
        for (int classID : kGlobalManagerClassIDs)
        {
            // These five come from the other fixtures: four were added to the settings above, and
            // the scripting manager follows after the loop. Without the skip they would appear
            // twice.
            if (classID == 129 || classID == 47 || classID == 147 || classID == 300 || classID == 116)
                continue;
            // Each pass uses up exactly one local ID, whether it adds an object or just sets the
            // ID aside, so later managers keep their numbers. When the options ask for no mapper,
            // axes or graphics fields, classes 94, 13 and 30 fall through to the last branch and
            // are written without fields.
            if (classID == 5)
                managers.AddTimeManager(localID++, StoredTimeSettings{});
            else if (classID == 78)
                managers.AddTagManager(localID++, tags);
            else if (classID == 141)
                managers.AddBuildSettings(localID++, build);
            else if (classID == 94 && (options.shaderAssets || options.builtinShaders))
                mapperLocalID = localID++;
            else if (classID == 13 && !options.inputAxes.empty())
                inputLocalID = localID++;
            else if (classID == 30 && (options.shaderAssets || options.builtinShaders) && WritesGraphicsSettingsFields())
                graphicsLocalID = localID++;
            else if (classID == 292)
                managers.AddAdsSettings(localID++, options.adsSettings);
            else if (classID == 303)
                managers.AddAnalyticsSettings(localID++, options.analyticsSettings);
            else
                managers.AddManager(localID++, classID);
        }
        // The scripting manager lists the engine assembly and the reserved
        // entry; the game written here has no script assemblies of its own.
        ScriptFileFixture scripts(false, true);
        // The order of the names counts: "Assembly-CSharp.dll" lands at index 2 when present, and
        // the further assemblies come after it. The callback scene and the demo assembly exclude
        // each other, so that name is pushed at most once.
        StoredMonoManager monoManager;
        monoManager.assemblyNames = {"VelkaEngine.dll", ""};
        if (options.callbackScene)
        {
            monoManager.assemblyNames.push_back("Assembly-CSharp.dll");
            monoManager.scripts = {CallbackScene::kRecorderScript, CallbackScene::kMainAndStartScript, CallbackScene::kMissingClassScript};
        }
        if (demoAssembly)
        {
            monoManager.assemblyNames.push_back("Assembly-CSharp.dll");
            if (game != nullptr)
                monoManager.scripts = game->scriptIDs();
            // The idle scripts are appended after the game's list has been assigned; done earlier,
            // the assignment would drop them.
            if (options.deepChainIdleScript)
                for (int64_t id : IdleScriptIDs())
                    monoManager.scripts.push_back(id);
        }
        // Just the file name is listed, as the files lie directly in "Managed": "out/Extra.dll"
        // becomes "Extra.dll".
        for (const std::string& assembly : options.managedAssemblies)
            monoManager.assemblyNames.push_back(VelkaStr(std::filesystem::path(assembly).filename().string()));
        scripts.AddMonoManager(localID++, monoManager);

        SerializedFileDescription description = settings.Description();
        AppendScene(description, managers.Description());
        AppendScene(description, scripts.Description());
        if (inputLocalID != 0)
        {
            // The input settings in their slot's place, with their fields.
            StoredInputSettings input;
            input.axes = options.inputAxes;
            SerializedFileDescription inputFile = MakeInputSettingsFile(input, false, true);
            // The object is taken out and given the ID set aside for it, then the list is emptied,
            // so that AppendScene brings over the types without placing the object at the end.
            FixtureObject stored = inputFile.objects.back();
            stored.localID = inputLocalID;
            inputFile.objects.clear();
            AppendScene(description, inputFile);
            // Looks for the manager one ID below. With 9 set aside, the object goes right after ID
            // 8. If there is no such object it goes to the end, and the test avoids stepping past
            // end().
            auto after = std::find_if(description.objects.begin(), description.objects.end(),
                                      [&](const FixtureObject& o) { return o.localID == inputLocalID - 1; });
            description.objects.insert(after == description.objects.end() ? after : after + 1, stored);
        }

        // Scene objects after the managers' local IDs.
        SceneFileFixture scene(false, true);
        // A game replaces the plain chain of game objects, so options.gameObjects has no effect
        // then. The hook, the callback scene and the deep chain below are added to either.
        if (game != nullptr)
            game->addToScene(scene);
        else
            AddTransformChain(scene, 100, options.gameObjects, false);
        if (options.addToFirstScene != nullptr)
            options.addToFirstScene(scene);
        if (options.callbackScene)
            AddCallbackScene(scene);
        if (options.deepChain > 0)
        {
            constexpr SInt64 kChain = 1000000;
            AddDeepChain(scene, kChain, options.deepChain, CLASS_ID(MonoBehaviour), options.deepChainComponents, true,
                         !options.deepChainIdleScript);
            // Every game object of the chain takes two local IDs. For a depth of 3 they start at
            // 1000000, 1000002 and 1000004, so the behaviours go onto 1000004 and their own IDs
            // begin at 1000006.
            if (options.deepChainIdleScript)
                AddIdleBehaviours(scene, kChain + 2 * SInt64(options.deepChain - 1), kChain + 2 * SInt64(options.deepChain),
                                  options.deepChainComponents);
        }
        AppendScene(description, scene.Description());
        if (options.shaderAssets || options.builtinShaders)
        {
            // The mapper in its manager's place, naming the resource file's shaders.
            // Its references name the first external file.
            if (!description.externals.empty())
                return Fail(error, "mainData already has external files");
            SerializedFileDescription mapper;
            // shaderAssets wins when both options are set, and AddBuiltinShaderResources gets the
            // same flag below, so mapper and resource file agree.
            if (options.shaderAssets)
                AddResourceShaderMapper(mapper, mapperLocalID);
            else
                AddBuiltinShaderMapper(mapper, mapperLocalID);
            FixtureObject stored = mapper.objects.back();
            mapper.objects.clear();
            AppendScene(description, mapper);
            // AppendScene leaves externals behind, so they are carried over here. The mapper's
            // references count on this list being exactly its own, hence the check that it was
            // empty.
            description.externals = mapper.externals;
            auto after = std::find_if(description.objects.begin(), description.objects.end(),
                                      [&](const FixtureObject& o) { return o.localID == mapperLocalID - 1; });
            description.objects.insert(after == description.objects.end() ? after : after + 1, stored);
        }
        if (graphicsLocalID != 0)
        {
            // The graphics settings in their slot's place, naming the resource
            // file's deferred shaders (the mapper's external file 1): without
            // them a deferred camera draws black.
            SerializedFileDescription graphics;
            AddBuiltinShaderGraphicsSettings(graphics, graphicsLocalID, 1, kDeferredShadingShaderLocalID, kPrePassLightingShaderLocalID);
            FixtureObject stored = graphics.objects.back();
            graphics.objects.clear();
            AppendScene(description, graphics);
            // Same placement as for the input settings. By now the input object and the mapper are
            // in the list, so either can be the neighbour that is found.
            auto after = std::find_if(description.objects.begin(), description.objects.end(),
                                      [&](const FixtureObject& o) { return o.localID == graphicsLocalID - 1; });
            description.objects.insert(after == description.objects.end() ? after : after + 1, stored);
        }
        SerializeByteArray bytes;
        WriteSerializedFile(description, bytes);
        // Cuts but never lengthens: a value at or above the real size leaves the file whole, and 0
        // gives an empty file.
        if (options.truncateTo >= 0 && size_t(options.truncateTo) < bytes.size())
            bytes.resize(size_t(options.truncateTo));
        // The flips come after the cut, so offsets count in the shortened file and those past its
        // end are ignored. Offset 11 with mask 1, for example, changes the lowest bit of the
        // big-endian version field at 8 to 11. Two equal entries cancel out.
        for (const auto& [offset, mask] : options.flips)
            if (offset < bytes.size())
                bytes[offset] ^= mask;
        if (!WriteFile(folder / "mainData", bytes.data(), bytes.size()))
            return Fail(error, "cannot write mainData");
    }

    SerializeByteArray sharedBytes;
    // This file is written even when "mainData" is left out. Materials win over terrain if both
    // are asked for, and with neither the file is still a serialized file, just one without
    // objects.
    if (options.materialAssets)
        WriteMaterialAssetFile(sharedBytes, false, true, false);
    else if (options.terrainData)
    {
        SerializedFileDescription shared;
        AddTerrainFileObjects(shared, TerrainFileOptions());
        WriteSerializedFile(shared, sharedBytes);
    }
    else
    {
        SerializedFileDescription shared;
        WriteSerializedFile(shared, sharedBytes);
    }
    if (!WriteFile(folder / "sharedassets0.assets", sharedBytes.data(), sharedBytes.size()))
        return Fail(error, "cannot write sharedassets0.assets");

    // A splash screen alone is reason enough for this file, since its textures are stored in it.
    if (options.shaderAssets || options.builtinShaders || splashScreen)
    {
        SerializedFileDescription resourceFile;
        resourceFile.typeTrees = true;
        AddBuiltinShaderResources(resourceFile, options.shaderAssets);
        // The deferred loops' light volumes, where this process can make meshes.
        AddLightVolumeMeshes(resourceFile);
        // The built-in cube that CreatePrimitive and the deferred probe pass
        // look up, at the resource table's local ID.
        if (Object::ClassIDToRTTI(CLASS_ID(Mesh)) != nullptr)
        {
            constexpr SInt64 kBuiltinCubeMesh = 10202;
            AddDemoCubeMesh(resourceFile, kBuiltinCubeMesh);
        }
        // The built-in font that dynamic fonts fall back to last. Where this
        // process can make textures and materials it carries them as a built
        // font does ("Font.shader", its material and its Alpha8 texture), so
        // text in it draws.
        if (Object::ClassIDToRTTI(CLASS_ID(Texture2D)) != nullptr && Object::ClassIDToRTTI(CLASS_ID(Material)) != nullptr &&
            Object::ClassIDToRTTI(CLASS_ID(Shader)) != nullptr)
        {
            // The calls below find each other through these IDs: the material names the shader and
            // the texture, and the font is given the material and the texture. A changed ID has to
            // change in all of them, which is why they are constants.
            constexpr SInt64 kBuiltinFontMaterial = 10100, kBuiltinFontShader = 10101, kBuiltinFontTexture = 10103;
            AddShaderAssets(resourceFile, {{kBuiltinFontShader, FontShaderText("GUI/Text Shader", ""), {}, false, false}}, 0);
            AddTexture2DFixture(resourceFile, kBuiltinFontTexture, "Font Texture", 256, 256, kTexFormatAlpha8, false);
            MaterialAssetFixture material;
            material.localID = kBuiltinFontMaterial;
            material.name = "Font Material";
            material.shaderLocalID = kBuiltinFontShader;
            material.texEnvs = {{"_MainTex", Vector2f(1, 1), Vector2f(0, 0), kBuiltinFontTexture}};
            AddMaterialAssets(resourceFile, {material});
            AddBuiltinFontResources(resourceFile, kBuiltinFontMaterial, kBuiltinFontTexture);
        }
        else
            AddBuiltinFontResources(resourceFile);
        if (splashScreen)
            AddSplashScreenTextureFixtures(resourceFile);
        // The built-in game skin that scripts' GUI.skin answers with, where
        // this process can make textures and script objects.
        if (options.scriptingRuntime && Object::ClassIDToRTTI(CLASS_ID(Texture2D)) != nullptr &&
            Object::ClassIDToRTTI(CLASS_ID(MonoBehaviour)) != nullptr && Object::ClassIDToRTTI(CLASS_ID(MonoScript)) != nullptr)
        {
            AddBuiltinGameSkinTextures(resourceFile);
            AddBuiltinGUISkin(resourceFile, MakeBuiltinGameSkin());
        }
        SerializeByteArray resources;
        WriteSerializedFile(resourceFile, resources);
        // The call clears ec when it succeeds, so an older error can't leak into the test that
        // follows.
        std::filesystem::create_directories(folder / "Resources", ec);
        if (ec || !WriteFile(folder / "Resources" / "velka default resources", resources.data(), resources.size()))
            return Fail(error, "cannot write Resources/velka default resources");
    }

    if (options.scriptingRuntime)
    {
        std::string reason;
        std::vector<std::string> gameAssemblies;
        if (demoAssembly)
            gameAssemblies.push_back(BuiltDemoAssemblyPath());
        // The demo assembly goes first and the further ones after it, the order in which the
        // scripting manager in "mainData" lists them.
        gameAssemblies.insert(gameAssemblies.end(), options.managedAssemblies.begin(), options.managedAssemblies.end());
        if (!WriteMonoDataFolder(folder.string(), gameAssemblies, &reason))
            return Fail(error, reason);
        ManagedFolderOptions managed;
        managed.brokenAssembly = false;
        if (options.callbackScene && !WriteManagedFolder(folder.string(), managed, &reason))
            return Fail(error, reason);
        static const char kNotAnAssembly[] = "this is not an assembly\n";
        // Has to follow WriteMonoDataFolder, which makes "Managed" and puts the engine assembly
        // there; this file then takes its place. Without scriptingRuntime the option does nothing.
        // The "- 1" drops the terminating zero, so 24 bytes are written.
        if (options.garbageEngineAssembly && !WriteFile(folder / "Managed" / "VelkaEngine.dll", kNotAnAssembly, sizeof(kNotAnAssembly) - 1))
            return Fail(error, "cannot write Managed/VelkaEngine.dll");
    }
    // Runs when the folder and the common files exist, so a game can add to them; writeFiles is
    // null for a game that reads nothing else.
    if (game != nullptr && game->writeFiles != nullptr && !game->writeFiles(folder.string()))
        return Fail(error, std::string("cannot write the files of the game ") + game->name);
    if (options.brokenRuntimeLibrary)
    {
        // This option works without scriptingRuntime too, so it can't count on "Mono" being there.
        // Coming after the runtime's files, it overwrites a library of the same name.
        std::filesystem::create_directories(folder / "Mono", ec);
        static const char kNotALibrary[] = "this is not a shared library\n";
        if (ec || !WriteFile(folder / "Mono" / "libmonosgen-2.0.so", kNotALibrary, sizeof(kNotALibrary) - 1))
            return Fail(error, "cannot write Mono/libmonosgen-2.0.so");
    }
    // Both sides must be positive; a single zero means no banner.
    if (options.bannerWidth > 0 && options.bannerHeight > 0)
    {
        const std::vector<uint8_t> banner = MakeBmpFile(options.bannerWidth, options.bannerHeight, 24, false);
        if (!WriteFile(folder / "ScreenSelector.bmp", banner.data(), banner.size()))
            return Fail(error, "cannot write ScreenSelector.bmp");
    }
    const std::filesystem::path plugins = folder / "Plugins";
    if (options.pluginArchitectureFolder)
        std::filesystem::create_directories(plugins / "x86_64", ec);
    for (const DataFolderOptions::PluginFile& plugin : options.plugins)
    {
        // fileName may contain folders, so the parent is made from the joined path:
        // "sub/libdemo.so" needs "Plugins/sub" first.
        const std::filesystem::path to = (plugin.inArchitectureFolder ? plugins / "x86_64" : plugins) / plugin.fileName;
        std::filesystem::create_directories(to.parent_path(), ec);
        // The copy is skipped when the folder couldn't be made, which keeps that error in ec for
        // the message. Overwriting lets a folder be written again, and of two entries with the
        // same target the later one stays.
        if (!ec)
            std::filesystem::copy_file(plugin.sourcePath, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (ec)
            return Fail(error, "cannot copy the plug-in " + plugin.sourcePath + ": " + ec.message());
    }
    return true;
}

// Expects 24 or 32 bits a pixel and sizes that aren't negative, and checks neither. A 5 x 2
// picture at 24 bits has rows of 16 bytes and a file of 54 + 32 = 86 bytes.
std::vector<uint8_t> MakeBmpFile(int width, int height, int bitsPerPixel, bool topDown)
{
    const size_t bytesPerPixel = size_t(bitsPerPixel / 8);
    // BMP rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes make 15, rounded up to 16.
    // At 32 bits the length already fits.
    const size_t stride = (size_t(width) * bytesPerPixel + 3) & ~size_t(3);
    // Zero-filled, so header fields not set below, such as the compression (0: none), and the row
    // padding are already right.
    std::vector<uint8_t> bytes(54 + stride * size_t(height), 0);
    // BMP numbers are little-endian; the shifts write them so whatever the machine's own byte
    // order.
    auto put32 = [&bytes](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            bytes[at + i] = uint8_t(value >> (8 * i));
    };
    bytes[0] = 'B';
    bytes[1] = 'M';
    put32(2, uint32_t(bytes.size()));
    // The pixels start after the 14-byte file header and the 40-byte info header, whose size is
    // the next field.
    put32(10, 54);
    put32(14, 40);
    put32(18, uint32_t(width));
    // The sign carries the row order: a negative height means that the first stored row is the top
    // one. It has to agree with the row computed in the loop, or the picture shows upside down.
    put32(22, uint32_t(topDown ? -height : height));
    bytes[26] = 1;
    bytes[28] = uint8_t(bitsPerPixel);
    put32(34, uint32_t(stride * size_t(height)));
    for (int y = 0; y < height; ++y)
    {
        // y counts from the top of the picture. In a bottom-up file of height 4, y = 0 is stored
        // as row 3 and y = 3 as row 0.
        const size_t row = size_t(topDown ? y : height - 1 - y);
        for (int x = 0; x < width; ++x)
        {
            uint8_t* pixel = &bytes[54 + row * stride + size_t(x) * bytesPerPixel];
            // Stored as blue, green, red. The casts keep the low byte, so x = 33 gives 264 and is
            // stored as 8.
            pixel[0] = 0x80;
            pixel[1] = uint8_t(y * 8);
            pixel[2] = uint8_t(x * 8);
            if (bytesPerPixel == 4)
                pixel[3] = 0xFF;
        }
    }
    return bytes;
}
