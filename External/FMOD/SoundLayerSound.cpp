// The sound layer's Sound class.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>
#include <atomic>
#include <cstdio>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
// Tears a sound down in a fixed order: finish the open, close captures that record into it, end
// channels that play it, delete OpenAL buffers, then free memory. A subsound answers FMOD_OK and
// stays alive, because its bank owns it and deletes it here.
FMOD_RESULT Sound::release()
{
    SoundI* self = Impl(this);
    SystemI* system = self->system;
    if (self->parent != nullptr)
        return FMOD_OK; // subsounds go with their bank
    // WaitOpen takes the sound out of the open queue or blocks until the worker is done with it.
    // The worker fills the sound without holding openMutex, so deleting it earlier would leave the
    // worker writing to freed memory.
    if (self->openState.load() == FMOD_OPENSTATE_LOADING)
        system->WaitOpen(self);
    // The index moves on only past entries that are kept. Erasing entry 1 of 3 shifts entry 2 into
    // its place, and that one must be looked at too.
    for (size_t i = 0; i < system->recordings.size();)
    {
        if (system->recordings[i].sound != self)
        {
            ++i;
            continue;
        }
        if (system->recordings[i].capture != nullptr)
            alcCaptureCloseDevice(system->recordings[i].capture);
        system->recordings.erase(system->recordings.begin() + ptrdiff_t(i));
    }
    {
        std::lock_guard<std::recursive_mutex> lock(system->mixMutex);
        // For a bank this covers the subsounds as well, since channels play those and each can
        // have its own buffer.
        std::vector<SoundI*> all = self->subsounds;
        all.push_back(self);
        // Channels are collected first, so system->live is not being iterated while EndChannel
        // runs.
        std::vector<ChannelI*> stopping;
        for (ChannelI* channel : system->live)
            if (std::find(all.begin(), all.end(), channel->sound) != all.end())
                stopping.push_back(channel);
        // This comes before the buffers are deleted, because OpenAL refuses to delete a buffer
        // that is still attached to a source.
        for (ChannelI* channel : stopping)
            system->EndChannel(*channel);
        if (system->mixContext != nullptr)
        {
            for (SoundI* sound : all)
                system->DropExtraBuffers(*sound);
            ContextScope scope(system->mixContext);
            for (SoundI* sound : all)
                if (sound->buffer != 0)
                    alDeleteBuffers(1, &sound->buffer);
        }
    }
    for (SoundI* sub : self->subsounds)
        delete sub;
    // The system's list drops the pointer before the object is freed, so it never holds a dangling
    // entry.
    system->sounds.erase(std::remove(system->sounds.begin(), system->sounds.end(), self), system->sounds.end());
    delete self;
    return FMOD_OK;
}

FMOD_RESULT Sound::getSystemObject(System** system) { return Put(system, static_cast<System*>(Impl(this)->system)); }

// Hands out a pointer straight into the decoded samples, not a copy. Writes reach OpenAL only when
// unlock uploads them.
FMOD_RESULT Sound::lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2)
{
    SoundI* self = Impl(this);
    if (ptr1 == nullptr || len1 == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // The acquire load pairs with the release store in OpenWorker: once READY is seen, everything
    // the worker wrote to the sound is visible too.
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    // Refuses sounds whose reported format differs from the stored samples, such as Vorbis opened
    // as a compressed sample, and file streams, which have a decoder instead of stored samples.
    if (self->reportedFormat != self->pcm.format || BytesPerSample(self->pcm.format) == 0 || self->decoder != nullptr)
        return FMOD_ERR_UNSUPPORTED;
    // An offset equal to the size is refused too, so an empty sound cannot be locked. The length
    // is clamped instead: with 1000 bytes, offset 900 and length 200 give 100.
    if (offset >= self->pcm.bytes.size())
        return FMOD_ERR_INVALID_PARAM;
    *ptr1 = self->pcm.bytes.data() + offset;
    *len1 = unsigned(std::min<size_t>(length, self->pcm.bytes.size() - offset));
    // The range is one contiguous piece, so the second part is null with length 0.
    Put(ptr2, static_cast<void*>(nullptr));
    Put(len2, 0u);
    self->locked = true;
    return FMOD_OK;
}

// Ignores its arguments and uploads the whole sound again, whatever range was locked. The flag is
// cleared before the upload, so after a failed upload the caller has to lock again.
FMOD_RESULT Sound::unlock(void*, void*, unsigned int, unsigned int)
{
    SoundI* self = Impl(this);
    if (!self->locked)
        return FMOD_ERR_INVALID_PARAM;
    self->locked = false;
    return self->system->Upload(*self);
}

FMOD_RESULT Sound::setDefaults(float frequency, float volume, float pan, int priority)
{
    SoundI* self = Impl(this);
    self->defaultFrequency = frequency;
    self->defaultVolume = volume;
    self->defaultPan = pan;
    self->defaultPriority = priority;
    return FMOD_OK;
}
FMOD_RESULT Sound::getDefaults(float* frequency, float* volume, float* pan, int* priority)
{
    SoundI* self = Impl(this);
    Put(frequency, self->defaultFrequency);
    Put(volume, self->defaultVolume);
    Put(pan, self->defaultPan);
    return Put(priority, self->defaultPriority);
}
FMOD_RESULT Sound::set3DMinMaxDistance(float min, float max)
{
    // Equal distances are accepted, and so is a minimum of 0. On refusal both old values stay.
    if (min < 0.0f || max < min)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->minDistance = min;
    Impl(this)->maxDistance = max;
    return FMOD_OK;
}
FMOD_RESULT Sound::get3DMinMaxDistance(float* min, float* max)
{
    Put(min, Impl(this)->minDistance);
    return Put(max, Impl(this)->maxDistance);
}
FMOD_RESULT Sound::getName(char* name, int namelen)
{
    // snprintf cuts the name to fit and always terminates it: "music" with a namelen of 4 becomes
    // "mus".
    if (name != nullptr && namelen > 0)
        snprintf(name, size_t(namelen), "%s", Impl(this)->name.c_str());
    return FMOD_OK;
}

FMOD_RESULT Sound::getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype)
{
    SoundI* self = Impl(this);
    if (length == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    const DecodedSound& pcm = self->pcm;
    // An endless stream has no real length, so these three units answer the largest unsigned
    // value.
    if (self->Endless() && (lengthtype == FMOD_TIMEUNIT_PCM || lengthtype == FMOD_TIMEUNIT_MS || lengthtype == FMOD_TIMEUNIT_PCMBYTES))
        return Put(length, 0xFFFFFFFFu);
    switch (lengthtype)
    {
    case FMOD_TIMEUNIT_PCM: *length = pcm.frames; return FMOD_OK;
    // The product needs 64 bits: 4,410,000 frames at 44100 Hz give 4,410,000,000 before the
    // division, past the 32-bit range, and then 100,000 ms. A rate of 0 answers 0 instead of
    // dividing by it.
    case FMOD_TIMEUNIT_MS: *length = pcm.rate > 0 ? unsigned(uint64_t(pcm.frames) * 1000 / unsigned(pcm.rate)) : 0; return FMOD_OK;
    // A file stream keeps no sample bytes, so its size is worked out from the frames: 1000 stereo
    // frames of 16 bits are 4000 bytes.
    case FMOD_TIMEUNIT_PCMBYTES:
        *length = self->decoder != nullptr ? unsigned(uint64_t(pcm.frames) * unsigned(pcm.channels * BytesPerSample(pcm.format)))
                                           : unsigned(pcm.bytes.size());
        return FMOD_OK;
    default: return FMOD_ERR_INVALID_PARAM;
    }
}

FMOD_RESULT Sound::getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits)
{
    SoundI* self = Impl(this);
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    Put(type, self->pcm.type);
    // This can name the codec, Vorbis or MPEG, while pcm.format describes the decoded samples.
    Put(format, self->reportedFormat);
    Put(channels, self->pcm.channels);
    return Put(bits, self->pcm.bits);
}

FMOD_RESULT Sound::getNumSubSounds(int* numsubsounds)
{
    SoundI* self = Impl(this);
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    return Put(numsubsounds, int(self->subsounds.size()));
}

// The result is set to null before the later checks, so a failed call leaves no stale pointer. The
// subsound still belongs to its bank and dies when the bank is released.
FMOD_RESULT Sound::getSubSound(int index, Sound** subsound)
{
    SoundI* self = Impl(this);
    if (subsound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *subsound = nullptr;
    if (self->openState.load(std::memory_order_acquire) != FMOD_OPENSTATE_READY)
        return FMOD_ERR_NOTREADY;
    if (index < 0 || size_t(index) >= self->subsounds.size())
        return FMOD_ERR_INVALID_PARAM;
    *subsound = self->subsounds[size_t(index)];
    return FMOD_OK;
}

FMOD_RESULT Sound::getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy)
{
    // Read once, so all the answers describe the same moment even if the worker finishes
    // meanwhile. Buffering is reported as 0 or 100 with nothing between, and a failed open gives 0
    // and not busy.
    const FMOD_OPENSTATE state = FMOD_OPENSTATE(Impl(this)->openState.load(std::memory_order_acquire));
    Put(percentbuffered, state == FMOD_OPENSTATE_READY ? 100u : 0u);
    Put(starving, false);
    Put(diskbusy, state == FMOD_OPENSTATE_LOADING);
    return Put(openstate, state);
}

// Replaces a group of bits only when the new mode names one from that group, and ignores all other
// bits. A looping 3D sound given just FMOD_2D becomes 2D and keeps looping.
FMOD_RESULT Sound::setMode(FMOD_MODE mode)
{
    SoundI* self = Impl(this);
    const FMOD_MODE loopBits = FMOD_LOOP_OFF | FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI;
    const FMOD_MODE dimensionBits = FMOD_2D | FMOD_3D;
    FMOD_MODE changed = self->mode;
    if (mode & loopBits)
        changed = (changed & ~loopBits) | (mode & loopBits);
    if (mode & dimensionBits)
        changed = (changed & ~dimensionBits) | (mode & dimensionBits);
    self->mode = changed;
    return FMOD_OK;
}
FMOD_RESULT Sound::getMode(FMOD_MODE* mode) { return Put(mode, Impl(this)->mode); }
FMOD_RESULT Sound::setLoopCount(int loopcount) { return Put(&Impl(this)->loopCount, loopcount); }
FMOD_RESULT Sound::getLoopCount(int* loopcount) { return Put(loopcount, Impl(this)->loopCount); }

// Takes PCM frames only and lets start equal end. The points are not compared with the sound's
// length.
FMOD_RESULT Sound::setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype)
{
    if (loopstarttype != FMOD_TIMEUNIT_PCM || loopendtype != FMOD_TIMEUNIT_PCM || loopend < loopstart)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->loopStart = loopstart;
    Impl(this)->loopEnd = loopend;
    return FMOD_OK;
}
// The unit arguments are ignored: the answer is in PCM frames, the one unit setLoopPoints stores.
FMOD_RESULT Sound::getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT, unsigned int* loopend, FMOD_TIMEUNIT)
{
    Put(loopstart, Impl(this)->loopStart);
    return Put(loopend, Impl(this)->loopEnd);
}
FMOD_RESULT Sound::setUserData(void* userdata) { return Put(&Impl(this)->userData, userdata); }
FMOD_RESULT Sound::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }
} // namespace FMOD
