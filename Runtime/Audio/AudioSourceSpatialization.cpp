// The spatial half of AudioSource: the 3D update of its channels, the
// attenuation it answers to the layer's rolloff callback, and the
// spatializer's parameter block.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Managers/TimeManager.h"
#include "Runtime/Scene/Transform.h"

namespace
{

// Elements 0, 5, 10 and 15 are the diagonal in row-major and column-major layouts alike, so the
// result does not depend on the matrix convention.
void IdentityMatrix(float* m)
{
    std::fill(m, m + 16, 0.0f);
    m[0] = m[5] = m[10] = m[15] = 1.0f;
}

// False when no listener hook is installed, and the view then keeps its defaults; callers must
// test the result before they use the position.
bool SourceListener(AudioSourceListenerView& view)
{
    return GetAudioSourceHooks().listener != nullptr && GetAudioSourceHooks().listener(view);
}

// Rigidbody is class 54 (the 3D physics module's).
constexpr int kRigidbodyClassID = 54;
} // namespace

// ---- the spatializer block ----

AudioSpatializerDataBuffer::AudioSpatializerDataBuffer()
{
    // Both copies start with identity matrices, so a reader that comes before the first Write gets
    // usable transforms instead of all-zero ones.
    for (VelkaAudioSpatializerData& block : m_Blocks)
    {
        std::memset(&block, 0, sizeof(block));
        IdentityMatrix(block.listenerMatrix);
        IdentityMatrix(block.sourceMatrix);
    }
    m_Readers[0].store(0);
    m_Readers[1].store(0);
}

// The index is loaded and stored in separate steps, so there may be only one writing thread. With
// block 0 published the data goes into block 1, and the next call goes back to 0. The wait lasts
// no longer than a reader's copy of the block.
void AudioSpatializerDataBuffer::Write(const VelkaAudioSpatializerData& data)
{
    const uint32_t published = m_Published.load();
    const uint32_t target = (published + 1) & 1;
    // A reader may still copy the block published two writes ago.
    while (m_Readers[target].load() != 0)
        std::this_thread::yield();
    m_Blocks[target] = data;
    // Publishing comes last: a reader that sees the new index also sees the finished block.
    m_Published.store(target);
}

// The reader counts itself in first and then checks the index again. If the index still matches,
// the writer's next use of this block has to wait for the count to drop; without the second check,
// a write begun between the load and the increment could be copied half done.
void AudioSpatializerDataBuffer::Read(VelkaAudioSpatializerData& out) const
{
    for (;;)
    {
        const uint32_t index = m_Published.load();
        m_Readers[index].fetch_add(1);
        if (m_Published.load() == index)
        {
            out = m_Blocks[index];
            m_Readers[index].fetch_sub(1);
            return;
        }
        // Published again meanwhile: the writer may be filling this block.
        m_Readers[index].fetch_sub(1);
    }
}

// ---- attenuation and curves ----

float EvaluateAudioSourceCurve(const AnimationCurve& curve, float maxDistance, float distance)
{
    // No keys gives 0. A single key is a constant at any distance, and a maximum distance of 0 or
    // less also falls back to the first key, which avoids the division. Otherwise curve time is
    // normalised: distance 125 with maximum 500 is read at 0.25.
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() != 1 && maxDistance > 0.0f)
        return curve.Evaluate(distance / maxDistance);
    return curve.GetKey(0).value;
}

float ComputeAudioSourceRolloff(int rolloffMode, float minDistance, float maxDistance, float rolloffScale,
                                const AnimationCurve& customCurve, float distance)
{
    float gain = 1.0f;
    switch (rolloffMode)
    {
    // The scale stretches only the part beyond the minimum distance: minimum 1, distance 5 and
    // scale 2 give (5 - 1) * 2 + 1 = 9, so a gain of 1/9 instead of 1/5. Inside the minimum the
    // quotient exceeds 1 and the final clamp brings it back to 1; the tiny lower bound prevents
    // division by zero.
    case kRolloffLogarithmic:
        if (distance > minDistance && rolloffScale != 1.0f)
            distance = (distance - minDistance) * rolloffScale + minDistance;
        gain = minDistance / std::max(distance, 0.000001f);
        break;
    // Falls in a straight line from 1 at the minimum to 0 at the maximum: with 10 and 110,
    // distance 35 gives 75 / 100 = 0.75. An empty or inverted range answers 1 instead of dividing
    // by it.
    case kRolloffLinear: gain = maxDistance - minDistance <= 0.0f ? 1.0f : (maxDistance - distance) / (maxDistance - minDistance); break;
    case kRolloffCustom:
        // An empty curve answers its neutral 1; one key is evaluated like any other.
        gain = maxDistance > 0.0f && customCurve.GetKeyCount() > 0 ? customCurve.Evaluate(distance / maxDistance) : 1.0f;
        break;
    default: break;
    }
    // Has to come before the clamp, which would let NaN through because its comparisons are all
    // false.
    if (std::isnan(gain))
        return 1.0f;
    return std::clamp(gain, 0.0f, 1.0f);
}

int ReverbZoneMixToMillibels(float mix)
{
    // Two scales meet at mix 1, which is 0 millibels. Above it the value rises linearly, so 1.1
    // gives 1000; below it the value is logarithmic, so 0.5 gives about -602. Zero and negative
    // mixes never reach the logarithm and get -10000.
    if (mix > 1.0f)
        return int((mix - 1.0f) * 10000.0f);
    if (mix > 0.0f)
        return int(std::log10(mix) * 2000.0f);
    return -10000;
}

// The curve runs opposite to the cutoff: 0 gives 22000 Hz, 0.5 gives 11005 Hz and 1 gives 10 Hz.
float LowPassCurveToCutoff(float value) { return 22000.0f - std::clamp(value, 0.0f, 1.0f) * 21990.0f; }

float AudioSource::GetAttenuation(float distance) const
{
    AudioManager* manager = GetAudioManagerPtr();
    const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
    float gain = ComputeAudioSourceRolloff(m_RolloffMode, m_MinDistance, m_MaxDistance, scale, m_RolloffCustomCurve, distance);
    float answered = 0.0f;
    // The spatializer receives the computed gain as input, and its answer replaces that gain
    // instead of multiplying it. A refusal or a non-finite answer leaves the computed gain in
    // force.
    if (m_Spatializer != nullptr && GetAudioSourceHooks().spatializerAttenuation != nullptr &&
        GetAudioSourceHooks().spatializerAttenuation(m_Spatializer, distance, gain, &answered) && std::isfinite(answered))
        gain = answered;
    return gain;
}

float AudioSource::GetDistanceToListener() const
{
    AudioSourceListenerView listener;
    if (!SourceListener(listener) || GetGameObjectPtr() == nullptr)
        return 0.0f;
    const Transform* transform = GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return 0.0f;
    const Vector3f p = transform->GetPosition();
    // Uses the same fallback as Update3D, so attenuation and channel position agree while the
    // transform is broken.
    if (!IsFinite(p))
        return Magnitude(m_LastPosition - listener.position);
    return Magnitude(p - listener.position);
}

// Every failed lookup answers 1, which leaves the sound unattenuated.
float AudioSource::RolloffCallback(FMOD_CHANNEL* channel, float distance)
{
    (void)distance; // measured again from the transforms
    void* userData = nullptr;
    if (channel == nullptr || reinterpret_cast<FMOD::Channel*>(channel)->getUserData(&userData) != FMOD_OK || userData == nullptr)
        return 1.0f;
    const SoundChannelUserData* data = static_cast<const SoundChannelUserData*>(userData);
    if (data->tag != SoundChannelInstance::UserDataTag() || data->object == nullptr)
        return 1.0f;
    const SoundChannelInstance* instance = static_cast<const SoundChannelInstance*>(data->object);
    // The user data only leads to a channel instance, whose source is an untyped pointer.
    // Comparing the notification function with ChannelEnded identifies the owner as an
    // AudioSource, and the cast below depends on that.
    if (instance->GetSourceNotification() != &AudioSource::ChannelEnded || instance->GetSource() == nullptr)
        return 1.0f;
    const AudioSource* source = static_cast<const AudioSource*>(instance->GetSource());
    return source->GetAttenuation(source->GetDistanceToListener());
}

void AudioSource::RefreshRolloff()
{
    // Writes back the orientation just read, so the cone itself does not change.
    auto refresh = [](SoundChannelInstance& channel) {
        FMOD_VECTOR orientation{0.0f, 0.0f, 0.0f};
        channel.get3DConeOrientation(&orientation);
        channel.set3DConeOrientation(orientation);
    };
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            refresh(*channel);
    if (SoundChannelInstance* channel = m_Channel.Get())
        refresh(*channel);
}

// ---- the 3D update ----

void AudioSource::UpdateLowPassCutoff(float distance)
{
    const AudioSourceHooks& hooks = GetAudioSourceHooks();
    // The cutoff belongs to the game object's filter, not to a channel, so one call covers all
    // channels of the source.
    if (hooks.lowPassCurve != nullptr && hooks.setLowPassCutoff != nullptr && GetGameObjectPtr() != nullptr)
        if (const AnimationCurve* curve = hooks.lowPassCurve(GetGameObject()))
            hooks.setLowPassCutoff(GetGameObject(), LowPassCurveToCutoff(EvaluateAudioSourceCurve(*curve, m_MaxDistance, distance)));
}

void AudioSource::SpatialUpdate(const Vector3f& position, const Vector3f& velocity, const AudioSourceListenerView& listener,
                                SoundChannelInstance& channel)
{
    const FMOD_VECTOR p{position.x, position.y, position.z};
    const FMOD_VECTOR v{velocity.x, velocity.y, velocity.z};
    channel.set3DAttributes(&p, &v);
    const bool hasListener = listener.present;
    // Without a listener the distance is 0, so the curves below are read at their start.
    const float d = hasListener ? Magnitude(position - listener.position) : 0.0f;

    const float blend = std::clamp(EvaluateAudioSourceCurve(m_PanLevelCustomCurve, m_MaxDistance, d), 0.0f, 1.0f);
    const float spread = std::clamp(EvaluateAudioSourceCurve(m_SpreadCustomCurve, m_MaxDistance, d), 0.0f, 1.0f);
    const float pan = std::clamp(m_Pan, -1.0f, 1.0f);
    // With a spatializer the channel's own panning is set to fixed values, and the source's real
    // blend, spread and pan travel to the effect in the parameter block. Applying them here too
    // would position the sound twice.
    if (m_Spatializer != nullptr)
    {
        channel.set3DPanLevel(0.0f);
        channel.set3DSpread(180.0f);
        channel.setPan(0.0f);
    }
    else
    {
        channel.set3DPanLevel(blend);
        // The spread curve holds a fraction of a full circle: 0.25 becomes 90 degrees.
        channel.set3DSpread(spread * 360.0f);
        channel.setPan(pan);
    }

    const float mix =
        m_BypassReverbZones ? 0.0f : std::clamp(EvaluateAudioSourceCurve(m_ReverbZoneMixCustomCurve, m_MaxDistance, d), 0.0f, 1.1f);
    FMOD_REVERB_CHANNELPROPERTIES props{};
    // Reads the current properties first so that only Room changes.
    channel.getReverbProperties(&props);
    props.Room = ReverbZoneMixToMillibels(mix);
    channel.setReverbProperties(&props);

    if (m_Spatializer != nullptr)
    {
        m_SpatializerWrite.spatialBlend = blend;
        m_SpatializerWrite.spread = spread * 360.0f;
        m_SpatializerWrite.stereoPan = pan;
        m_SpatializerWrite.reverbZoneMix = mix;
        if (const Transform* transform = GetGameObject().QueryComponentTransform())
        {
            const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
            std::memcpy(m_SpatializerWrite.sourceMatrix, localToWorld.GetPtr(), sizeof(m_SpatializerWrite.sourceMatrix));
            const Matrix4x4f& listenerMatrix = hasListener ? listener.worldToLocal : localToWorld;
            std::memcpy(m_SpatializerWrite.listenerMatrix, listenerMatrix.GetPtr(), sizeof(m_SpatializerWrite.listenerMatrix));
        }
        // Write must precede the hook, which is handed the buffer and expects this update's block
        // in it.
        m_SpatializerData.Write(m_SpatializerWrite);
        if (GetAudioSourceHooks().publishSpatializerData != nullptr)
            GetAudioSourceHooks().publishSpatializerData(m_Spatializer, m_SpatializerData);
    }
}

// Mode 0 means undecided. A rigidbody on this object or any ancestor selects 1 (FixedUpdate),
// otherwise 2 (Update). The choice sticks: a rigidbody added later is not noticed while the mode
// is nonzero.
void AudioSource::ResolveVelocityUpdateMode()
{
    if (m_VelocityUpdateMode != 0 || GetGameObjectPtr() == nullptr)
        return;
    m_VelocityUpdateMode = 2;
    for (const Transform* t = GetGameObject().QueryComponentTransform(); t != nullptr; t = t->GetParent())
        if (t->GetGameObjectPtr() != nullptr && t->GetGameObject().QueryComponentExactTypeImplementation(kRigidbodyClassID) != nullptr)
        {
            m_VelocityUpdateMode = 1;
            break;
        }
}

void AudioSource::Update3D()
{
    if (GetGameObjectPtr() == nullptr)
        return;
    const Transform* transform = GetGameObject().QueryComponentTransform();
    if (transform == nullptr)
        return;
    Vector3f position = transform->GetPosition();
    if (!IsFinite(position))
    {
        if (!m_ReportedBadPosition)
            ErrorStringObject("AudioSource position is not a finite number; the previous position is kept.", GetInstanceID());
        m_ReportedBadPosition = true;
        position = m_LastPosition;
    }
    // Only a rigidbody on this very object supplies its velocity; without the hook such a source
    // reports zero. Others, including children of a rigidbody, use the distance moved: 0.5 units
    // at an inverse delta time of 60 gives 30 units per second.
    Vector3f velocity(0.0f, 0.0f, 0.0f);
    const bool ownRigidbody = GetGameObject().QueryComponentExactTypeImplementation(kRigidbodyClassID) != nullptr;
    if (ownRigidbody && GetAudioSourceHooks().rigidbodyVelocity != nullptr)
        GetAudioSourceHooks().rigidbodyVelocity(GetGameObject(), velocity);
    else if (!ownRigidbody)
    {
        const TimeManager* time = GetTimeManagerPtr();
        velocity = (position - m_LastPosition) * (time != nullptr ? time->GetInvDeltaTime() : 0.0f);
    }
    if (!IsFinite(velocity))
    {
        // The flag limits the error to one report, since this code runs on every update.
        if (!m_ReportedBadVelocity)
            ErrorStringObject("AudioSource velocity is not a finite number; the previous velocity is kept.", GetInstanceID());
        m_ReportedBadVelocity = true;
        velocity = m_LastVelocity;
    }
    AudioSourceListenerView listener;
    listener.present = SourceListener(listener);
    if (!m_OneShots.empty() || m_Channel.IsValid())
        UpdateLowPassCutoff(listener.present ? Magnitude(position - listener.position) : 0.0f);
    for (SoundChannel& oneShot : m_OneShots)
        if (SoundChannelInstance* channel = oneShot.Get())
            SpatialUpdate(position, velocity, listener, *channel);
    if (SoundChannelInstance* channel = m_Channel.Get())
        SpatialUpdate(position, velocity, listener, *channel);
    // Stored only after the velocity has been derived from the old position. Bad values were
    // replaced above, so what is kept here is finite and can serve as the next fallback.
    m_LastPosition = position;
    m_LastVelocity = velocity;
    ApplyVolume();
}

// Places a single channel from the stored position and velocity without reading the transform. The
// stored values stay untouched, so the next Update3D still measures the full movement.
void AudioSource::Update3DChannel(SoundChannelInstance& channel)
{
    AudioSourceListenerView listener;
    listener.present = SourceListener(listener);
    UpdateLowPassCutoff(listener.present ? Magnitude(m_LastPosition - listener.position) : 0.0f);
    SpatialUpdate(m_LastPosition, m_LastVelocity, listener, channel);
}

void AudioSource::Do3DUpdate()
{
    if (!IsActiveAndEnabled())
        return;
    ResolveVelocityUpdateMode();
    Update3D();
}

// Update and FixedUpdate test for different modes, so only one of them moves the channels and the
// position difference is not split between the two. Without a game object the mode stays 0 and
// neither does anything.
void AudioSource::Update()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == 2)
        Do3DUpdate();
}

void AudioSource::FixedUpdate()
{
    ResolveVelocityUpdateMode();
    if (m_VelocityUpdateMode == 1)
        Do3DUpdate();
}
