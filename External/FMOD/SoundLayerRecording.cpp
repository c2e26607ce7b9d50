// The sound layer's recording: OpenAL capture devices, or scripted drivers
// for tests, written into a user sound.
// See SoundLayer.h for what is real and what is only recorded.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "External/FMOD/SoundLayerInternal.h"

namespace FMOD
{
namespace
{
// Both are shared by all systems, since they live at file scope and not in SystemI. The flag is
// kept apart from the list so that an empty script can still replace the OpenAL devices, giving
// zero drivers.
std::vector<FMOD_RECORD_SCRIPT> s_RecordScript;
bool s_RecordScripted = false;

// The capture devices OpenAL lists (a list of names ended by an empty one).
std::vector<std::string> CaptureDeviceNames()
{
    // OpenAL packs the names back to back, each with its own terminator. For "A\0B\0\0" the
    // pointer steps from A to B and then lands on the empty name, which ends the loop. A null list
    // gives no names.
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    for (; list != nullptr && *list != '\0'; list += std::strlen(list) + 1)
        names.emplace_back(list);
    return names;
}

// Every driver id is checked against this count, so an id indexes either the script or the OpenAL
// list, depending on the flag.
int RecordDriverCount() { return s_RecordScripted ? int(s_RecordScript.size()) : int(CaptureDeviceNames().size()); }

void StoreSample(uint8_t* at, FMOD_SOUND_FORMAT format, float value)
{
    // The clamp comes before any rounding, so no integer case below can overflow. It works in
    // double because a float cannot hold 2147483647 exactly.
    const double x = std::clamp(double(value), -1.0, 1.0);
    switch (format)
    {
    // 8-bit samples are unsigned with silence at 128: -1.0 stores 1, 0.0 stores 128 and 1.0 stores
    // 255.
    case FMOD_SOUND_FORMAT_PCM8: *at = uint8_t(std::lround(x * 127.0) + 128); break;
    case FMOD_SOUND_FORMAT_PCM16:
    {
        const int16_t v = int16_t(std::lround(x * 32767.0));
        std::memcpy(at, &v, 2);
        break;
    }
    case FMOD_SOUND_FORMAT_PCM24:
    {
        const int32_t v = int32_t(std::lround(x * 8388607.0));
        // Three bytes, lowest first, since there is no 24-bit integer type to copy from.
        at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16);
        break;
    }
    case FMOD_SOUND_FORMAT_PCM32:
    {
        const int32_t v = int32_t(std::lround(x * 2147483647.0));
        std::memcpy(at, &v, 4);
        break;
    }
    // Any other format is written as a 4-byte float.
    default:
    {
        const float v = float(x);
        std::memcpy(at, &v, 4);
        break;
    }
    }
}
} // namespace


void SystemI::StopRecording(size_t index)
{
    // Copied, not referenced, because the erase on the next line would leave a reference pointing
    // at another entry or past the end.
    Recording recording = recordings[index];
    recordings.erase(recordings.begin() + ptrdiff_t(index));
    if (recording.capture != nullptr)
    {
        alcCaptureStop(recording.capture);
        alcCaptureCloseDevice(recording.capture);
    }
    // The buffer a channel plays is refreshed once the recording has ended.
    Upload(*recording.sound);
}

void SystemI::PollRecordings()
{
    std::vector<float> samples;
    // There is no increment here: a finished recording is erased in place and the next one moves
    // into index i.
    for (size_t i = 0; i < recordings.size();)
    {
        Recording& recording = recordings[i];
        DecodedSound& pcm = recording.sound->pcm;
        // A one-shot recording takes no more than the frames left before the end, while a looping
        // one may take up to a whole lap per poll. With 1000 frames and position 900, that is 100
        // against 1000.
        const unsigned room = recording.loop ? pcm.frames : pcm.frames - recording.position;
        unsigned got = 0;
        if (recording.capture != nullptr)
        {
            ALCint available = 0;
            alcGetIntegerv(recording.capture, ALC_CAPTURE_SAMPLES, 1, &available);
            // Asking OpenAL for more frames than are available is an error that delivers nothing,
            // hence the cap. Frames beyond the room stay in the device for the next poll.
            got = std::min<unsigned>(unsigned(std::max(available, 0)), room);
            std::vector<int16_t> raw(got);
            if (got != 0)
                alcCaptureSamples(recording.capture, raw.data(), ALCsizei(got));
            samples.resize(got);
            for (unsigned f = 0; f < got; ++f)
                samples[f] = float(raw[f]) / 32767.0f;
        }
        else if (size_t(recording.driver) < s_RecordScript.size() && s_RecordScript[size_t(recording.driver)].read != nullptr)
        {
            samples.resize(room);
            const FMOD_RECORD_SCRIPT& script = s_RecordScript[size_t(recording.driver)];
            // The script's answer is capped too, so a callback that reports more than it was
            // offered cannot push the loop below past the samples.
            got = std::min(room, script.read(script.user, samples.data(), room, recording.rate));
        }
        const size_t sampleBytes = size_t(BytesPerSample(pcm.format));
        for (unsigned f = 0; f < got; ++f)
        {
            // The mono input is copied to every channel. In a stereo PCM16 sound, frame 10,
            // channel 1 lands at byte (10 * 2 + 1) * 2 = 42.
            for (int c = 0; c < pcm.channels; ++c)
                StoreSample(pcm.bytes.data() + (size_t(recording.position) * size_t(pcm.channels) + size_t(c)) * sampleBytes, pcm.format,
                            samples[f]);
            if (++recording.position == pcm.frames)
                recording.position = 0;
        }
        // The position wraps to 0 at the end, so 0 alone could also mean nothing has arrived yet;
        // got != 0 tells the two apart. This must be worked out before StopRecording, which erases
        // the entry the reference points to.
        const bool full = !recording.loop && recording.position == 0 && got != 0;
        if (full)
            StopRecording(i);
        else
            ++i;
    }
}

FMOD_RESULT System::getRecordNumDrivers(int* numdrivers) { return Put(numdrivers, RecordDriverCount()); }

FMOD_RESULT System::getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    if (id < 0 || id >= RecordDriverCount())
        return FMOD_ERR_INVALID_PARAM;
    const std::string text = s_RecordScripted
                                 ? std::string(s_RecordScript[size_t(id)].name != nullptr ? s_RecordScript[size_t(id)].name : "")
                                 : CaptureDeviceNames()[size_t(id)];
    // A long name is cut to fit and still terminated: "Mic 1" with namelen 4 gives "Mic".
    if (name != nullptr && namelen > 0)
        snprintf(name, size_t(namelen), "%s", text.c_str());
    if (guid != nullptr)
        *guid = FMOD_GUID{};
    return FMOD_OK;
}

FMOD_RESULT System::getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency)
{
    if (id < 0 || id >= RecordDriverCount())
        return FMOD_ERR_INVALID_PARAM;
    if (s_RecordScripted)
    {
        const FMOD_RECORD_SCRIPT& script = s_RecordScript[size_t(id)];
        Put(caps, script.caps);
        Put(minfrequency, script.minFrequency);
        return Put(maxfrequency, script.maxFrequency);
    }
    // OpenAL Soft captures 16-bit and resamples any rate it is asked for.
    Put(caps, FMOD_CAPS(FMOD_CAPS_OUTPUT_FORMAT_PCM16));
    Put(minfrequency, 8000);
    return Put(maxfrequency, 96000);
}

FMOD_RESULT System::recordStart(int id, Sound* sound, bool loop)
{
    SystemI* self = Impl(this);
    if (!self->initialized)
        return FMOD_ERR_UNINITIALIZED;
    if (sound == nullptr || id < 0 || id >= RecordDriverCount())
        return FMOD_ERR_INVALID_PARAM;
    SoundI* target = Impl(sound);
    if (target->pcm.type != FMOD_SOUND_TYPE_USER || target->pcm.frames == 0)
        return FMOD_ERR_FORMAT;
    // A driver has at most one recording, so starting again ends the old one, even if opening the
    // device then fails. The i-- makes up for the erased entry; at index 0 it wraps, and the
    // loop's ++i brings it back to 0.
    for (size_t i = 0; i < self->recordings.size(); ++i)
        if (self->recordings[i].driver == id)
            self->StopRecording(i--);
    SystemI::Recording recording;
    recording.driver = id;
    recording.sound = target;
    recording.loop = loop;
    recording.rate = target->pcm.rate;
    if (!s_RecordScripted)
    {
        const std::string name = CaptureDeviceNames()[size_t(id)];
        // The device records mono at the sound's own rate, so polling needs no resampling. The
        // last argument is the buffer size in frames, here one second's worth, so polls must come
        // more often than that to keep up.
        recording.capture = alcCaptureOpenDevice(name.c_str(), ALCuint(recording.rate), AL_FORMAT_MONO16, ALCsizei(recording.rate));
        if (recording.capture == nullptr)
            return FMOD_ERR_OUTPUT_INIT;
        alcCaptureStart(recording.capture);
    }
    self->recordings.push_back(recording);
    return FMOD_OK;
}

FMOD_RESULT System::recordStop(int id)
{
    SystemI* self = Impl(this);
    for (size_t i = 0; i < self->recordings.size(); ++i)
        if (self->recordings[i].driver == id)
        {
            self->StopRecording(i);
            return FMOD_OK;
        }
    // Stopping a driver that isn't recording counts as success.
    return FMOD_OK;
}

FMOD_RESULT System::getRecordPosition(int id, unsigned int* position)
{
    SystemI* self = Impl(this);
    for (const SystemI::Recording& recording : self->recordings)
        if (recording.driver == id)
            return Put(position, recording.position);
    // An idle driver reports 0, which a recording also does at its start or just after a wrap;
    // isRecording tells them apart.
    return Put(position, 0u);
}

FMOD_RESULT System::isRecording(int id, bool* recording)
{
    SystemI* self = Impl(this);
    for (const SystemI::Recording& running : self->recordings)
        if (running.driver == id)
            return Put(recording, true);
    return Put(recording, false);
}
} // namespace FMOD

FMOD_RESULT FMOD_SetRecordScript(const FMOD_RECORD_SCRIPT* drivers, int count)
{
    // The entries are copied, but the name, read and user pointers inside them must stay valid
    // while the script is in use. A null list adds an offset of 0, leaving the script empty and
    // turning the OpenAL devices back on.
    FMOD::s_RecordScript.assign(drivers, drivers + (drivers != nullptr && count > 0 ? count : 0));
    FMOD::s_RecordScripted = drivers != nullptr;
    return FMOD_OK;
}
