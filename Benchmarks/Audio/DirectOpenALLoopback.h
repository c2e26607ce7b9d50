#pragma once
// OpenAL Soft's loopback device opened directly, past the sound layer, with
// a current context sized for the voices: the baseline the layer's mix is
// measured against. Stereo float output, no HRTF.
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

struct DirectOpenALLoopback
{
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;

    // False when this OpenAL has no loopback device.
    bool Open(int rate, int voices)
    {
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        device = openLoopback != nullptr ? openLoopback(nullptr) : nullptr;
        if (device == nullptr || render == nullptr)
            return false;
        const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                     ALC_STEREO_SOFT,
                                     ALC_FORMAT_TYPE_SOFT,
                                     ALC_FLOAT_SOFT,
                                     ALC_FREQUENCY,
                                     rate,
                                     ALC_HRTF_SOFT,
                                     ALC_FALSE,
                                     ALC_MONO_SOURCES,
                                     voices,
                                     ALC_STEREO_SOURCES,
                                     voices,
                                     0};
        context = alcCreateContext(device, attributes);
        alcMakeContextCurrent(context);
        alDistanceModel(AL_NONE);
        return true;
    }
    void Close()
    {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(context);
        alcCloseDevice(device);
    }
};
