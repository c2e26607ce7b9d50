/*
 * Shows two textured quads in front of a camera of its own before the first scene starts, then
 * hands over to that scene. The constructor makes the camera and the root object; repeated calls
 * of Update build the quads, wait out the duration, hide them and end the splash, returning true
 * while more calls are needed. In asynchronous mode the load runs behind the picture with its
 * activation held back; otherwise the load happens in the last call. Objects are held by instance
 * ID, so one destroyed elsewhere shows up as missing, not as a dangling pointer.
 */
#include "Runtime/VR/VRSplashScreen.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Core/Utilities/TimeSinceStartup.h"
#include "Runtime/Files/Engine/SceneReplacement.h"
#include "Runtime/Files/Loading/AsyncOperation.h"
#include "Runtime/GfxDevice/IVRDevice.h"
#include "Runtime/Math/Color/ColorRGBA.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/BuiltinResourceManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/VR/VRHooks.h"

namespace
{
// The splash's own materials are neither saved nor shown in a hierarchy.
constexpr int kSplashMaterialHideFlags = 61;

Velka::GameObject* LiveGameObject(int instanceID)
{
    if (instanceID == 0)
        return nullptr;
    // The type check rejects an ID that names some other kind of object.
    Object* object = Object::IDToPointer(instanceID);
    return object != nullptr && object->IsDerivedFrom(CLASS_ID(GameObject)) ? static_cast<Velka::GameObject*>(object) : nullptr;
}

AsyncOperation* LoadFirstScene(bool asynchronous)
{
    const VRHooks& hooks = GetVRHooks();
    return hooks.loadFirstScene != nullptr ? hooks.loadFirstScene(asynchronous) : nullptr;
}

// State 1 of a load: its background part is done, integration waits.
bool BackgroundPartFinished(const AsyncOperation* operation)
{
    // An operation of another class has no status to ask, so it must be wholly done. A null
    // operation counts as finished; otherwise the splash would wait for ever when nothing can be
    // loaded.
    const auto* preload = dynamic_cast<const PreloadManagerOperation*>(operation);
    if (preload == nullptr)
        return operation == nullptr || operation->IsDone();
    return preload->GetStatus() != PreloadManagerOperation::kStatusWaiting;
}
} // namespace

VRSplashScreen::VRSplashScreen(bool loadAsync, double duration, const Vector3f& position, float scale)
    : m_LoadAsync(loadAsync), m_Duration(duration)
{
    Velka::GameObject* cameraObject = CreateGameObject("camera", "Transform", "Camera", nullptr);
    m_CameraObject = cameraObject->GetInstanceID();
    if (Camera* camera = cameraObject->QueryComponent<Camera>())
    {
        camera->SetBackgroundColor(ColorRGBAf(77.0f / 255.0f, 77.0f / 255.0f, 77.0f / 255.0f, 0.0f));
        camera->Clear();
    }
    if (IVRDevice* device = GetIVRDevice())
        device->StartForScene();
    Velka::GameObject* root = CreateGameObject("SplashRootObject", "Transform", nullptr);
    m_RootObject = root->GetInstanceID();
    Transform* rootTransform = root->QueryComponentTransform();
    // Position and scale are set while the camera is the parent, so they are relative to it. The
    // link is then cut, and later camera movement does not carry the root along.
    rootTransform->SetParent(cameraObject->QueryComponentTransform());
    rootTransform->SetLocalPosition(position);
    rootTransform->SetLocalScale(Vector3f(scale, scale, 1.0f));
    rootTransform->SetParent(nullptr);
}

VRSplashScreen::~VRSplashScreen()
{
    // A splash cut short still lets the first scene in.
    if (m_Operation != nullptr)
    {
        // Update sets m_Operation to null after its own release, so the reference is given back
        // only once.
        m_Operation->SetAllowSceneActivation(true);
        m_Operation->Release();
    }
}

Velka::GameObject* VRSplashScreen::GetCameraObject() const { return LiveGameObject(m_CameraObject); }
Velka::GameObject* VRSplashScreen::GetRootObject() const { return LiveGameObject(m_RootObject); }

// The index picks the slot in m_MaterialIDs that DestroySplashObjects later reads. Parenting to
// the root comes before the local position and scale, which are therefore in the root's space, and
// lets the root's deactivation cover the quad.
void VRSplashScreen::BuildQuad(int index, const char* textureName, const Vector3f& position, const Vector3f& scale)
{
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    Velka::GameObject* quad = CreateGameObject("Quad", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    if (MeshFilter* filter = quad->QueryComponent<MeshFilter>())
        filter->SetSharedMesh(PPtr<Mesh>(static_cast<Mesh*>(resources.GetResource(CLASS_ID(Mesh), "Quad.fbx"))));
    auto* shader = static_cast<Shader*>(resources.GetResource(CLASS_ID(Shader), "Internal-GUITexture.shader"));
    Velka::Material* material = Velka::Material::CreateMaterial(shader, kSplashMaterialHideFlags);
    if (material != nullptr)
    {
        material->SetTexture(Corvex::FastPropertyName("_MainTex"), resources.GetResource(CLASS_ID(Texture2D), textureName));
        m_MaterialIDs[index] = material->GetInstanceID();
        if (Renderer* renderer = quad->QueryComponent<Renderer>())
        {
            renderer->SetMaterialCount(1);
            renderer->SetMaterial(PPtr<Velka::Material>(material), 0);
        }
    }
    Transform* transform = quad->QueryComponentTransform();
    if (Velka::GameObject* root = GetRootObject())
        transform->SetParent(root->QueryComponentTransform());
    transform->SetLocalPosition(position);
    transform->SetLocalScale(scale);
}

void VRSplashScreen::BuildQuads()
{
    // The root scales x and y but not z: with a scale of 2, the text's offset of -0.75 becomes
    // -1.5 while its depth stays 4.
    BuildQuad(0, "VelkaSplash-cube.png", Vector3f(0.0f, 0.0f, 3.0f), Vector3f(1.0f, 1.0f, 1.0f));
    BuildQuad(1, "VelkaSplash-text.png", Vector3f(0.0f, -0.75f, 4.0f), Vector3f(1.0f, 0.21f, 1.0f));
}

// Returns false when the splash is over or its camera has been destroyed; in the second case a
// held load is left to the destructor.
bool VRSplashScreen::Update()
{
    if (GetCameraObject() == nullptr)
        return false;
    if (!m_Started)
    {
        BuildQuads();
        if (m_LoadAsync)
        {
            // Activation is held back from the start, or a quick load would bring the scene in
            // before the duration is over.
            m_Operation = LoadFirstScene(true);
            if (m_Operation != nullptr)
                m_Operation->SetAllowSceneActivation(false);
        }
        // Taken after the quads are built, so that work does not shorten the display: a start at
        // 10.0 with a duration of 2.0 lasts until 12.0.
        m_StartTime = GetTimeSinceStartup();
        m_Started = true;
        return true;
    }
    if (GetTimeSinceStartup() < m_StartTime + m_Duration)
        return true;
    // In asynchronous mode the picture stays up beyond the duration until the background part is
    // finished. Returning here puts the activation in a later call than the hiding.
    if (m_HidePending)
    {
        if (!m_LoadAsync || BackgroundPartFinished(m_Operation))
        {
            if (Velka::GameObject* root = GetRootObject())
                root->Deactivate(kNormalDeactivate);
            m_HidePending = false;
        }
        return true;
    }
    if (m_LoadAsync)
    {
        // Reached on each call until the load is done, so the splash camera stays alive during
        // integration. Without an operation the splash ends at once.
        if (m_Operation != nullptr)
        {
            m_Operation->SetAllowSceneActivation(true);
            if (!m_Operation->IsDone())
                return true;
        }
        DestroySplashObjects();
        if (m_Operation != nullptr)
        {
            m_Operation->Release();
            m_Operation = nullptr;
        }
        return false;
    }
    // The scene replacement below takes the splash's objects with it.
    m_CameraObject = 0;
    m_RootObject = 0;
    UnloadTime();
    // The IDs are already zero here, so a further Update call stops at the camera check and does
    // not load again.
    LoadFirstScene(false);
    return false;
}

void VRSplashScreen::DestroySplashObjects()
{
    if (Velka::GameObject* root = GetRootObject())
        DestroyObjectHighLevel(root);
    if (Velka::GameObject* camera = GetCameraObject())
        DestroyObjectHighLevel(camera);
    m_RootObject = 0;
    m_CameraObject = 0;
    for (int& id : m_MaterialIDs)
    {
        // The materials are objects of their own that do not go with the quads, so each is
        // destroyed by its ID. An ID of a missing material, or one now naming another type, is
        // just reset.
        Object* object = Object::IDToPointer(id);
        if (object != nullptr && object->IsDerivedFrom(CLASS_ID(Material)))
            DestroyObjectHighLevel(object);
        id = 0;
    }
}
