#pragma once
// AudioListener (class 81): the ears of the scene. Each update (per frame, or
// per fixed step under a rigidbody) it hands its position, velocity, forward
// and up directions to the sound system as listener 0, and it puts the
// effects of the filters on its game object (built-in and script filters)
// on the audio manager's "FX_IgnoreVol" group. The audio manager keeps the
// registered listeners; sources measure their distance to the one
// registered last (GetActiveAudioListener).
// Threading: main thread only.
// Errors: failed layer calls of the filter step are logged
// ("%s(%d) : Error executing %s (%s)") and the step goes on.
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

class AudioListener : public AudioBehaviour
{
    REGISTER_DERIVED_CLASS(AudioListener, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioListener(MemLabelId label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // The effects of the game object's filters onto "FX_IgnoreVol" (script
    // filters a source plays are left with it, with a warning).
    void ApplyFilters();
    // Releases the effect of every built-in filter of the game object.
    void ReleaseFilters();

    // What the last 3D update stored, read by the sources.
    const Vector3f& GetPosition() const { return m_LastPosition; }
    const Vector3f& GetVelocity() const { return m_Velocity; }
    const Matrix4x4f& GetWorldToLocalMatrix() const { return m_WorldToLocal; }
    // 0 not yet resolved, 1 fixed step (a rigidbody on the object or above), 2 per frame.
    int GetVelocityUpdateMode() const { return m_VelocityUpdateMode; }
    // Scripts store the mode as it is.
    void SetVelocityUpdateMode(int mode) { m_VelocityUpdateMode = mode; }

    // The listener-wide settings scripts reach through AudioListener's statics.
    static float GetVolume();
    static void SetVolume(float volume);
    static bool GetPause();
    static void SetPause(bool pause);

    // The 3D update: position, velocity from the position difference, the
    // unit forward and up (a zero vector when degenerate) to listener 0. A
    // non-finite position is refused (one error per listener): the layer
    // keeps the last attributes.
    void DoUpdate();

protected:
    ~AudioListener() override = default;

private:
    Vector3f m_LastPosition = Vector3f(0.0f, 0.0f, 0.0f);
    Vector3f m_Velocity = Vector3f(0.0f, 0.0f, 0.0f);
    Matrix4x4f m_WorldToLocal;
    int m_VelocityUpdateMode = 0;
    bool m_ReportedNonFinite = false; // one error per listener
    AudioRegistryNode m_Node;
};

void RegisterClass_AudioListener();

// The listener registered last, or null (sources measure distance to it).
AudioListener* GetActiveAudioListener();
