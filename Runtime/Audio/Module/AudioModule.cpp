/*
 * Connects the audio library to the engine's module system. RegisterModule_Audio only stores
 * callbacks; the module manager later runs them to register classes and internal calls, to set up
 * and to clean up. Set-up installs one AudioModuleInterface as the global IAudio, and the free
 * AudioModule functions at the end reach it through GetIAudio. The interface keeps no state of its
 * own: it looks up the AudioManager for the calls that need one and passes video and script-filter
 * work to their own code. Configuration changes travel the other way, from the manager through
 * DeliverConfigurationChange into managed code.
 */
#include "Runtime/Audio/Module/AudioModule.h"

#include <new>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/IAudio.h"
#include "Runtime/Audio/Module/AudioBindings.h"
#include "Runtime/Audio/Module/AudioListenerOutput.h"
#include "Runtime/Audio/Module/AudioModuleBindings.h"
#include "Runtime/Audio/Module/AudioScriptFilters.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Scene/SceneManagement/ModuleManager.h"
#include "Runtime/Serialize/BaseClasses/ClassIDs.h"
#include "Runtime/Serialize/BaseClasses/ObjectDestruction.h"
#include "Runtime/Serialize/Interfaces/ModuleInterfaces.h"
#include "Runtime/Video/BaseVideoTexture.h"
#include "Runtime/Video/MovieTexture.h"
#include "Runtime/Video/WebCamTexture.h"

// Declared by hand because these three registration functions are not declared by the headers
// included above.
void RegisterClass_AudioManager();
void RegisterClass_AudioBehaviour();
void RegisterClass_AudioSource();

namespace
{
// Holds no fields, so it can be installed before an AudioManager exists. The manager is looked up
// again on each call that needs it, and such a call does nothing while there is none.
class AudioModuleInterface final : public IAudio
{
public:
    void SetListenerPause(bool pause) override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetPause(pause);
    }
    void SetApplicationPause(bool pause) override
    {
        // Application pause is passed on separately from the listener pause above, so the manager
        // can tell a script's pause from the player's.
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->SetApplicationPause(pause);
    }
    void FixedUpdate() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->FixedUpdate();
    }
    void Update() override
    {
        // Runs before the manager check, so the filters' bypass flags follow their components even
        // when there is no manager and the rest of the update is skipped.
        RefreshScriptFilterStates();
        AudioManager* manager = GetAudioManagerPtr();
        if (manager == nullptr)
            return;
        manager->Update();
        // The sound manager is updated after its owner, so it works with what the manager settled
        // in this same frame.
        if (SoundManager* sounds = manager->GetSoundManager())
            sounds->Update();
        // Scripts' output and spectrum reads hear the mix from the start.
        FMOD::System* system = manager->GetFMODSystem();
        // The system or the master group can be null, for example when the project disables audio.
        // Both are tested here because the tap takes references.
        FMOD::ChannelGroup* master = manager->GetChannelGroup_FMODMaster();
        if (system != nullptr && master != nullptr)
            EnsureListenerOutputTap(*system, *master);
    }
    void StopAllVideoTextures() override { BaseVideoTexture::StopVideoTextures(); }
    void UpdateAllVideoTextures() override { BaseVideoTexture::UpdateVideoTextures(); }
    void PauseAllVideoTextures() override { BaseVideoTexture::PauseVideoTextures(); }
    void SpareHookAAllVideoTextures() override { BaseVideoTexture::SpareHookAVideoTextures(); }
    void SpareHookBAllVideoTextures() override { BaseVideoTexture::SpareHookBVideoTextures(); }
    MovieTexture* CreateMovieTextureFromStream(WWW* download) override
    {
        // Object::Produce answers the general object type for a class ID, hence the cast. Reset
        // runs before the source is set, so default values cannot overwrite it.
        auto* movie = static_cast<MovieTexture*>(Object::Produce(CLASS_ID(MovieTexture), 0, kMemBaseObject, kObjectCreationLocked));
        movie->Reset();
        movie->SetMovieSource(download);
        return movie;
    }
    AudioClip* CreateAudioClipFromStream(WWW* download, bool stream, bool compressed, int audioType) override
    {
        auto* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
        clip->Reset();
        // The clip is handed out only once its stream is initialised. On failure it is destroyed
        // here, so callers get null and have nothing to release.
        if (clip->InitStream(download, nullptr, stream, compressed, audioType))
            return clip;
        DestroySingleObject(clip);
        return nullptr;
    }
    // The leading :: is needed: the member hides the global function of the same name, and without
    // it the call would recurse forever.
    bool IsAudioTypeSupportedForStreams(const char* extension) override { return ::IsAudioTypeSupportedForStreams(extension); }
    // Makes the DSP on demand, whereas GetFilterDSP below asks only for one that is already there.
    // Both answer null for a null filter.
    FMOD::DSP* GetOrCreateFilterDSP(AudioCustomFilter* filter) override { return filter != nullptr ? filter->GetOrCreateDSP() : nullptr; }
    AudioCustomFilter* CreateScriptFilter(MonoBehaviour* behaviour) override { return CreateScriptFilterFor(behaviour); }
    void DestroyScriptFilter(AudioCustomFilter* filter) override { DestroyScriptFilterOf(filter); }
    FMOD::DSP* GetFilterDSP(AudioCustomFilter* filter) override { return filter != nullptr ? filter->GetDSP() : nullptr; }
    void SetDSPBypass(FMOD::DSP* dsp, bool bypass) override
    {
        if (dsp != nullptr)
            dsp->setBypass(bypass);
    }
    void AwakeAudioManager() override
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->AwakeFromLoad(kDefaultAwakeFromLoad);
    }
};

// AudioSettings.InvokeOnAudioConfigurationChanged(deviceWasChanged) of the
// engine assembly; without a loaded engine assembly the call is skipped.
void DeliverConfigurationChange(bool deviceWasChanged)
{
    // Each lookup depends on the one before: no engine image gives a null class, and a null class
    // ends the call.
    MonoImage* engine = GetScriptingEngineImage();
    MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", "AudioSettings") : nullptr;
    if (klass == nullptr)
        return;
    // The 1 is the parameter count used in the lookup. A method of that name with another count is
    // not matched, and the null check then drops the notification.
    ScriptingInvocation invocation(scripting_method_from_class(klass, "InvokeOnAudioConfigurationChanged", 1));
    if (invocation.m_Method.IsNull())
        return;
    invocation.AddBoolean(deviceWasChanged);
    invocation.Invoke();
}

// The context argument is unused. AudioBehaviour stands ahead of AudioListener and AudioSource,
// and AudioFilter ahead of the six concrete filters; keep a base class before its derived ones
// when adding to the list.
void RegisterAudioClasses(ClassRegistrationContext&)
{
    RegisterClass_AudioManager();
    RegisterClass_SampleClip();
    RegisterClass_AudioClip();
    RegisterClass_AudioBehaviour();
    RegisterClass_AudioListener();
    RegisterClass_AudioFilter();
    RegisterClass_AudioLowPassFilter();
    RegisterClass_AudioHighPassFilter();
    RegisterClass_AudioEchoFilter();
    RegisterClass_AudioChorusFilter();
    RegisterClass_AudioDistortionFilter();
    RegisterClass_AudioReverbFilter();
    RegisterClass_AudioReverbZone();
    RegisterClass_AudioMixer();
    RegisterClass_AudioMixerSnapshot();
    RegisterClass_AudioMixerGroup();
    RegisterClass_AudioSource();
    RegisterClass_BaseVideoTexture();
    RegisterClass_MovieTexture();
    RegisterClass_WebCamTexture();
}

// The module's six registrars, in the order scripts' classes expect them.
void RegisterAudioInternalCalls()
{
    RegisterAudioBindings();
    RegisterAudioMixerBindings();
    RegisterAudioMixerSnapshotBindings();
    RegisterAudioMixerGroupBindings();
    RegisterWebCamTextureBindings();
    RegisterMovieTextureBindings();
}

void SetupAudioModule()
{
    // With nothrow a failed allocation gives null instead of an exception. SetIAudio then stores
    // null, and the AudioModule functions below quietly do nothing.
    IAudio* audio = new (std::nothrow) AudioModuleInterface();
    SetIAudio(audio);
    AudioManager::SetConfigurationChangedCallback(&DeliverConfigurationChange);
    InstallScriptFilterBridge();
}

void CleanupAudioModule()
{
    // Undoes the set-up. The filters go first, while the interface is still installed; the
    // interface is then deleted and its global pointer cleared at once, so later GetIAudio callers
    // see null rather than a freed object.
    RemoveScriptFilterBridge();
    // The cast names the concrete type that SetupAudioModule allocated. Installing another IAudio
    // implementation would make this delete wrong.
    delete static_cast<AudioModuleInterface*>(GetIAudio());
    SetIAudio(nullptr);
    AudioManager::SetConfigurationChangedCallback(nullptr);
}
} // namespace

// Nothing is created here. The IAudio pointer appears only when the manager runs the set-up
// callback.
void RegisterModule_Audio()
{
    ModuleManager& modules = ModuleManager::Get();
    modules.AddRegisterClassesCallback(&RegisterAudioClasses);
    modules.AddRegisterICallsCallback(&RegisterAudioInternalCalls);
    modules.AddSetupCallback(&SetupAudioModule);
    modules.AddCleanupAllModulesCallback(&CleanupAudioModule);
}

void AudioModuleFixedUpdate()
{
    if (IAudio* audio = GetIAudio())
        audio->FixedUpdate();
}

void AudioModuleUpdate()
{
    if (IAudio* audio = GetIAudio())
        audio->Update();
}

void AudioModuleMovieUpdate()
{
    if (IAudio* audio = GetIAudio())
        audio->UpdateAllVideoTextures();
}

// Drives the application pause, not the listener pause that scripts control.
void AudioModuleSetPause(bool paused)
{
    if (IAudio* audio = GetIAudio())
        audio->SetApplicationPause(paused);
}

void AudioModuleOnApplicationQuit()
{
    if (IAudio* audio = GetIAudio())
        audio->StopAllVideoTextures();
}

// A scene change pauses video textures, while quitting stops them.
void AudioModuleSceneChange()
{
    if (IAudio* audio = GetIAudio())
        audio->PauseAllVideoTextures();
}

// A constant that does not consult IAudio, so the answer is the same before set-up and after
// clean-up.
bool AudioModuleApplicationKeepsAudioPaused() { return false; }
