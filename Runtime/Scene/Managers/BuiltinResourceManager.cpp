#include "Runtime/Scene/Managers/BuiltinResourceManager.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/BaseClasses/PPtr.h"
#include "Runtime/Serialize/Persistent/PersistentManager.h"

namespace
{
constexpr int32_t kShader = 48, kTexture2D = 28, kMaterial = 21, kFont = 128, kMesh = 43, kMonoBehaviour = 114, kMonoScript = 115;

BuiltinResourceManager* s_Manager = nullptr;

// (name bytes as unsigned, like strcmp; then class ID)
bool KeyLess(const char* nameA, int classA, const char* nameB, int classB)
{
    const int c = std::strcmp(nameA, nameB);
    return c != 0 ? c < 0 : classA < classB;
}

// Asked for before the table exists; any other name fails silently then.
bool MayProceedBeforeTable(const char* name)
{
    static const char* const kEarly[] = {"Internal-Halo.shader", "Internal-GUITexture.shader", "Soft.psd",
                                         "UI/UI-Default.shader", "UI/UI-DefaultFont.shader",   "Normal-Diffuse.shader"};
    for (const char* early : kEarly)
        if (std::strcmp(early, name) == 0)
            return true;
    return false;
}
} // namespace

// The names are the keys the engine asks for, kept exactly as they are,
// "slidert humb" included.
const BuiltinResourceRow kBuiltinResourceRows[74] = {
    {"Internal-ErrorShader.shader", kShader, 17},
    {"Camera-DepthNormalTexture.shader", kShader, 62},
    {"Internal-PrePassCollectShadows.shader", kShader, 64},
    {"Internal-CombineDepthNormals.shader", kShader, 65},
    {"Internal-BlitCopy.shader", kShader, 66},
    {"Internal-Clear.shader", kShader, 68},
    {"Internal-Colored.shader", kShader, 69},
    {"Internal-SplashShadowCaster.shader", kShader, 70},
    {"Internal-SplashShadowBlur.shader", kShader, 71},
    {"Internal-SplashShadowReceiver.shader", kShader, 72},
    {"Internal-SplashShadowReceiverSimple.shader", kShader, 73},
    {"Internal-Flare.shader", kShader, 102},
    {"Internal-Halo.shader", kShader, 105},
    {"Internal-BlitScaleCopy.shader", kShader, 111},
    {"Soft.psd", kTexture2D, 10001},
    {"Internal-GUITextureClip.shader", kShader, 9000},
    {"Internal-GUITextureClipText.shader", kShader, 9001},
    {"Internal-GUITexture.shader", kShader, 9002},
    {"Internal-GUITextureBlit.shader", kShader, 9003},
    {"Arial.ttf", kMaterial, 10100},
    {"Font.shader", kShader, 10101},
    {"Arial.ttf", kFont, 10102},
    {"Arial.ttf", kTexture2D, 10103},
    {"Cube.fbx", kMesh, 10202},
    {"New-Cylinder.fbx", kMesh, 10206},
    {"New-Sphere.fbx", kMesh, 10207},
    {"New-Capsule.fbx", kMesh, 10208},
    {"New-Plane.fbx", kMesh, 10209},
    {"Quad.fbx", kMesh, 10210},
    {"icosphere.fbx", kMesh, 10211},
    {"icosahedron.fbx", kMesh, 10212},
    {"pyramid.fbx", kMesh, 10213},
    {"Sphere.fbx", kMesh, 10200},
    {"Cylinder.fbx", kMesh, 10203},
    {"Plane.fbx", kMesh, 10204},
    {"Capsule.fbx", kMesh, 10205},
    {"EscToExit_back.png", kTexture2D, 10401},
    {"EscToExit_text.png", kTexture2D, 10402},
    {"WarningSign.psd", kTexture2D, 10411},
    {"VelkaSplash-cube.png", kTexture2D, 10403},
    {"VelkaSplash-text.png", kTexture2D, 10404},
    {"VelkaSplashBack.png", kTexture2D, 10406},
    {"Sprites-Default.shader", kShader, 10753},
    {"Sprites-Default.mat", kMaterial, 10754},
    {"GameSkin/GameSkin.guiskin", kMonoBehaviour, 11000},
    {"GameSkin/box.png", kTexture2D, 11001},
    {"GameSkin/button active.png", kTexture2D, 11002},
    {"GameSkin/button hover.png", kTexture2D, 11003},
    {"GameSkin/button on hover.png", kTexture2D, 11004},
    {"GameSkin/button on.png", kTexture2D, 11005},
    {"GameSkin/button.png", kTexture2D, 11006},
    {"GameSkin/horizontal scrollbar thumb.png", kTexture2D, 11007},
    {"GameSkin/horizontal scrollbar.png", kTexture2D, 11008},
    {"GameSkin/horizontalslider.png", kTexture2D, 11009},
    {"GameSkin/slider thumb active.png", kTexture2D, 11010},
    {"GameSkin/slider thumb.png", kTexture2D, 11011},
    {"GameSkin/slidert humb hover.png", kTexture2D, 11012},
    {"GameSkin/toggle active.png", kTexture2D, 11013},
    {"GameSkin/toggle hover.png", kTexture2D, 11014},
    {"GameSkin/toggle on hover.png", kTexture2D, 11015},
    {"GameSkin/toggle on.png", kTexture2D, 11016},
    {"GameSkin/toggle on active.png", kTexture2D, 11017},
    {"GameSkin/toggle.png", kTexture2D, 11018},
    {"GameSkin/vertical scrollbar thumb.png", kTexture2D, 11019},
    {"GameSkin/vertical scrollbar.png", kTexture2D, 11020},
    {"GameSkin/verticalslider.png", kTexture2D, 11021},
    {"GameSkin/window on.png", kTexture2D, 11022},
    {"GameSkin/window.png", kTexture2D, 11023},
    {"GameSkin/textfield.png", kTexture2D, 11024},
    {"GameSkin/textfield on.png", kTexture2D, 11025},
    {"GameSkin/textfield hover.png", kTexture2D, 11026},
    {"DeveloperConsole", kMonoScript, 11998},
    {"UserAuthorizationDialog", kMonoScript, 11999},
    {"GUISkin", kMonoScript, 12001},
};

const char* const BuiltinResourceManager::kResourceFilePath = "Library/velka default resources";

void BuiltinResourceManager::InitializeResources()
{
    m_ResourcePath = kResourceFilePath;
    m_AllResourcesAvailable = true;
    m_Resources.clear();
    PersistentManager* persistent = GetPersistentManagerPtr();
    for (const BuiltinResourceRow& row : kBuiltinResourceRows)
    {
        // Reserves the ID (and registers the file); nothing is read.
        const int instanceID = persistent != nullptr ? persistent->GetInstanceIDFromPathAndFileID(kResourceFilePath, row.localFileID) : 0;
        m_Resources.push_back({row.name, row.classID, row.localFileID, instanceID});
    }
    std::sort(m_Resources.begin(), m_Resources.end(),
              [](const Resource& a, const Resource& b) { return KeyLess(a.name, a.classID, b.name, b.classID); });
}

const BuiltinResourceManager::Resource* BuiltinResourceManager::Find(int classID, const char* name) const
{
    auto it = std::lower_bound(m_Resources.begin(), m_Resources.end(), name,
                               [classID](const Resource& r, const char* key) { return KeyLess(r.name, r.classID, key, classID); });
    if (it == m_Resources.end() || KeyLess(name, classID, it->name, it->classID))
        return nullptr;
    return &*it;
}

Object* BuiltinResourceManager::GetResource(int classID, const VelkaStr& name)
{
    if (!m_AllResourcesAvailable && !MayProceedBeforeTable(name.c_str()))
        return nullptr;
    const Resource* resource = Find(classID, name.c_str());
    Object* object = InstanceIDToObjectUnchecked(resource != nullptr ? resource->instanceID : 0);
    if (object != nullptr && object->IsDerivedFrom(classID))
        return object;
    VELKA_ERROR_RETURN(("The resource " + name + " could not be loaded from the resource file!").c_str(), nullptr);
}

int BuiltinResourceManager::GetResourceInstanceID(int classID, const VelkaStr& name) const
{
    const Resource* resource = Find(classID, name.c_str());
    return resource != nullptr ? resource->instanceID : 0;
}

void BuiltinResourceManager::DestroyAllResources()
{
    for (const Resource& resource : m_Resources)
        if (Object* object = Object::IDToPointer(resource.instanceID))
            DestroySingleObject(object);
    m_Resources.clear();
}

BuiltinResourceManager& GetBuiltinResourceManager()
{
    if (s_Manager == nullptr)
        s_Manager = VELKA_NEW(BuiltinResourceManager, kMemResource)();
    return *s_Manager;
}

void CleanupBuiltinResourceManager()
{
    if (s_Manager != nullptr)
        VELKA_DELETE(s_Manager, kMemResource);
    s_Manager = nullptr;
}

void InitializeBuiltinResources() { GetBuiltinResourceManager().InitializeResources(); }
