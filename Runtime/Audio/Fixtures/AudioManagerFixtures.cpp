#include "Runtime/Audio/Fixtures/AudioManagerFixtures.h"

#include "Runtime/Scene/Fixtures/FixtureStandIn.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"

namespace
{
class AudioSettingsStandIn : public StandIn<AudioSettingsStandIn>
{
public:
    using StandIn::StandIn;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(data.volume, "m_Volume", kSettingsFlags);
        transfer.Transfer(data.rolloffScale, "Rolloff Scale");
        transfer.Transfer(data.dopplerFactor, "Doppler Factor");
        transfer.Transfer(data.speakerMode, "Default Speaker Mode");
        transfer.Transfer(data.sampleRate, "m_SampleRate");
        transfer.Transfer(data.dspBufferSize, "m_DSPBufferSize");
        transfer.Transfer(data.virtualVoiceCount, "m_VirtualVoiceCount");
        transfer.Transfer(data.realVoiceCount, "m_RealVoiceCount");
        transfer.Transfer(data.spatializerPlugin, "m_SpatializerPlugin");
        // The plugin name has variable length, so the stream is aligned before the flag, and again
        // after that single byte.
        transfer.Align();
        transfer.Transfer(data.disableAudio, "m_DisableAudio");
        transfer.Align();
    }
    StoredAudioSettings data;
};
} // namespace

SerializedFileDescription MakeAudioSettingsFile(const StoredAudioSettings& settings, bool bigEndian, bool typeTrees)
{
    SerializedFileDescription description;
    description.bigEndian = bigEndian;
    description.typeTrees = typeTrees;
    AudioSettingsStandIn* object = MakeStandIn<AudioSettingsStandIn>(11);
    object->data = settings;
    AddObjectToDescription(description, *object, 1);
    DeleteObjectUnlocked(object);
    return description;
}
