/*
 * Holds the table of core engine classes and runs their registration functions, then hands over to
 * the modules for theirs. The table is shared, mutable state: code that owns a class from a higher
 * library writes its function into the matching entry, and RegisterAllClasses later walks the
 * entries in order and calls those that are set. Entries must therefore be filled before that
 * walk, since a function stored afterwards is not called by it. The Umbra module takes a second
 * path: its function is placed in a module slot, and it adds callbacks to the ModuleManager for
 * classes, internal calls, setup and cleanup. Core classes are registered before the modules are
 * loaded and asked for theirs.
 */
#include "Runtime/Scene/SceneManagement/ClassRegistration.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DirectorPlayer.h"
#include "Runtime/Camera/Effects/Flare.h"
#include "Runtime/Camera/Effects/FlareLayer.h"
#include "Runtime/Camera/Effects/Halo.h"
#include "Runtime/Camera/Effects/LensFlare.h"
#include "Runtime/Camera/Effects/Projector.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/OcclusionArea.h"
#include "Runtime/Camera/OcclusionCulling.h"
#include "Runtime/Camera/OcclusionPortal.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundle.h"
#include "Runtime/Files/Loading/AssetBundles/AssetBundleManifest.h"
#include "Runtime/Files/Loading/PreloadData.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightProbeGroup.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/Lighting/LightmapSettings.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Meshes/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceArchive.h"
#include "Runtime/Renderers/BillboardAsset.h"
#include "Runtime/Renderers/BillboardRenderer.h"
#include "Runtime/Renderers/LineRenderer.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Scene/DelayedCallManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/BuildSettings.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/PlayerSettings.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/Managers/ResourceManager.h"
#include "Runtime/Scene/Managers/RuntimeInitializeOnLoadManager.h"
#include "Runtime/Scene/Managers/TagManager.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/RectTransform.h"
#include "Runtime/Scene/SceneManagement/CollisionMeshData.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialize/BaseClasses/EditorExtension.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/BaseClasses/TextAsset.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderVariantCollection.h"
#include "Runtime/Sprites/Sprite.h"
#include "Runtime/Sprites/SpriteRenderer.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/SparseTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"
#include "Runtime/UI/GUIElements/GUITexture.h"

namespace
{
// In registration order; a class gets its entry function when its
// subsystem is built.
// Not const: the entries of classes from libraries above this one are filled
// through SetCoreClassRegistrationFunction.
CoreClassRegistration kCoreClasses[] = {
    {1, "GameObject", &Velka::RegisterClass_GameObject},
    {2, "Component", &Velka::RegisterClass_Component},
    {3, "LevelGameManager", &RegisterClass_LevelGameManager},
    {4, "Transform", &RegisterClass_Transform},
    {224, "RectTransform", &RegisterClass_RectTransform},
    {5, "TimeManager", &RegisterClass_TimeManager},
    {6, "GlobalGameManager", &RegisterClass_GlobalGameManager},
    {8, "Behaviour", &RegisterClass_Behaviour},
    {9, "GameManager", &RegisterClass_GameManager},
    {13, "InputManager", &RegisterClass_InputManager},
    {18, "EditorExtension", &RegisterClass_EditorExtension},
    {20, "Camera", &RegisterClass_Camera},
    {21, "Material", &Velka::RegisterClass_Material},
    {43, "Mesh", &RegisterClass_Mesh},
    {23, "MeshRenderer", &RegisterClass_MeshRenderer},
    {33, "MeshFilter", &RegisterClass_MeshFilter},
    {25, "Renderer", &RegisterClass_Renderer},
    {27, "Texture", &RegisterClass_Texture},
    {28, "Texture2D", &RegisterClass_Texture2D},
    {41, "OcclusionPortal", &RegisterClass_OcclusionPortal},
    {45, "Skybox", &RegisterClass_Skybox},
    {47, "QualitySettings", &RegisterClass_QualitySettings},
    {48, "Shader", &RegisterClass_Shader},
    {49, "TextAsset", &RegisterClass_TextAsset},
    {72, "ComputeShader", &RegisterClass_ComputeShader},
    {78, "TagManager", &RegisterClass_TagManager},
    {84, "RenderTexture", &RegisterClass_RenderTexture},
    {89, "Cubemap", &RegisterClass_Cubemap},
    {92, "GUILayer", &RegisterClass_GUILayer},
    {94, "ScriptMapper", &RegisterClass_ScriptMapper},
    {96, "TrailRenderer", &RegisterClass_TrailRenderer},
    {98, "DelayedCallManager", &RegisterClass_DelayedCallManager},
    {108, "Light", &RegisterClass_Light},
    {109, "CGProgram", &RegisterClass_CGProgram},
    {200, "ShaderVariantCollection", &RegisterClass_ShaderVariantCollection},
    {147, "ResourceManager", &RegisterClass_ResourceManager},
    {117, "Texture3D", &RegisterClass_Texture3D},
    {119, "Projector", &RegisterClass_Projector},
    {120, "LineRenderer", &RegisterClass_LineRenderer},
    {121, "Flare", &RegisterClass_Flare},
    {122, "Halo", &RegisterClass_Halo},
    {123, "LensFlare", &RegisterClass_LensFlare},
    {124, "FlareLayer", &RegisterClass_FlareLayer},
    {125, "HaloLayer", &RegisterClass_HaloLayer},
    {150, "PreloadData", &RegisterClass_PreloadData},
    {157, "LightmapSettings", &RegisterClass_LightmapSettings},
    {104, "RenderSettings", &RegisterClass_RenderSettings},
    {130, "NamedObject", &RegisterClass_NamedObject},
    {131, "GUITexture", &RegisterClass_GUITexture},
    {133, "GUIElement", &RegisterClass_GUIElement},
    {137, "SkinnedMeshRenderer", &RegisterClass_SkinnedMeshRenderer},
    {141, "BuildSettings", &RegisterClass_BuildSettings},
    {142, "AssetBundle", &RegisterClass_AssetBundle},
    {290, "AssetBundleManifest", &RegisterClass_AssetBundleManifest},
    {300, "RuntimeInitializeOnLoadManager", &RegisterClass_RuntimeInitializeOnLoadManager},
    {320, "DirectorPlayer", &RegisterClass_DirectorPlayer},
    {192, "OcclusionArea", &RegisterClass_OcclusionArea},
    {30, "GraphicsSettings", &RegisterClass_GraphicsSettings},
    {129, "PlayerSettings", &RegisterClass_PlayerSettings},
    {184, "SubstanceArchive", &RegisterClass_SubstanceArchive},
    {185, "ProceduralMaterial", &RegisterClass_ProceduralMaterial},
    {186, "ProceduralTexture", &RegisterClass_ProceduralTexture},
    {205, "LODGroup", &RegisterClass_LODGroup},
    {220, "LightProbeGroup", &RegisterClass_LightProbeGroup},
    {182, "WindZone", nullptr},
    {215, "ReflectionProbe", &RegisterClass_ReflectionProbe},
    {228, "SpeedTreeWindAsset", nullptr},
    {226, "BillboardAsset", &RegisterClass_BillboardAsset},
    {227, "BillboardRenderer", &RegisterClass_BillboardRenderer},
    {115, "MonoScript", &RegisterClass_MonoScript},
    {116, "MonoManager", &RegisterClass_MonoManager},
    {114, "MonoBehaviour", &RegisterClass_MonoBehaviour},
    {148, "NetworkView", nullptr},
    {149, "NetworkManager", nullptr},
    {155, "MasterServerInterface", nullptr},
    {212, "SpriteRenderer", &RegisterClass_SpriteRenderer},
    {213, "Sprite", &RegisterClass_Sprite},
    {171, "SparseTexture", &RegisterClass_SparseTexture},
    {258, "LightProbes", &RegisterClass_LightProbes},
};
// Adding or removing a row stops the build until this number is changed too. Rows with a null
// function count as well: 79 rows, of which five start without one (182, 228, 148, 149 and 155),
// so 74 are callable before any entry is filled.
static_assert(sizeof(kCoreClasses) / sizeof(kCoreClasses[0]) == 79, "seventy-nine core classes");
} // namespace

// Gives read-only access to the whole table, including rows whose function is still null, so a
// caller has to test registration before calling it. Rows are in registration order and not sorted
// by ID (224 comes right after 4), which rules out a binary search on classID.
const CoreClassRegistration* GetCoreClassRegistrations(int& count)
{
    // The count comes from the array type, so it follows the table when rows change. It must be
    // taken here, where the array is visible; through the returned pointer sizeof would give the
    // size of a pointer.
    count = int(sizeof(kCoreClasses) / sizeof(kCoreClasses[0]));
    // Points at the live table, not a copy: a later SetCoreClassRegistrationFunction shows through
    // a pointer obtained earlier. The array has static storage, so the caller must not free it.
    return kCoreClasses;
}

// Replaces the function of the row with this ID, whether or not one was set before. Passing null
// makes RegisterAllClasses skip the class. For example, ID 182 starts as null and is passed over
// until a function is stored here.
void SetCoreClassRegistrationFunction(int classID, void (*registration)())
{
    // The reference is needed so that the write reaches the table and not a loop copy. An ID
    // without a row matches nothing and the call returns silently: no row is added and nothing is
    // reported. IDs are unique in the table, so at most one row changes.
    for (CoreClassRegistration& entry : kCoreClasses)
        if (entry.classID == classID)
            entry.registration = registration;
}

// Registers no class by itself; it only adds callbacks that the ModuleManager holds for later.
// RegisterAllClasses installs its address in the kModuleUmbra slot instead of calling it directly.
void RegisterModule_Umbra()
{
    ModuleManager& modules = ModuleManager::Get();
    // The callback receives a ClassRegistrationContext, but the module's function takes no
    // arguments, so the lambda adapts the signature and drops the context. It captures nothing and
    // so depends on no local that would be gone when it runs.
    modules.AddRegisterClassesCallback([](ClassRegistrationContext&) { RegisterUmbraModuleClasses(); });
    modules.AddRegisterICallsCallback(&RegisterUmbraModuleInternalCalls);
    modules.AddSetupCallback(&SetupUmbraModule);
    modules.AddCleanupAllModulesCallback(&CleanupUmbraModule);
}

// Fills the Umbra slot only when it is empty, so a function installed earlier by other code is
// kept. This has to come before modules.Load(), so that the slot is set by the time modules are
// loaded.
void RegisterAllClasses()
{
    // The occlusion module is part of every build of this player.
    if (GetModuleRegistrationFunction(kModuleUmbra) == nullptr)
        SetModuleRegistrationFunction(kModuleUmbra, &RegisterModule_Umbra);
    // Table order is call order, so moving a row changes when its class is registered. The null
    // test is required because rows may still have no function; calling through a null pointer
    // would be undefined behaviour.
    for (const CoreClassRegistration& entry : kCoreClasses)
        if (entry.registration != nullptr)
            entry.registration();
    ModuleManager& modules = ModuleManager::Get();
    // Load comes before InvokeRegisterClasses so that callbacks added during loading are in place
    // when they are invoked.
    modules.Load();
    // The context lives on the stack and ends with this function, so a callback must not keep a
    // reference to it.
    ClassRegistrationContext context;
    modules.InvokeRegisterClasses(context);
}
