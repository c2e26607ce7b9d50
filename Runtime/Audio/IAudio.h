#pragma once
// The audio module's interface (installed with SetIAudio by the module's
// set-up, cleared by its clean-up): the 18 operations other subsystems
// reach audio and video textures through, in this slot order. Callers test
// GetIAudio for null.
// Threading: main thread.
class AudioClip;
class AudioCustomFilter;
class MonoBehaviour;
class MovieTexture;
class WWW;

namespace FMOD
{
class DSP;
}

class IAudio
{
public:
    virtual void SetListenerPause(bool pause) = 0;
    virtual void SetApplicationPause(bool pause) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual void StopAllVideoTextures() = 0;
    virtual void UpdateAllVideoTextures() = 0;
    virtual void PauseAllVideoTextures() = 0;
    virtual void SpareHookAAllVideoTextures() = 0;
    virtual void SpareHookBAllVideoTextures() = 0;
    // A movie texture and a clip fed by a download (null: the clip's binding was refused).
    virtual MovieTexture* CreateMovieTextureFromStream(WWW* download) = 0;
    virtual AudioClip* CreateAudioClipFromStream(WWW* download, bool stream, bool compressed, int audioType) = 0;
    virtual bool IsAudioTypeSupportedForStreams(const char* extension) = 0;
    virtual FMOD::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) = 0;
    virtual AudioCustomFilter* CreateScriptFilter(MonoBehaviour* behaviour) = 0;
    virtual void DestroyScriptFilter(AudioCustomFilter* filter) = 0;
    virtual FMOD::DSP* GetFilterDSP(AudioCustomFilter* filter) = 0;
    virtual void SetDSPBypass(FMOD::DSP* dsp, bool bypass) = 0;
    virtual void AwakeAudioManager() = 0;

protected:
    ~IAudio() = default;
};
