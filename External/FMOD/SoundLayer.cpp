// The sound layer over OpenAL Soft; see SoundLayer.h for what is real and
// what is only recorded. Every channel is an OpenAL source on one ALC
// loopback device, so one mix path serves the default output device (a
// mixer thread renders blocks and queues them on a streaming source of the
// real device) and the loopback output (rendered at update or by tests).
// The DSP clock counts mixed frames; delays split the mix at their frame.
// This file holds the System class's entry points; SoundLayerInternal.h
// names the other parts.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
// Hands out a system that is not running yet; System::init starts it. The caller owns it until
// System::release deletes it.
FMOD_RESULT System_Create(System** system)
{
    if (system == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *system = new SystemI();
    return FMOD_OK;
}

// Accepts any level and does nothing with it.
FMOD_RESULT Debug_SetLevel(unsigned int) { return FMOD_OK; }

// ---- System ----

FMOD_RESULT System::release()
{
    SystemI* self = Impl(this);
    self->Close();
    // A copy of the list is walked, so the loop stays valid when releasing a sound takes it out of
    // self->sounds. Here the sounds go after Close, in System::close before it.
    std::vector<SoundI*> sounds = self->sounds;
    for (SoundI* sound : sounds)
        sound->release();
    // The pointer the caller holds is dead from here on.
    delete self;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    // The output can be chosen only before init. The software format, buffer sizes and software
    // channel count follow the same rule.
    if (Impl(this)->initialized)
        return FMOD_ERR_INITIALIZED;
    Impl(this)->output = output;
    return FMOD_OK;
}
FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output) { return Put(output, Impl(this)->output); }

// Counts the names OpenAL lists, or answers 0 for the no-sound output.
FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    if (numdrivers == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *numdrivers = 0;
    if (Impl(this)->output == FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_OK;
    // OpenAL returns the names back to back, each ended by a zero byte, with an empty name closing
    // the list. Stepping by the length plus one lands on the next name, so "A", "B" and the empty
    // name count as 2.
    const char* names = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (; names != nullptr && *names != '\0'; names += std::strlen(names) + 1)
        ++*numdrivers;
    return FMOD_OK;
}

// Walks the same list as getNumDrivers, so ids run from 0 to its count less one. An id outside it,
// negative ones included, matches nothing and ends in FMOD_ERR_INVALID_PARAM.
FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    int index = 0;
    const char* names = Impl(this)->output == FMOD_OUTPUTTYPE_NOSOUND ? nullptr : alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    for (; names != nullptr && *names != '\0'; names += std::strlen(names) + 1, ++index)
    {
        if (index == id)
        {
            // A name too long for the buffer is cut and still terminated.
            if (name != nullptr && namelen > 0)
                snprintf(name, size_t(namelen), "%s", names);
            // OpenAL gives devices no GUID, so callers get zeros and can tell devices apart only
            // by name or id.
            if (guid != nullptr)
                *guid = FMOD_GUID{};
            return FMOD_OK;
        }
    }
    return FMOD_ERR_INVALID_PARAM;
}

// The answer is the same for any id: no special capabilities, 48000 Hz, stereo.
FMOD_RESULT System::getDriverCaps(int, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode)
{
    Put(caps, FMOD_CAPS(FMOD_CAPS_NONE));
    Put(controlpaneloutputrate, 48000);
    return Put(controlpanelspeakermode, FMOD_SPEAKERMODE_STEREO);
}

// Only a negative index is refused here; the number is not compared with the device list.
FMOD_RESULT System::setDriver(int driver)
{
    if (driver < 0)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->driver = driver;
    return FMOD_OK;
}
FMOD_RESULT System::getDriver(int* driver) { return Put(driver, Impl(this)->driver); }

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    if (Impl(this)->initialized)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}
FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels) { return Put(numsoftwarechannels, Impl(this)->softwareChannels); }

// The channel counts are ignored, as the mix has a fixed layout. The rate matters beyond the
// mixer: createDSPByType and createReverb build their units for the rate set at that moment.
FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int, int, FMOD_DSP_RESAMPLER resamplemethod)
{
    SystemI* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000)
        return FMOD_ERR_INVALID_PARAM;
    self->sampleRate = samplerate;
    self->format = format;
    self->resampler = resamplemethod;
    return FMOD_OK;
}

// Rate, format and resampler are what was set; the output channels, 8 input channels and 32 bits
// are fixed answers.
FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
                                      FMOD_DSP_RESAMPLER* resamplemethod, int* bits)
{
    SystemI* self = Impl(this);
    Put(samplerate, self->sampleRate);
    Put(format, self->format);
    Put(numoutputchannels, kOutputChannels);
    Put(maxinputchannels, 8);
    Put(resamplemethod, self->resampler);
    return Put(bits, 32);
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    SystemI* self = Impl(this);
    if (self->initialized)
        return FMOD_ERR_INITIALIZED;
    // Two buffers are the least that let one play while the next is filled.
    if (bufferlength == 0 || numbuffers < 2)
        return FMOD_ERR_INVALID_PARAM;
    self->dspBufferLength = bufferlength;
    self->dspBufferCount = numbuffers;
    return FMOD_OK;
}
FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    Put(bufferlength, Impl(this)->dspBufferLength);
    return Put(numbuffers, Impl(this)->dspBufferCount);
}

// The asynchronous callbacks and the block alignment are ignored; reading goes through the four
// plain callbacks.
FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                                  FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK, FMOD_FILE_ASYNCCANCELCALLBACK, int)
{
    SystemI* self = Impl(this);
    self->fileOpen = useropen;
    self->fileClose = userclose;
    self->fileRead = userread;
    self->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(FMOD_SPEAKERMODE speakermode)
{
    // The check relies on the enum's order, with RAW first and SRS5_1_MATRIX last. The mode is
    // stored for getSpeakerMode; getSoftwareFormat reports the same output channels whatever it
    // is.
    if (speakermode < FMOD_SPEAKERMODE_RAW || speakermode > FMOD_SPEAKERMODE_SRS5_1_MATRIX)
        return FMOD_ERR_INVALID_PARAM;
    Impl(this)->speakerMode = speakermode;
    return FMOD_OK;
}
FMOD_RESULT System::getSpeakerMode(FMOD_SPEAKERMODE* speakermode) { return Put(speakermode, Impl(this)->speakerMode); }
// Put serves as the setter here: its target is the system's own field.
FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback) { return Put(&Impl(this)->systemCallback, callback); }
FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback) { return Put(&Impl(this)->rolloffCallback, callback); }
FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT)
{
    // The number is kept without its unit.
    return Put(&Impl(this)->streamBufferSize, filebuffersize);
}

// Only the channel limit is passed on; the flags and driver data are ignored.
FMOD_RESULT System::init(int maxchannels, FMOD_INITFLAGS, void*) { return Impl(this)->Init(maxchannels); }

// Ends the session but keeps the object, which the caller must still release. All sounds are
// released with it, so their pointers must not be used afterwards.
FMOD_RESULT System::close()
{
    SystemI* self = Impl(this);
    std::vector<SoundI*> sounds = self->sounds;
    for (SoundI* sound : sounds)
        sound->release();
    self->Close();
    return FMOD_OK;
}

// The regular tick: it renders loopback audio that has fallen due, polls recordings and ends the
// channels that have played out. A finished channel therefore stays in the live list until the
// next call.
FMOD_RESULT System::update()
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (self->loopback && self->timeSource != nullptr)
    {
        const double now = self->timeSource(self->timeUser);
        // Time becomes frames with the fraction kept: 0.0101 s at 44100 Hz make 445.41, of which
        // 445 are rendered and 0.41 waits for the next update. A clock that steps back adds
        // nothing.
        self->pendingFrames += std::max(0.0, now - self->lastTime) * self->sampleRate;
        self->lastTime = now;
        std::vector<float> block(size_t(self->dspBufferLength) * kOutputChannels);
        while (self->pendingFrames >= 1.0)
        {
            // Blocks are at most one DSP buffer long, the size of the array above: 2400 frames
            // with a buffer of 1024 render as 1024, 1024 and 352.
            const unsigned int frames = unsigned(std::min<double>(self->pendingFrames, self->dspBufferLength));
            self->renderLoopback(block.data(), frames);
            self->pendingFrames -= frames;
        }
    }
    self->PollRecordings();
    std::vector<ChannelI*> ended;
    {
        // The mixer thread uses the same channels, so they are examined under the mix lock.
        std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
        ContextScope scope(self->mixContext);
        for (ChannelI* channel : self->live)
        {
            ALint state = 0;
            if (channel->source != 0)
            {
                // A channel's source may belong to another context than the mix, and OpenAL looks
                // up source names in the current one.
                ContextScope own(self->ContextOf(*channel));
                alGetSourcei(channel->source, AL_SOURCE_STATE, &state);
            }
            // A starved stream is restarted by its next block; only its end delay, or a
            // file stream played out, ends it.
            const bool over = channel->sound->Streamed() ? channel->stopped : state == AL_STOPPED;
            // A channel that has not started is never over, so paused or delayed ones stay. A
            // started channel without a source has nothing left to play and ends too. Ended ones
            // are only collected here, which leaves the list being walked untouched.
            if (channel->started && (over || channel->source == 0))
                ended.push_back(channel);
        }
    }
    // End callbacks run here, on the caller's thread, outside the mix lock.
    for (ChannelI* channel : ended)
        self->EndChannel(*channel);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    SystemI* self = Impl(this);
    // The negated comparison refuses 0 and negative factors and also NaN, for which every
    // comparison is false.
    if (dopplerscale < 0.0f || !(distancefactor > 0.0f) || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    self->dopplerScale = dopplerscale;
    self->distanceFactor = distancefactor;
    self->rolloffScale = rolloffscale;
    // Before init there is no context to set, so the values are only stored.
    if (self->initialized)
    {
        ContextScope scope(self->mixContext);
        alDopplerFactor(dopplerscale);
        // The speed must be in the game's units: a factor of 100, for centimetres, makes it 100
        // times larger. The rolloff scale is not given to OpenAL, since playSound turns its own
        // distance model off for the sources.
        alSpeedOfSound(kSpeedOfSound * distancefactor);
    }
    return FMOD_OK;
}
FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    Put(dopplerscale, Impl(this)->dopplerScale);
    Put(distancefactor, Impl(this)->distanceFactor);
    return Put(rolloffscale, Impl(this)->rolloffScale);
}
// One listener is supported; asking for exactly one succeeds, so callers that set it routinely
// carry on.
FMOD_RESULT System::set3DNumListeners(int numlisteners) { return numlisteners == 1 ? FMOD_OK : FMOD_ERR_UNSUPPORTED; }

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                            const FMOD_VECTOR* up)
{
    SystemI* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    // One lock spans the vectors and the gains, so the mixer never sees half of a move. A null
    // vector leaves its old value in place.
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    if (pos != nullptr)
        self->listenerPos = *pos;
    if (vel != nullptr)
        self->listenerVel = *vel;
    if (forward != nullptr)
        self->listenerForward = *forward;
    if (up != nullptr)
        self->listenerUp = *up;
    if (self->initialized)
    {
        ContextScope scope(self->mixContext);
        // Sources are placed relative to the listener, so when the listener moves, the layer has
        // to work out each live channel again.
        for (ChannelI* channel : self->live)
            self->ApplyGain(*channel);
    }
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    SystemI* self = Impl(this);
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    Put(pos, self->listenerPos);
    Put(vel, self->listenerVel);
    Put(forward, self->listenerForward);
    return Put(up, self->listenerUp);
}

// Makes a sound in one of four ways: PCM filled by a callback, queued for the worker thread,
// streamed from its source, or read and decoded whole now. The result pointer is null until one
// succeeds. The system's list and the caller then share the same plain pointer.
FMOD_RESULT System::createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    SystemI* self = Impl(this);
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *sound = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    // Held by a unique_ptr until success, so each early return frees it.
    auto made = std::make_unique<SoundI>();
    made->system = self;
    made->mode = mode;
    if (exinfo != nullptr)
        made->userData = exinfo->userdata;
    // With file callbacks of its own the name is the caller's handle, handed to them unread.
    const bool userFile = exinfo != nullptr && exinfo->useropen != nullptr;
    // The name is read as text only when it is a path; in memory mode it points to sound bytes,
    // which need not end in a zero.
    if (name_or_data != nullptr && !(mode & FMOD_OPENMEMORY) && !userFile)
        made->name = name_or_data;
    if (mode & FMOD_OPENUSER)
    {
        // A sound of the given PCM format, filled by the read callback when there is one.
        if (exinfo == nullptr || exinfo->numchannels < 1 || exinfo->numchannels > 8 || exinfo->defaultfrequency <= 0 ||
            BytesPerSample(exinfo->format) == 0)
            return FMOD_ERR_INVALID_PARAM;
        DecodedSound& pcm = made->pcm;
        // The full 32-bit length counts as endless only together with the stream flag; without it
        // the length is taken as a real byte count.
        if ((mode & FMOD_CREATESTREAM) && exinfo->length == 0xFFFFFFFFu)
        {
            // Endless: nothing is read now; the callback is pulled as a channel plays.
            if (exinfo->pcmreadcallback == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            pcm.type = FMOD_SOUND_TYPE_USER;
            pcm.format = exinfo->format;
            pcm.channels = exinfo->numchannels;
            pcm.bits = BytesPerSample(exinfo->format) * 8;
            pcm.rate = exinfo->defaultfrequency;
            made->streamRead = exinfo->pcmreadcallback;
            // Without a size from the caller the chunk is 4096; a given one is capped at 65536.
            made->streamChunk = exinfo->decodebuffersize != 0 ? std::min(exinfo->decodebuffersize, 65536u) : 4096u;
            made->reportedFormat = pcm.format;
            made->defaultFrequency = float(pcm.rate);
            self->sounds.push_back(made.get());
            *sound = made.release();
            return FMOD_OK;
        }
        pcm.type = FMOD_SOUND_TYPE_USER;
        pcm.format = exinfo->format;
        pcm.channels = exinfo->numchannels;
        pcm.bits = BytesPerSample(exinfo->format) * 8;
        pcm.rate = exinfo->defaultfrequency;
        const size_t frameBytes = size_t(pcm.channels) * size_t(BytesPerSample(pcm.format));
        // The length is in bytes and a partial frame at the end is dropped: 1001 bytes of 16-bit
        // stereo make 250 frames of 4 bytes.
        pcm.frames = uint32_t(exinfo->length / frameBytes);
        // Starts as silence, so whatever the callback leaves unfilled is quiet. 8-bit samples are
        // unsigned, with their middle at 0x80; the other formats rest at 0.
        pcm.bytes.assign(size_t(pcm.frames) * frameBytes, pcm.format == FMOD_SOUND_FORMAT_PCM8 ? 0x80 : 0);
        // The caller gives the buffer size in frames, the loop counts in bytes.
        const unsigned int chunk = exinfo->decodebuffersize != 0 ? exinfo->decodebuffersize * unsigned(frameBytes) : 16384u;
        for (size_t at = 0; exinfo->pcmreadcallback != nullptr && at < pcm.bytes.size(); at += chunk)
        {
            const unsigned int length = unsigned(std::min<size_t>(chunk, pcm.bytes.size() - at));
            // The handle is made from the Sound base pointer, not the SoundI pointer, so casting
            // it back to Sound gives the right address. An error ends the filling but not the
            // sound: the rest stays silent.
            if (exinfo->pcmreadcallback(reinterpret_cast<FMOD_SOUND*>(static_cast<Sound*>(made.get())), pcm.bytes.data() + at, length) !=
                FMOD_OK)
                break;
        }
        made->reportedFormat = pcm.format;
        made->defaultFrequency = float(pcm.rate);
        // A length shorter than one frame is refused, as there would be nothing to upload.
        if (pcm.frames == 0)
            return FMOD_ERR_INVALID_PARAM;
        const FMOD_RESULT result = self->Upload(*made);
        if (result != FMOD_OK)
            return result;
    }
    else
    {
        if (mode & FMOD_NONBLOCKING)
        {
            // Files are read on the worker, like the decoding; memory is copied now.
            if (mode & FMOD_OPENMEMORY)
            {
                // The caller may free its memory as soon as this call returns, while the worker
                // decodes later, so the bytes must be copied.
                const FMOD_RESULT copied = self->LoadBytes(name_or_data, mode, exinfo, made->encoded);
                if (copied != FMOD_OK)
                    return copied;
            }
            else if (name_or_data == nullptr)
                return FMOD_ERR_INVALID_PARAM;
            else if (exinfo != nullptr)
            {
                // The struct is copied for the same reason. The copy is shallow: what its pointers
                // refer to must stay valid until the sound has opened.
                made->openInfo = *exinfo;
                made->hasOpenInfo = true;
            }
            // Set before the sound is queued, since the worker may take it at once and its result
            // must not be overwritten. Until it is done, playSound answers FMOD_ERR_NOTREADY.
            made->openState = FMOD_OPENSTATE_LOADING;
            SoundI* queued = made.release();
            self->sounds.push_back(queued);
            {
                std::lock_guard<std::mutex> lock(self->openMutex);
                self->openQueue.push_back(queued);
            }
            // Woken after the lock is let go, so the worker does not wake only to wait for it.
            // Errors in opening show up later in the sound's state, not in this call's result.
            self->openWake.notify_one();
            *sound = queued;
            return FMOD_OK;
        }
        FMOD_RESULT result = FMOD_OK;
        if (IsFileStream(mode))
        {
            if (mode & FMOD_OPENMEMORY)
                result = self->LoadBytes(name_or_data, mode, exinfo, made->encoded);
            // With file callbacks of the caller's own the name is its handle.
            if (result == FMOD_OK)
                result = self->OpenStream(*made, userFile || (mode & FMOD_OPENMEMORY) ? name_or_data : made->name.c_str(), exinfo);
            if (result != FMOD_OK)
            {
                // Subsounds are plain pointers and some may exist by the time opening fails, so
                // they are deleted by hand before the unique_ptr frees their parent.
                for (SoundI* sub : made->subsounds)
                    delete sub;
                return result;
            }
            self->sounds.push_back(made.get());
            *sound = made.release();
            return FMOD_OK;
        }
        result = self->LoadBytes(name_or_data, mode, exinfo, made->encoded);
        // An empty file or memory block counts as an early end, before any decoder sees it.
        if (result == FMOD_OK && made->encoded.empty())
            result = FMOD_ERR_FILE_EOF;
        if (result != FMOD_OK)
            return result;
        // Raw data has no header, so its layout must come from the caller's info; without that
        // info it goes through Finish like any other file.
        if ((mode & FMOD_OPENRAW) && exinfo != nullptr)
            result = self->FinishRaw(*made, *exinfo);
        else
            result = self->Finish(*made);
        if (result != FMOD_OK)
        {
            for (SoundI* sub : made->subsounds)
                delete sub;
            return result;
        }
    }
    // Listed only once it is complete, so self->sounds holds no sound whose creation failed on
    // this path.
    self->sounds.push_back(made.get());
    *sound = made.release();
    return FMOD_OK;
}

FMOD_RESULT System::createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound)
{
    // The stream flag is the only difference from createSound, which tests it also for
    // callback-filled sounds.
    return createSound(name_or_data, mode | FMOD_CREATESTREAM, exinfo, sound);
}

// Builds a unit that is attached to nothing yet; adding it to a group or to the system puts it in
// the mix.
FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (description == nullptr || dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    auto* made = new DSPI();
    made->system = Impl(this);
    // The description is copied, but its parameter table is not: that must outlive the unit.
    made->description = *description;
    made->userData = description->userdata;
    // Stored as a DSP pointer, which FilterOf and EffectOf cast back through the same steps.
    // Storing the DSPI pointer directly could give them a wrong address.
    made->state.instance = reinterpret_cast<FMOD_DSP*>(static_cast<DSP*>(made));
    made->state.plugindata = made->userData;
    made->state.speakermask = 0x3;
    made->connection.input = made;
    // The create callback runs last, with the state filled in. If it fails, the unit is deleted
    // and the caller's pointer stays null.
    const FMOD_RESULT created = description->create != nullptr ? description->create(&made->state) : FMOD_OK;
    if (created != FMOD_OK)
    {
        delete made;
        return created;
    }
    // The callback may have put its own data in the state, so the user data is taken from there
    // again.
    made->userData = made->state.plugindata;
    *dsp = made;
    return FMOD_OK;
}

namespace
{
// Valid only for units createDSPByType made as low- or high-pass filters, as no other unit here is
// given a builtIn.
BuiltInFilter& FilterOf(FMOD_DSP_STATE* state) { return *static_cast<DSPI*>(reinterpret_cast<DSP*>(state->instance))->builtIn; }

// Applies a second-order filter to each channel: every output sample is a weighted sum of the
// current input, the two before it and the last two outputs.
FMOD_RESULT FilterRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    BuiltInFilter& f = FilterOf(state);
    for (int c = 0; c < inchannels && c < kOutputChannels; ++c)
    {
        // Slots 0 and 1 hold the last two inputs, 2 and 3 the last two outputs. They outlive the
        // call, so the filter runs across block borders without a break.
        float* h = f.history[c];
        for (unsigned int i = 0; i < length; ++i)
        {
            const float x = in[size_t(i) * size_t(inchannels) + size_t(c)];
            const float y = f.b0 * x + f.b1 * h[0] + f.b2 * h[1] - f.a1 * h[2] - f.a2 * h[3];
            // The older slot is filled first; the other way round, both would hold the newest
            // sample.
            h[1] = h[0];
            h[0] = x;
            h[3] = h[2];
            h[2] = y;
            out[size_t(i) * size_t(inchannels) + size_t(c)] = y;
        }
    }
    return FMOD_OK;
}

soundeffects::Effect& EffectOf(FMOD_DSP_STATE* state) { return *static_cast<DSPI*>(reinterpret_cast<DSP*>(state->instance))->effect; }

// Bridges the callback interface to the Effect object. The three effect callbacks find it through
// the state, so one set of functions serves all effect types.
FMOD_RESULT EffectRead(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inchannels, int)
{
    EffectOf(state).Process(in, out, length, inchannels);
    return FMOD_OK;
}

FMOD_RESULT EffectSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    EffectOf(state).SetParameter(index, value);
    return FMOD_OK;
}

FMOD_RESULT EffectGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    const float v = EffectOf(state).GetParameter(index);
    if (value != nullptr)
        *value = v;
    // Sixteen bytes, the closing zero included, are the most that is written, so the caller's text
    // buffer must have that room.
    if (valuestr != nullptr)
        snprintf(valuestr, 16, "%.2f", double(v));
    return FMOD_OK;
}

FMOD_RESULT FilterSetParameter(FMOD_DSP_STATE* state, int index, float value)
{
    BuiltInFilter& f = FilterOf(state);
    // Index 0 is the cutoff and any other index the resonance. The low-pass stops at 10 Hz, the
    // high-pass at 1: a value of 5 becomes 10 in the first and stays 5 in the second.
    if (index == 0)
        f.cutoff = std::clamp(value, f.type == FMOD_DSP_TYPE_LOWPASS ? 10.0f : 1.0f, 22000.0f);
    else
        f.resonance = std::clamp(value, 1.0f, 10.0f);
    // The coefficients depend on both values, so either change needs a new design before the next
    // block.
    f.Design();
    return FMOD_OK;
}

FMOD_RESULT FilterGetParameter(FMOD_DSP_STATE* state, int index, float* value, char* valuestr)
{
    BuiltInFilter& f = FilterOf(state);
    const float v = index == 0 ? f.cutoff : f.resonance;
    if (value != nullptr)
        *value = v;
    if (valuestr != nullptr)
        snprintf(valuestr, 16, "%.2f", double(v));
    return FMOD_OK;
}

// Both filter kinds share the table. It is not const because the description's field takes a
// pointer to mutable data.
FMOD_DSP_PARAMETERDESC s_FilterParameters[2] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz", "The frequency where the filter works from."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "The filter's sharpness at its cut-off."},
};
} // namespace

// Wraps a built-in processor in an ordinary DSP unit, so the mix treats it like a caller's own.
// Types other than the two filters go to MakeEffect. The unit keeps the sample rate it was made
// with.
FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (dsp == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *dsp = nullptr;
    if (type != FMOD_DSP_TYPE_LOWPASS && type != FMOD_DSP_TYPE_HIGHPASS)
    {
        // Made before the unit, so an unsupported type fails with nothing to undo. If createDSP
        // fails later, the unique_ptr frees the effect.
        std::unique_ptr<soundeffects::Effect> effect = soundeffects::MakeEffect(type, Impl(this)->sampleRate);
        if (effect == nullptr)
            return FMOD_ERR_UNSUPPORTED;
        FMOD_DSP_DESCRIPTION description{};
        snprintf(description.name, sizeof(description.name), "%s", effect->GetName());
        description.channels = kOutputChannels;
        description.read = EffectRead;
        description.numparameters = effect->GetParameterCount();
        // The cast only fits the field's type; the table is constant and must not be written
        // through it. It is static, so it outlives the unit.
        description.paramdesc = const_cast<FMOD_DSP_PARAMETERDESC*>(effect->GetParameterDescriptions());
        description.setparameter = EffectSetParameter;
        description.getparameter = EffectGetParameter;
        DSP* made = nullptr;
        const FMOD_RESULT result = createDSP(&description, &made);
        if (result != FMOD_OK)
            return result;
        Impl(made)->type = type;
        // The unit can take the effect this late because it is in no group yet, and so nothing can
        // have called EffectRead.
        Impl(made)->effect = std::move(effect);
        *dsp = made;
        return FMOD_OK;
    }
    FMOD_DSP_DESCRIPTION description{};
    snprintf(description.name, sizeof(description.name), "%s", type == FMOD_DSP_TYPE_LOWPASS ? "Lowpass" : "Highpass");
    description.channels = kOutputChannels;
    description.read = FilterRead;
    description.numparameters = 2;
    description.paramdesc = s_FilterParameters;
    description.setparameter = FilterSetParameter;
    description.getparameter = FilterGetParameter;
    DSP* made = nullptr;
    const FMOD_RESULT result = createDSP(&description, &made);
    if (result != FMOD_OK)
        return result;
    DSPI* unit = Impl(made);
    unit->type = type;
    unit->builtIn = std::make_unique<BuiltInFilter>();
    unit->builtIn->type = type;
    unit->builtIn->rate = float(Impl(this)->sampleRate);
    // Type and rate must be set first, as the coefficients are worked out from them.
    unit->builtIn->Design();
    *dsp = made;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    SystemI* self = Impl(this);
    if (channelgroup == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // New groups hang under the master group, so the system has to be running.
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    auto* group = new ChannelGroupI();
    group->system = self;
    group->name = name != nullptr ? name : "";
    group->parent = self->master;
    // The group is entered twice: in the master's children, which form the tree, and in the
    // system's flat list of groups.
    self->master->children.push_back(group);
    self->groups.push_back(group);
    *channelgroup = group;
    return FMOD_OK;
}

FMOD_RESULT System::createReverb(Reverb** reverb)
{
    SystemI* self = Impl(this);
    if (reverb == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    *reverb = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    auto* made = new ReverbI();
    made->system = self;
    made->reverb = std::make_unique<soundeffects::Reverberator>(self->sampleRate);
    made->properties.Room = -10000; // silent until given properties
    made->Configure();
    // The reverb is set up before the lock is taken, as no other thread knows it yet; only
    // entering it in the list must be kept apart from the mixer.
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    self->reverbs.push_back(made);
    *reverb = made;
    return FMOD_OK;
}

// Starts a sound on a new channel of its own. The wanted channel index is ignored, and at the
// limit the call is refused instead of cutting off another sound.
FMOD_RESULT System::playSound(FMOD_CHANNELINDEX, Sound* sound, bool paused, Channel** channel)
{
    SystemI* self = Impl(this);
    if (channel != nullptr)
        *channel = nullptr;
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    SoundI* s = Impl(sound);
    // Loaded with acquire, so that once the state reads as finished, what the opening thread wrote
    // before storing it with release is visible here.
    if (s->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_LOADING)
        return FMOD_ERR_NOTREADY;
    // The answer is the same whatever made the opening fail.
    if (s->openState.load(std::memory_order_acquire) == FMOD_OPENSTATE_ERROR)
        return FMOD_ERR_FORMAT;
    // Neither a buffer nor a stream means there is nothing to play on the sound itself, as with
    // one that only holds subsounds.
    if (s->buffer == 0 && !s->Streamed())
        return FMOD_ERR_SUBSOUNDS;
    std::lock_guard<std::recursive_mutex> lock(self->mixMutex);
    // A file stream has one reader: playing it again takes it from the channel playing it.
    if (s->decoderOwner != nullptr)
        self->EndChannel(*s->decoderOwner);
    // Counted after the stream's old channel has ended, so replaying a stream at the limit can use
    // the place it gave up. A limit of 0 means none.
    if (self->maxChannels > 0 && int(self->live.size()) >= self->maxChannels)
        return FMOD_ERR_CHANNEL_ALLOC;
    ContextScope scope(self->mixContext);
    // Clears any older error, so that the check below speaks only of alGenSources.
    alGetError();
    ALuint source = 0;
    alGenSources(1, &source);
    if (alGetError() != AL_NO_ERROR || source == 0)
        return FMOD_ERR_CHANNEL_ALLOC;
    auto made = std::make_unique<ChannelI>();
    ChannelI& c = *made;
    c.system = self;
    c.sound = s;
    c.source = source;
    c.index = self->nextChannelIndex++;
    c.group = self->master;
    c.paused = paused;
    c.mode = s->mode;
    // The channel starts from copies of the sound's settings, so changing those later does not
    // touch it.
    c.volume = s->defaultVolume;
    c.frequency = s->defaultFrequency;
    c.pan = s->defaultPan;
    c.priority = s->defaultPriority;
    c.minDistance = s->minDistance;
    c.maxDistance = s->maxDistance;
    c.loopCount = s->loopCount;
    if (s->Streamed())
    {
        const FMOD_RESULT started = self->StartStream(c, 0);
        if (started != FMOD_OK)
        {
            // Whatever the stream had set up is dropped before its source is deleted. The channel
            // is in no list yet, so the unique_ptr frees the rest.
            self->DropStream(c);
            alDeleteSources(1, &source);
            return started;
        }
    }
    else
        alSourcei(source, AL_BUFFER, ALint(s->buffer));
    // With relative positions and a rolloff factor of 0, OpenAL applies no distance loss of its
    // own; the layer works out the gain itself.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcef(source, AL_MAX_GAIN, 16.0f); // the pan compensation lifts a centred channel above 1
    // OpenAL may loop only a whole sound in one buffer. On a streamed source the flag would repeat
    // the queued blocks instead of moving on.
    alSourcei(source, AL_LOOPING, !s->Streamed() && (c.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) ? AL_TRUE : AL_FALSE);
    // Sends the channels of a stereo or wider sound straight to their outputs, not through OpenAL
    // Soft's virtual speaker placement.
    if (s->pcm.channels > 1)
        alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
    // Gain and pitch are set before ApplyRunState can start the source, so the first samples heard
    // are already right.
    self->ApplyGain(c);
    self->ApplyPitch(c);
    self->live.push_back(&c);
    self->ApplyRunState(c);
    // The channels list owns the object and the live list only points to it. Moving the unique_ptr
    // does not move the channel, so the pointers to c stay valid.
    self->channels.push_back(std::move(made));
    if (channel != nullptr)
        *channel = &c;
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (!Impl(this)->initialized)
        return FMOD_ERR_UNINITIALIZED;
    return Put(channelgroup, static_cast<ChannelGroup*>(Impl(this)->master));
}

FMOD_RESULT System::addDSP(DSP* dsp, DSPConnection** connection)
{
    if (!Impl(this)->initialized)
        return FMOD_ERR_UNINITIALIZED;
    // A unit on the master group works on the whole mix, since all other groups lie below it.
    return Impl(this)->master->addDSP(dsp, connection);
}

FMOD_RESULT System::setReverbProperties(const FMOD_REVERB_PROPERTIES* prop)
{
    if (prop == nullptr)
        return FMOD_ERR_INVALID_PARAM;
    // Kept as a copy, so the caller's struct may go; getReverbProperties returns this copy.
    Impl(this)->ambientReverb = *prop;
    return FMOD_OK;
}
FMOD_RESULT System::getReverbProperties(FMOD_REVERB_PROPERTIES* prop) { return Put(prop, Impl(this)->ambientReverb); }

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    std::lock_guard<std::recursive_mutex> lock(Impl(this)->mixMutex);
    // Paused channels count too, and so do finished ones until update has ended them.
    return Put(channels, int(Impl(this)->live.size()));
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    // Loaded once, so the halves belong to the same moment. A clock of 4294967301 reads as hi 1,
    // lo 5; at 48000 Hz the low half wraps after about 25 hours.
    const uint64_t clock = Impl(this)->dspClock.load(std::memory_order_acquire);
    Put(hi, unsigned(clock >> 32));
    return Put(lo, unsigned(clock & 0xFFFFFFFFu));
}

FMOD_RESULT System::setUserData(void* userdata) { return Put(&Impl(this)->userData, userdata); }
FMOD_RESULT System::getUserData(void** userdata) { return Put(userdata, Impl(this)->userData); }

FMOD_RESULT System::setLoopbackTimeSource(double (*seconds)(void*), void* user)
{
    SystemI* self = Impl(this);
    self->timeSource = seconds;
    self->timeUser = user;
    // Time starts counting now, and leftover frames are dropped, so the next update does not
    // render the time before the call. With a null source update renders nothing, and only direct
    // calls to renderLoopback do.
    self->lastTime = seconds != nullptr ? seconds(user) : 0.0;
    self->pendingFrames = 0.0;
    return FMOD_OK;
}

// Mixes one block on the caller's thread. The buffer must hold frames times kOutputChannels
// floats. Each call moves the mix forward, so calling it beside a time source renders extra audio.
FMOD_RESULT System::renderLoopback(float* out, unsigned int frames)
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (!self->loopback)
        return FMOD_ERR_UNSUPPORTED;
    // A null buffer is accepted when no frames are asked for.
    if (out == nullptr && frames != 0)
        return FMOD_ERR_INVALID_PARAM;
    self->Render(out, frames);
    // The capture takes the finished block, so it must come after Render.
    self->WriteCapture(out, frames);
    return FMOD_OK;
}

FMOD_RESULT System::isLoopbackOutput(bool* loopback) { return Put(loopback, Impl(this)->loopback); }
} // namespace FMOD

namespace
{
// Each text belongs to one code, and the order is free, because the lookup goes through the whole
// table.
const FMOD::ErrorText kErrorTexts[] = {
    {FMOD_OK, "No errors."},
    {FMOD_ERR_CHANNEL_ALLOC, "No free channel is left to play the sound on."},
    {FMOD_ERR_FILE_BAD, "The sound data is damaged or cut short."},
    {FMOD_ERR_FILE_COULDNOTSEEK, "The file could not be positioned."},
    {FMOD_ERR_FILE_EOF, "The end of the file was reached before the read finished."},
    {FMOD_ERR_FILE_NOTFOUND, "The file was not found."},
    {FMOD_ERR_FORMAT, "The data is in no format this sound layer reads."},
    {FMOD_ERR_INITIALIZED, "The system is already running; close it first."},
    {FMOD_ERR_INTERNAL, "The sound layer failed internally."},
    {FMOD_ERR_INVALID_HANDLE, "The object is no longer valid (a channel that ended, or a released object)."},
    {FMOD_ERR_INVALID_PARAM, "An argument is out of range or missing."},
    {FMOD_ERR_MEMORY, "Out of memory."},
    {FMOD_ERR_NOTREADY, "The sound is still opening; try again later."},
    {FMOD_ERR_OUTPUT_FORMAT, "The output device refused the mixing format."},
    {FMOD_ERR_OUTPUT_INIT, "The output device could not be started."},
    {FMOD_ERR_SUBSOUNDS, "The operation needs a sound without subsounds, or the subsound index is out of range."},
    {FMOD_ERR_UNINITIALIZED, "The system is not running; call System::init first."},
    {FMOD_ERR_UNSUPPORTED, "A command issued was not supported by this object.  Possibly a plugin without certain callbacks specified. "},
};
} // namespace

// The texts are constants: the caller must not free them and may keep the pointer. Codes missing
// from the table get the general text, so the result is never null.
const char* FMOD_ErrorString(FMOD_RESULT result)
{
    for (const FMOD::ErrorText& entry : kErrorTexts)
        if (entry.code == result)
            return entry.text;
    return "Unknown error.";
}
