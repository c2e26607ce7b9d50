#include "Runtime/Audio/Fixtures/AudioSourceFixtures.h"

#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Scene/Fixtures/SceneFileFixtures.h"
#include "Runtime/Scene/Fixtures/StandInObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
// The clip reference is written null; only its type name matters.
struct StoredClipReference
{
    static const char* GetPPtrTypeString() { return "PPtr<AudioClip>"; }
    static constexpr int GetClassIDStatic() { return 0; }
};
// Unlike the clip, this reference can lead to an object: Transfer sets it from outputGroup.
struct StoredMixerGroupReference
{
    static const char* GetPPtrTypeString() { return "PPtr<AudioMixerGroup>"; }
    static constexpr int GetClassIDStatic() { return 0; }
};

// An empty key list gives a curve without keys.
AnimationCurve StoredCurve(const std::vector<std::pair<float, float>>& keys)
{
    AnimationCurve curve;
    for (const auto& [time, value] : keys)
        curve.AddKey(AnimationCurve::Keyframe(time, value));
    return curve;
}

class AudioSourceStandIn : public StandIn<AudioSourceStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Set before the first field and for every version, 1 included.
        transfer.SetVersion(data.version);
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = data.enabled ? 1 : 0;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        // The enabled flag takes one byte, so the stream is aligned before the references and
        // numbers that follow.
        transfer.Align();
        PPtr<StoredClipReference> clip;
        // Version 1 has its own volume limits and rolloff factor, but no mixer group, distances or
        // curves. The return keeps the longer layout from being written after it. Every other
        // version number takes that longer layout.
        if (data.version == 1)
        {
            transfer.Transfer(clip, "m_audioClip");
            transfer.Transfer(data.playOnAwake, "m_PlayOnAwake", TransferMetaFlags(0x800));
            transfer.Align();
            transfer.Transfer(data.volume, "m_Volume");
            transfer.Transfer(data.pitch, "m_Pitch");
            transfer.Transfer(data.minVolume, "m_MinVolume");
            transfer.Transfer(data.maxVolume, "m_MaxVolume");
            transfer.Transfer(data.rolloffFactor, "m_RolloffFactor");
            transfer.Transfer(data.loop, "Loop");
            transfer.Align();
            return;
        }
        // 0 stores a null reference. Otherwise it is a local ID, and a group has to be added under
        // that ID for the reference to resolve.
        PPtr<StoredMixerGroupReference> group(data.outputGroup != 0 ? FixtureReference(0, data.outputGroup) : 0);
        transfer.Transfer(group, "OutputAudioMixerGroup");
        transfer.Transfer(clip, "m_audioClip");
        transfer.Transfer(data.playOnAwake, "m_PlayOnAwake", TransferMetaFlags(0x800));
        transfer.Align();
        transfer.Transfer(data.volume, "m_Volume");
        transfer.Transfer(data.pitch, "m_Pitch");
        transfer.Transfer(data.loop, "Loop");
        transfer.Transfer(data.mute, "Mute");
        transfer.Transfer(data.spatialize, "Spatialize");
        // One Align follows the whole run of flags. Aligning between them would move the later
        // flags and break the layout.
        transfer.Align();
        transfer.Transfer(data.priority, "Priority");
        transfer.Transfer(data.dopplerLevel, "DopplerLevel");
        transfer.Transfer(data.minDistance, "MinDistance");
        transfer.Transfer(data.maxDistance, "MaxDistance");
        transfer.Transfer(data.pan, "Pan2D");
        transfer.Transfer(data.rolloffMode, "rolloffMode");
        transfer.Transfer(data.bypassEffects, "BypassEffects");
        transfer.Transfer(data.bypassListenerEffects, "BypassListenerEffects");
        transfer.Transfer(data.bypassReverbZones, "BypassReverbZones");
        transfer.Align();
        // The source keeps plain (time, value) pairs, so the curves are built here, just before
        // they are written.
        AnimationCurve rolloff = StoredCurve(data.rolloffCurve), panLevel = StoredCurve(data.panLevelCurve),
                       spread = StoredCurve(data.spreadCurve), reverb = StoredCurve(data.reverbZoneMixCurve);
        transfer.Transfer(rolloff, "rolloffCustomCurve");
        transfer.Transfer(panLevel, "panLevelCustomCurve");
        transfer.Transfer(spread, "spreadCustomCurve");
        transfer.Transfer(reverb, "reverbZoneMixCustomCurve");
    }
    // Held by value and not const, so Transfer can hand most fields over directly instead of
    // copying them to locals first.
    StoredAudioSource data;
};

// A listener stores nothing beyond the head, so there is no data member and it is always written
// as enabled.
class AudioListenerStandIn : public StandIn<AudioListenerStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        PPtr<Velka::GameObject> gameObject;
        transfer.Transfer(gameObject, "m_GameObject", TransferMetaFlags(0x10041));
        uint8_t enabled = 1;
        transfer.Transfer(enabled, "m_Enabled", TransferMetaFlags(0x101));
        transfer.Align();
    }
};
} // namespace

SerializedFileDescription MakeAudioSourceFile(const StoredAudioSource& source, bool bigEndian, bool typeTrees)
{
    return MakeStandInFile<AudioSourceStandIn>(82, source, bigEndian, typeTrees);
}

// Transfer writes a default game object reference, so the owner's ID is handed to the scene
// separately.
void AddStoredAudioSource(SceneFileFixture& scene, int64_t localID, int64_t gameObject, const StoredAudioSource& source)
{
    AddStandInComponent<AudioSourceStandIn>(scene, 82, localID, gameObject, source);
}

void AddStoredAudioListener(SceneFileFixture& scene, int64_t localID, int64_t gameObject)
{
    AudioListenerStandIn* object = MakeStandIn<AudioListenerStandIn>(81);
    scene.AddOwnedComponent(localID, *object, gameObject);
    // Deleted only after the scene has taken the component in.
    DeleteObjectUnlocked(object);
}
