// The sound layer's Channel class.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
namespace
{
// Runs `apply` on a live channel under the mix lock with its context current.
template<typename F>
FMOD_RESULT WithChannel(Channel* channel, F apply)
{
    // Impl gives the internal object behind the public handle, and alive is tested before anything
    // else about the channel is used. An ended channel answers with an invalid handle error, and
    // apply is never run on it.
    ChannelI* self = Impl(channel);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    // The mutex is recursive, so a thread that already holds it can call any channel setter
    // without blocking itself.
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    // Declared after the lock and so destroyed before it: the context scope ends while the mix
    // lock is still held. OpenAL source calls act on the current context, which is why the lambdas
    // may call al functions directly.
    ContextScope scope(self->system->ContextOf(*self));
    return apply(*self);
}

// Copies out one ChannelI field chosen by a pointer to member, which lets the one-line getters
// share the same checks. T is deduced from both arguments, so the caller's variable must have
// exactly the field's type.
template<typename T>
FMOD_RESULT ReadChannel(Channel* channel, T* out, T ChannelI::*field)
{
    ChannelI* self = Impl(channel);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    // A dead handle is reported ahead of a null pointer, so a call with both faults gets the
    // invalid handle error.
    if (out == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *out = self->*field;
    return FMOD_OK;
}
} // namespace

FMOD_RESULT Channel::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

FMOD_RESULT Channel::stop()
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    std::lock_guard<std::recursive_mutex> lock(self->system->mixMutex);
    self->system->EndChannel(*self);
    return FMOD_OK;
}

// The flag is only stored here; ApplyRunState then decides what the source does. setDelay and
// setChannelGroup go through the same call, so pausing is not handled apart from delays and group
// changes.
FMOD_RESULT Channel::setPaused(bool paused)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.paused = paused;
        c.system->ApplyRunState(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getPaused(bool* paused) { return ReadChannel(this, paused, &ChannelI::paused); }

// Out of range values are clamped, not refused: 1.5 is stored as 1.0, and getVolume then returns
// 1.0.
FMOD_RESULT Channel::setVolume(float volume)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.volume = std::clamp(volume, 0.0f, 1.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getVolume(float* volume) { return ReadChannel(this, volume, &ChannelI::volume); }

FMOD_RESULT Channel::setFrequency(float frequency)
{
    return WithChannel(this, [&](ChannelI& c) {
        // Written as a negated test so that NaN is refused along with zero and negative values.
        // The old frequency stays in place on refusal.
        if (!(frequency > 0.0f))
            return FMOD_ERR_INVALID_PARAM;
        c.frequency = frequency;
        c.system->ApplyPitch(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getFrequency(float* frequency) { return ReadChannel(this, frequency, &ChannelI::frequency); }

FMOD_RESULT Channel::setPan(float pan)
{
    return WithChannel(this, [&](ChannelI& c) {
        // Pan runs from -1 to 1 and takes effect through the gain, so no separate pan call is
        // needed.
        c.pan = std::clamp(pan, -1.0f, 1.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getPan(float* pan) { return ReadChannel(this, pan, &ChannelI::pan); }

FMOD_RESULT Channel::setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo)
{
    return WithChannel(this, [&](ChannelI& c) {
        // The type is an index into delayHi and delayLo, so it is checked before either array is
        // touched. FMOD_DELAYTYPE_MAX itself is already out of range.
        if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
            return FMOD_ERR_INVALID_PARAM;
        // Both halves are stored before the run state is worked out again, so ApplyRunState never
        // sees a new high word with an old low word.
        c.delayHi[delaytype] = delayhi;
        c.delayLo[delaytype] = delaylo;
        c.system->ApplyRunState(c);
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    if (delaytype < 0 || delaytype >= FMOD_DELAYTYPE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    Put(delayhi, self->delayHi[delaytype]);
    return Put(delaylo, self->delayLo[delaytype]);
}

// Muting leaves the volume field alone. getVolume keeps answering the level that was set, and
// unmuting brings that level back through ApplyGain.
FMOD_RESULT Channel::setMute(bool mute)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.mute = mute;
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getMute(bool* mute) { return ReadChannel(this, mute, &ChannelI::mute); }

FMOD_RESULT Channel::setPriority(int priority)
{
    return WithChannel(this, [&](ChannelI& c) {
        // Both ends are allowed, so 0 and 256 pass while -1 and 257 are refused. The value is only
        // recorded here; nothing is applied to the source.
        if (priority < 0 || priority > 256)
            return FMOD_ERR_INVALID_PARAM;
        c.priority = priority;
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getPriority(int* priority) { return ReadChannel(this, priority, &ChannelI::priority); }

// Turns the position into a frame number first, whatever its unit, then takes one of three paths:
// an endless stream, a sound held in memory, or a file stream with a decoder.
FMOD_RESULT Channel::setPosition(unsigned int position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [&](ChannelI& c) {
        const DecodedSound& pcm = c.sound->pcm;
        // Held in 64 bits because the millisecond product outgrows 32: 100000 ms at 44100 Hz is
        // 4410000000 before the division. As a plain case, 1500 ms at 44100 Hz gives frame 66150.
        // Byte positions round down to a whole frame: with 2 channels of 2 bytes, byte 4002 gives
        // frame 1000.
        uint64_t frame = position;
        if (postype == FMOD_TIMEUNIT_MS)
            frame = uint64_t(position) * unsigned(pcm.rate) / 1000;
        else if (postype == FMOD_TIMEUNIT_PCMBYTES)
            frame = position / unsigned(std::max(1, pcm.channels * BytesPerSample(pcm.format)));
        else if (postype != FMOD_TIMEUNIT_PCM)
            return FMOD_ERR_INVALID_PARAM;
        if (c.sound->Endless())
        {
            // A stream pulled from a callback cannot seek; staying where it is, is fine.
            return frame == c.system->StreamPosition(c) ? FMOD_OK : FMOD_ERR_UNSUPPORTED;
        }
        // The end itself is not a valid position: a sound of 1000 frames accepts 0 to 999. A sound
        // with no frames accepts none.
        if (frame >= pcm.frames)
            return FMOD_ERR_INVALID_PARAM;
        // Without a decoder the source can be moved directly by sample offset, and its play state
        // needs no care.
        if (c.sound->decoder == nullptr)
        {
            alSourcei(c.source, AL_SAMPLE_OFFSET, ALint(frame));
            return FMOD_OK;
        }
        // A file stream seeks its decoder and queues its blocks again from there;
        // a download not that far yet answers not ready, and the channel plays on.
        const FMOD_RESULT seek = c.sound->decoder->Seek(frame);
        if (seek != FMOD_OK)
        {
            // The failed seek may have moved the decoder, so it is put back to streamNext for the
            // blocks still to be queued. The source and its queue have not been touched yet at
            // this point.
            c.sound->decoder->Seek(c.streamNext);
            return seek == FMOD_ERR_NOTREADY ? FMOD_ERR_NOTREADY : FMOD_ERR_INVALID_PARAM;
        }
        // The state must be read before the rewind below, which puts the source in its initial
        // state. Read later, a playing channel could not be told from a paused one.
        ALint state = 0;
        alGetSourcei(c.source, AL_SOURCE_STATE, &state);
        // The old blocks go before StartStream queues new ones from the target frame; otherwise
        // audio from the old position would still be in the queue.
        c.system->DropStream(c);
        alSourceRewind(c.source);
        const FMOD_RESULT started = c.system->StartStream(c, frame);
        // Only a source that was playing is started again, so seeking a paused channel leaves it
        // paused.
        if (state == AL_PLAYING)
            alSourcePlay(c.source);
        return started;
    });
}

FMOD_RESULT Channel::getPosition(unsigned int* position, FMOD_TIMEUNIT postype)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (position == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        ALint offset = 0;
        alGetSourcei(c.source, AL_SAMPLE_OFFSET, &offset);
        // For a queued source, AL_SAMPLE_OFFSET counts from the start of the current queue and not
        // of the sound, so streams ask StreamPosition instead. The frame is then converted to the
        // wanted unit: frame 66150 at 44100 Hz reads as 1500 ms.
        const uint64_t frame = c.sound->Streamed() ? c.system->StreamPosition(c) : uint64_t(std::max(offset, 0));
        const DecodedSound& pcm = c.sound->pcm;
        if (postype == FMOD_TIMEUNIT_PCM)
            *position = unsigned(frame);
        else if (postype == FMOD_TIMEUNIT_MS)
            *position = unsigned(uint64_t(frame) * 1000 / unsigned(std::max(pcm.rate, 1)));
        else if (postype == FMOD_TIMEUNIT_PCMBYTES)
            *position = unsigned(frame) * unsigned(pcm.channels * BytesPerSample(pcm.format));
        else
            return FMOD_ERR_INVALID_PARAM;
        return FMOD_OK;
    });
}

FMOD_RESULT Channel::setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (prop == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        // The whole struct is copied, so the caller's need not outlive the call. It is kept for
        // getReverbProperties, and no Apply call follows.
        c.reverb = *prop;
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop) { return ReadChannel(this, prop, &ChannelI::reverb); }

// Null does not leave the channel without a group: it goes back to the master group.
FMOD_RESULT Channel::setChannelGroup(ChannelGroup* channelgroup)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.group = channelgroup != nullptr ? Impl(channelgroup) : c.system->master;
        c.system->Rehome(c);
        // The new group can differ from the old one in volume, mute, pitch and pause, so gain,
        // pitch and run state are all worked out again after the move.
        c.system->ApplyGain(c);
        c.system->ApplyPitch(c);
        c.system->ApplyRunState(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getChannelGroup(ChannelGroup** channelgroup)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    return Put(channelgroup, static_cast<ChannelGroup*>(self->group));
}

FMOD_RESULT Channel::setCallback(FMOD_CHANNEL_CALLBACK callback)
{
    // Put is used as a setter here, with the field's own address as its target.
    return WithChannel(this, [&](ChannelI& c) { return Put(&c.callback, callback); });
}

FMOD_RESULT Channel::set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel)
{
    // Either pointer may be null, which keeps the stored value. A call with only vel moves nothing
    // but still refreshes the gain.
    return WithChannel(this, [&](ChannelI& c) {
        if (pos != nullptr)
            c.position = *pos;
        if (vel != nullptr)
            c.velocity = *vel;
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    Put(pos, self->position);
    return Put(vel, self->velocity);
}

FMOD_RESULT Channel::set3DMinMaxDistance(float mindistance, float maxdistance)
{
    return WithChannel(this, [&](ChannelI& c) {
        // Both distances are checked before either is stored, so a refused call keeps the old
        // pair. Equal distances pass: 5 and 5 is fine, 5 and 4 is not.
        if (mindistance < 0.0f || maxdistance < mindistance)
            return FMOD_ERR_INVALID_PARAM;
        c.minDistance = mindistance;
        c.maxDistance = maxdistance;
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DMinMaxDistance(float* mindistance, float* maxdistance)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    Put(mindistance, self->minDistance);
    return Put(maxdistance, self->maxDistance);
}

FMOD_RESULT Channel::set3DConeOrientation(FMOD_VECTOR* orientation)
{
    return WithChannel(this, [&](ChannelI& c) {
        if (orientation == nullptr)
            return FMOD_ERR_INVALID_PARAM;
        // Recorded only: the orientation is copied and no gain is worked out from it here.
        c.coneOrientation = *orientation;
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DConeOrientation(FMOD_VECTOR* orientation) { return ReadChannel(this, orientation, &ChannelI::coneOrientation); }

FMOD_RESULT Channel::set3DDopplerLevel(float level)
{
    return WithChannel(this, [&](ChannelI& c) {
        // Clamped to 0 to 5, so 7 is stored as 5. Neither ApplyPitch nor ApplyGain is called for
        // it.
        c.dopplerLevel = std::clamp(level, 0.0f, 5.0f);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DDopplerLevel(float* level) { return ReadChannel(this, level, &ChannelI::dopplerLevel); }

FMOD_RESULT Channel::set3DPanLevel(float level)
{
    return WithChannel(this, [&](ChannelI& c) {
        c.panLevel = std::clamp(level, 0.0f, 1.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DPanLevel(float* level) { return ReadChannel(this, level, &ChannelI::panLevel); }

FMOD_RESULT Channel::set3DSpread(float angle)
{
    return WithChannel(this, [&](ChannelI& c) {
        // An angle in degrees, clamped and not wrapped: 400 becomes 360, not 40.
        c.spread = std::clamp(angle, 0.0f, 360.0f);
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::get3DSpread(float* angle) { return ReadChannel(this, angle, &ChannelI::spread); }

// Tells whether the channel is alive, not whether sound is coming out: a paused channel still
// answers true. The output is set to false before the handle is checked, so a caller that ignores
// the error still reads false.
FMOD_RESULT Channel::isPlaying(bool* isplaying)
{
    if (isplaying == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *isplaying = false;
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    *isplaying = true;
    return FMOD_OK;
}
// Answers false for any channel without looking at the handle's state.
FMOD_RESULT Channel::isVirtual(bool* isvirtual) { return Put(isvirtual, false); }
FMOD_RESULT Channel::getCurrentSound(Sound** sound)
{
    ChannelI* self = Impl(this);
    if (!self->alive)
        return FMOD_ERR_INVALID_HANDLE;
    return Put(sound, static_cast<Sound*>(self->sound));
}

FMOD_RESULT Channel::setMode(FMOD_MODE mode)
{
    return WithChannel(this, [&](ChannelI& c) {
        // The loop bits are replaced as a set. A channel in normal loop and 3D mode given only
        // FMOD_LOOP_OFF ends up with loop off and 3D. A mode with no loop bits leaves the looping
        // as it was.
        const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
        if (mode & loopBits)
        {
            c.mode = (c.mode & ~loopBits) | (mode & loopBits);
            // A stream loops by the blocks it queues, never by its source.
            const bool loop = !c.sound->Streamed() && (c.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI));
            // OpenAL has no back-and-forth looping, so FMOD_LOOP_BIDI repeats forwards just like
            // FMOD_LOOP_NORMAL.
            alSourcei(c.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
        }
        // The 2D and 3D bits are swapped in the same way, and bits outside these two sets are
        // ignored. The gain is refreshed afterwards in either case.
        if (mode & (FMOD_2D | FMOD_3D))
            c.mode = (c.mode & ~(FMOD_2D | FMOD_3D)) | (mode & (FMOD_2D | FMOD_3D));
        c.system->ApplyGain(c);
        return FMOD_OK;
    });
}
FMOD_RESULT Channel::getMode(FMOD_MODE* mode) { return ReadChannel(this, mode, &ChannelI::mode); }
FMOD_RESULT Channel::setLoopCount(int loopcount)
{
    // Stores the count only; AL_LOOPING on the source is changed by setMode, not here.
    return WithChannel(this, [&](ChannelI& c) { return Put(&c.loopCount, loopcount); });
}
FMOD_RESULT Channel::getLoopCount(int* loopcount) { return ReadChannel(this, loopcount, &ChannelI::loopCount); }
// Units cannot be attached to a single channel, only to a group through ChannelGroup::addDSP. A
// live channel answers unsupported and a dead one an invalid handle.
FMOD_RESULT Channel::addDSP(DSP*, DSPConnection** connection)
{
    Put(connection, static_cast<DSPConnection*>(nullptr));
    return Impl(this)->alive ? FMOD_ERR_UNSUPPORTED : FMOD_ERR_INVALID_HANDLE;
}
FMOD_RESULT Channel::getIndex(int* index) { return ReadChannel(this, index, &ChannelI::index); }
FMOD_RESULT Channel::setUserData(void* userdata)
{
    // Allowed on an ending channel: its end callback clears it.
    return Put(&Impl(this)->userData, userdata);
}
// Does not check alive either, so an end callback can still read the data of the channel that is
// ending.
FMOD_RESULT Channel::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }
} // namespace FMOD
