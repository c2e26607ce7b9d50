#pragma once
// The start-up splash shown through the headset: a camera of its own
// clearing to grey, and two textured quads in front of it under a root
// object. It takes over the first scene's load: started asynchronously with
// activation held back, the quads hidden after the splash's time once the
// load's background part is done, then the scene let in.
//
// Threading: main thread only.
// Ownership: the device owns the splash; the splash owns its game objects,
// its two materials and one reference of the load operation.
// Errors: a texture, shader or mesh missing from the built-in resources
// (the resource manager says so) leaves its quad without it; the splash
// still times out and loads the scene.
#include "Runtime/Math/Vector3.h"

class AsyncOperation;
namespace Velka
{
class GameObject;
}

class VRSplashScreen
{
public:
    static constexpr double kDuration = 4.5;

    // Makes the camera (and starts the current device for it) and the root.
    VRSplashScreen(bool loadAsync, double duration, const Vector3f& position, float scale);
    // Gives back the load's reference if the splash goes before its end.
    virtual ~VRSplashScreen();
    VRSplashScreen(const VRSplashScreen&) = delete;
    VRSplashScreen& operator=(const VRSplashScreen&) = delete;

    // Once a frame; false once the first scene has taken over.
    bool Update();
    // Destroys the game objects and materials that still exist.
    void DestroySplashObjects();

    Velka::GameObject* GetCameraObject() const;
    Velka::GameObject* GetRootObject() const;
    int GetMaterialID(int quad) const { return m_MaterialIDs[quad]; }
    bool IsStarted() const { return m_Started; }
    bool IsHidePending() const { return m_HidePending; }

private:
    void BuildQuads();
    void BuildQuad(int index, const char* textureName, const Vector3f& position, const Vector3f& scale);

    int m_CameraObject = 0;
    int m_RootObject = 0;
    AsyncOperation* m_Operation = nullptr;
    int m_MaterialIDs[2] = {0, 0};
    bool m_Started = false;
    bool m_HidePending = true;
    bool m_LoadAsync;
    double m_StartTime = 0.0;
    double m_Duration;
};
