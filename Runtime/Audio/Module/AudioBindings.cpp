// The audio module's first internal-call table: AudioSettings, AudioClip,
// AudioListener, AudioSource, AudioReverbZone, the six built-in filters and
// Microphone, in the order scripts' classes list them. The bindings' own
// messages carry the generated bindings' file name.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilters.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioReverbZone.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/Module/AudioBindings.h"
#include "Runtime/Audio/Module/AudioListenerOutput.h"
#include "Runtime/Audio/mixer/AudioMixer.h"
#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/Math/Curves/AnimationCurve.h"
#include "Runtime/Mono/InternalCalls.h"
#include "Runtime/Mono/MonoFunctions.h"
#include "Runtime/Mono/ScriptWrapperBindings.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingWrapper.h"

// A named namespace: the unity build joins this file with the module's others.
// Raising skips destructors: every call resolves its objects and checks its
// arguments before anything with a destructor lives on its frame.
namespace audiobindings
{
// Passed as the file name with each message and FMOD error reported through the two macros below,
// so the log shows this string instead of the path of this source file. The line number beside it
// still belongs to this source file, because the macros take it from __LINE__.
constexpr const char* kAudioBindingsFile = "artifacts/generated/common/modules/AudioBindings.gen";

// A macro and not a function, because __LINE__ must expand where the message is raised. The
// constant is written with its namespace so that the macro also expands outside audiobindings. The
// last argument ties the message to an object; 0 is passed where no object is involved or none has
// been resolved yet.
#define VELKA_AUDIO_BINDINGS_LOG(message, mode, instanceID) \
    DebugStringToFile((message), 0, audiobindings::kAudioBindingsFile, __LINE__, (mode), (instanceID))
// Evaluates the FMOD call once and passes its result on together with the text of the call itself
// (#call), so a report names the exact expression that failed. Wrapping the whole call in the
// macro is what makes that text available.
#define VELKA_AUDIO_BINDINGS_REPORT(call) ReportFMODError((call), audiobindings::kAudioBindingsFile, __LINE__, #call)

// May return null, so each user of the manager in these bindings tests it before the first member
// call. Getters then answer with zero, false or an empty result instead of raising an exception in
// the script.
AudioManager* Manager() { return GetAudioManagerPtr(); }
// Folds two cases into one null: no manager at all, and a manager without an FMOD system. A
// non-null result therefore also proves that the manager is non-null, and callers rely on this
// when they use the manager after testing only the system.
FMOD::System* SystemOf(AudioManager* manager) { return manager != nullptr ? manager->GetFMODSystem() : nullptr; }
// The "Audio system is disabled" errors are only said while the project disables audio.
bool AudioDisabled(AudioManager* manager) { return manager != nullptr && manager->m_DisableAudio; }

// Scripts' NaN and infinite values are refused with one error; nothing is stored.
bool Finite(float value, const char* property, int instanceID)
{
    // NaN and both infinities fail this test; any other float passes, however large or negative.
    // Range limits are not applied here but left to the setter that the caller runs next.
    if (std::isfinite(value))
        return true;
    // A fixed buffer on the stack: snprintf cuts a longer text at 255 characters plus the
    // terminator. For the property "AudioSource.volume" the text is "AudioSource.volume must be a
    // finite number; the value was ignored."
    char message[256];
    std::snprintf(message, sizeof(message), "%s must be a finite number; the value was ignored.", property);
    VELKA_AUDIO_BINDINGS_LOG(message, kError, instanceID);
    // False tells the caller to skip its store, so the property keeps the value it had. The script
    // sees no exception, just the logged error.
    return false;
}

// The same for a property the caller does not name: the object's class names it.
bool FiniteSetting(float value, const Object& object)
{
    // Tested here first so that the ordinary, finite case returns before any text is formatted.
    // Finite repeats the test below, but by then the outcome is fixed: it logs and returns false.
    if (std::isfinite(value))
        return true;
    // The template setters know their field only as a member pointer, which carries no printable
    // name. The message therefore says which class refused the value, not which property: the
    // class name followed by the word "property".
    char property[128];
    std::snprintf(property, sizeof(property), "%s property", object.GetClassName());
    return Finite(value, property, object.GetInstanceID());
}

// Points straight into the managed array at element 0, so natives read and write the script's own
// memory without a copy. Callers check for a length above zero first, since an empty array has no
// element 0. The element size passed is that of a float, so the array must be a float array.
float* FloatsOf(MonoArray* array) { return reinterpret_cast<float*>(scripting_array_element_ptr(array, 0, int(sizeof(float)))); }

// A new managed AnimationCurve owning a copy of the keys; null without the engine assembly.
MonoObject* NewScriptingCurve(const AnimationCurve& curve)
{
    // Each lookup depends on the one before it, so a missing image or class runs down the chain as
    // null and ends in a null return. No native curve is allocated in that case, which leaves
    // nothing to release.
    MonoImage* engine = GetScriptingEngineImage();
    MonoClass* klass = engine != nullptr ? scripting_class_from_name(engine, "VelkaEngine", "AnimationCurve") : nullptr;
    MonoObject* wrapper = klass != nullptr ? scripting_object_new(klass) : nullptr;
    // The native pointer is stored directly behind the managed object's header, so the managed
    // class must keep its native pointer as its first field. Moving that field in the script class
    // would make this write land on something else. The curve is copy-constructed, so later
    // changes to the wrapper's curve do not reach the one passed in.
    if (wrapper != nullptr)
        *reinterpret_cast<AnimationCurve**>(reinterpret_cast<char*>(wrapper) + kMonoObjectHeaderSize) =
            VELKA_NEW(AnimationCurve, kMemMono)(curve);
    return wrapper;
}

// ---- AudioSettings ----

int AudioSettings_GetDriverCapabilities()
{
    // The answer is the manager's control panel speaker mode turned into a plain int for the
    // script's enum. Without a manager it is 0.
    AudioManager* manager = Manager();
    return manager != nullptr ? int(manager->GetControlPanelSpeakerMode()) : 0;
}
int AudioSettings_GetSpeakerMode()
{
    // Reads the active configuration, whereas the setter below starts from GetConfiguration. These
    // are two separate calls on the manager, so keep them apart when changing either side.
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetActiveConfiguration().speakerMode : 0;
}

// The deprecated setters: the current configuration with one field replaced, then a reset.
template<int AudioConfiguration::*Field>
void ResetWithField(int value, const char* deprecation, const char* failure)
{
    // The deprecation warning is logged before anything else, so it appears whether or not the
    // reset works. A failing call therefore logs two warnings, this one and the failure text.
    VELKA_AUDIO_BINDINGS_LOG(deprecation, kWarning, 0);
    AudioManager* manager = Manager();
    // Works on a local copy of the whole configuration so that the fields not named by the
    // template argument keep their present values. Without a manager a default configuration
    // stands in; it is edited but goes nowhere, because the test below stops first.
    AudioConfiguration config = manager != nullptr ? manager->GetConfiguration() : AudioConfiguration{};
    // The member pointer is a template argument, so the three deprecated setters share this body
    // and differ only in the field. For example, an output sample rate of 48000 replaces
    // sampleRate and leaves speakerMode and dspBufferSize as they were.
    config.*Field = value;
    // The null test comes first and short-circuits, so a missing manager and a refused
    // configuration end in the same warning. The setters return nothing to the script, which makes
    // this log line the sign of failure.
    if (manager == nullptr || !manager->SetConfiguration(config))
        VELKA_AUDIO_BINDINGS_LOG(failure, kWarning, 0);
}
void AudioSettings_SetSpeakerMode(int mode)
{
    // Passes the script's integer on without checking it against the known speaker modes;
    // accepting or refusing it is left to SetConfiguration, whose false answer produces the last
    // message.
    ResetWithField<&AudioConfiguration::speakerMode>(
        mode,
        "Setting AudioSettings.speakerMode is deprecated and has been replaced by audio project "
        "settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
        "Setting AudioSettings.speakerMode failed");
}

double AudioSettings_GetDSPTime()
{
    // The time comes from the manager and is a double; 0.0 stands for a missing manager. Scripts
    // combine it with the scheduled play calls further down, which take doubles as well.
    AudioManager* manager = Manager();
    return manager != nullptr ? manager->GetDSPTime() : 0.0;
}

int AudioSettings_GetOutputSampleRate()
{
    AudioManager* manager = Manager();
    FMOD::System* system = SystemOf(manager);
    // One null test covers a missing manager and a missing system. Only the case where the project
    // has audio disabled is explained with an error; the others return 0 quietly.
    if (system == nullptr)
    {
        if (AudioDisabled(manager))
            VELKA_AUDIO_BINDINGS_LOG(
                "Audio system is disabled, so AudioSettings.outputSampleRate cannot be queried. Please check the audio "
                "project settings.",
                kError, 0);
        return 0;
    }
    // Starts at zero so that a failing format query, which is reported but not acted on, gives the
    // script 0 and not an uninitialised number. The other outputs of the query are passed as NULL
    // because only the rate is wanted.
    int rate = 0;
    VELKA_AUDIO_BINDINGS_REPORT(system->getSoftwareFormat(&rate, NULL, NULL, NULL, NULL, NULL));
    return rate;
}
void AudioSettings_SetOutputSampleRate(int rate)
{
    // The same path as the speaker mode setter: copy the configuration, replace sampleRate, apply
    // it as a whole. The rate is not validated here, so a value the manager refuses shows up as
    // the failure warning.
    ResetWithField<&AudioConfiguration::sampleRate>(rate,
                                                    "Setting AudioSettings.outputSampleRate is deprecated and has been replaced by audio "
                                                    "project settings and the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                                                    "Setting AudioSettings.outputSampleRate failed");
}

void AudioSettings_GetDSPBufferSize(int* bufferLength, int* numBuffers)
{
    AudioManager* manager = Manager();
    FMOD::System* system = SystemOf(manager);
    // The same gate as for the output sample rate: the query needs a live FMOD system, and the
    // error is logged only when the project itself has turned audio off.
    if (system == nullptr)
    {
        if (AudioDisabled(manager))
            VELKA_AUDIO_BINDINGS_LOG("Audio system is disabled, so AudioSettings.GetDSPBufferSize cannot be called. Please check the audio "
                                     "project settings.",
                                     kError, 0);
        return;
    }
    // FMOD writes the length as an unsigned int while the script passes a signed one. The two
    // types have the same size, so the cast lets FMOD write directly into the script's variable. A
    // failure is reported to the log and the call returns normally.
    VELKA_AUDIO_BINDINGS_REPORT(system->getDSPBufferSize((unsigned int*)bufferLength, numBuffers));
}
// The buffer count has no place in the configuration; only the length is taken.
void AudioSettings_SetDSPBufferSize(int bufferLength, int)
{
    ResetWithField<&AudioConfiguration::dspBufferSize>(bufferLength,
                                                       "SetDSPBufferSize is deprecated and has been replaced by audio project settings and "
                                                       "the AudioSettings.GetConfiguration/AudioSettings.Reset API.",
                                                       "SetDSPBufferSize failed");
}

AudioConfiguration AudioSettings_GetConfiguration()
{
    AudioManager* manager = Manager();
    // The test is on the system, not just on the manager, so a manager whose system is absent
    // gives a configuration of five zeros. Calling GetConfiguration behind this test needs no
    // further null check, because SystemOf returns non-null for a real manager only.
    return SystemOf(manager) != nullptr ? manager->GetConfiguration() : AudioConfiguration{0, 0, 0, 0, 0};
}

bool AudioSettings_Reset(AudioConfiguration* config)
{
    AudioManager* manager = Manager();
    // The order of the terms matters: the manager and the pointer are tested before either is
    // dereferenced. The result is SetConfiguration's own answer, so false means either that
    // something was null or that the configuration was refused. Unlike the deprecated setters,
    // this logs nothing itself.
    return manager != nullptr && config != nullptr && manager->SetConfiguration(*config);
}

// ---- AudioClip ----

AudioClip* ClipOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioClip>(self); }

// Each of these accessors resolves its wrapper anew through ClipOf, so a wrapper without a native
// clip raises an exception before any member is read. None of them keeps the pointer beyond the
// call.
float AudioClip_GetLength(MonoObject* self) { return ClipOf(self)->GetScriptLength(); }
// The exchange functions below use this same sample count as the clip's end. They subtract a frame
// offset from it, so it has to count frames per channel and not single floats.
int AudioClip_GetSamples(MonoObject* self) { return ClipOf(self)->GetScriptSamples(); }
// A count of zero or less is how GetData and SetData recognise a clip without data. Both test it
// before they divide by it.
int AudioClip_GetChannels(MonoObject* self) { return ClipOf(self)->GetScriptChannels(); }
int AudioClip_GetFrequency(MonoObject* self) { return ClipOf(self)->GetScriptFrequency(); }
bool AudioClip_GetIsReadyToPlay(MonoObject* self) { return ClipOf(self)->IsReadyToPlay(); }
int AudioClip_GetLoadType(MonoObject* self) { return ClipOf(self)->GetLoadType(); }
// Loading and unloading return the clip's own bool to the script unchanged. A failure is therefore
// a false return value, not an exception.
bool AudioClip_LoadAudioData(MonoObject* self) { return ClipOf(self)->LoadAudioData(); }
bool AudioClip_UnloadAudioData(MonoObject* self) { return ClipOf(self)->UnloadAudioData(); }
bool AudioClip_GetPreloadAudioData(MonoObject* self) { return ClipOf(self)->GetPreloadAudioData(); }
int AudioClip_GetLoadState(MonoObject* self) { return ClipOf(self)->GetScriptLoadState(); }
bool AudioClip_GetLoadInBackground(MonoObject* self) { return ClipOf(self)->GetLoadInBackground(); }

// Shared by GetData and SetData, which pass their own name as the call. With "GetData" and a clip
// named Rain the text reads "AudioClip.GetData failed; AudioClip Rain contains no data". The
// instance ID links the log entry to that clip.
void NoDataError(AudioClip& clip, const char* call)
{
    char message[512];
    std::snprintf(message, sizeof(message), "AudioClip.%s failed; AudioClip %s contains no data", call, clip.GetName());
    VELKA_AUDIO_BINDINGS_LOG(message, kError, clip.GetInstanceID());
}

// Whole frames of the array, cut where the clip ends so nothing past either is touched.
unsigned FramesToExchange(AudioClip& clip, int length, int channels, int offsetSamples)
{
    // Integer division drops a trailing partial frame: 1001 floats for a stereo clip give 500
    // frames, and the last float is left alone. The callers have already returned for a channel
    // count of zero or less, so the division is defined.
    const int frames = length / channels;
    // Frames left between the offset and the end of the clip. A clip of 44100 frames read from
    // offset 44000 leaves 100, so an array with room for 500 frames exchanges 100. An offset past
    // the end makes this negative.
    const int left = clip.GetScriptSamples() - offsetSamples;
    // The smaller of the two limits wins, and a negative one is raised to 0 before the cast.
    // Without the max, a remainder of -10 would become a huge unsigned frame count.
    return unsigned(std::max(0, std::min(frames, left)));
}

bool AudioClip_GetData(MonoObject* self, MonoArray* data, int offsetSamples)
{
    AudioClip* clip = ClipOf(self);
    const int channels = clip->GetScriptChannels();
    // Tested before any argument is looked at, so a clip without data gives this error even when
    // the array or the offset is also unusable. It also protects the division in FramesToExchange.
    if (channels <= 0)
    {
        NoDataError(*clip, "GetData");
        return false;
    }
    const int length = scripting_array_length_safe(data);
    // Reading treats unusable arguments as a plain false, where SetData raises an exception for
    // the same mistakes. The length test also has to come before FloatsOf, which takes the address
    // of the first element.
    if (length <= 0 || offsetSamples < 0)
        return false;
    const unsigned frames = FramesToExchange(*clip, length, channels, offsetSamples);
    // Zero frames means the offset is at or past the end, or the array is shorter than one frame;
    // the clip is then not called and the result is false. Floats beyond the exchanged frames keep
    // the values the script had in them.
    return frames != 0 && clip->GetData(FloatsOf(data), frames, unsigned(offsetSamples));
}

bool AudioClip_SetData(MonoObject* self, MonoArray* data, int offsetSamples)
{
    AudioClip* clip = ClipOf(self);
    const int channels = clip->GetScriptChannels();
    if (channels <= 0)
    {
        NoDataError(*clip, "SetData");
        return false;
    }
    // The offset must name an existing frame: a clip of 100 frames accepts 0 to 99 and refuses
    // 100. After this test at least one frame is left in the clip, so a zero from FramesToExchange
    // can then come only from an array shorter than one frame.
    if (offsetSamples < 0 || offsetSamples >= clip->GetScriptSamples())
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid offsetSamples");
    const int length = scripting_array_length_safe(data);
    // Raising does not return, so the code below can count on a positive length and take the
    // address of the first element. No object with a destructor exists in this function at that
    // point.
    if (length <= 0)
        Scripting::RaiseArgumentException("AudioClip.SetData failed; invalid data");
    const unsigned frames = FramesToExchange(*clip, length, channels, offsetSamples);
    // Data that would run past the end of the clip is cut off, not wrapped round to the start. One
    // float offered to a stereo clip makes zero frames, and the call returns false without
    // touching the clip.
    return frames != 0 && clip->SetData(FloatsOf(data), frames, unsigned(offsetSamples));
}

MonoObject* AudioClip_Construct_Internal()
{
    // Instance ID 0 is passed because the clip is new and is not being restored under an existing
    // ID. The cast relies on the class ID given in the same call.
    auto* clip = static_cast<AudioClip*>(Object::Produce(CLASS_ID(AudioClip), 0, kMemBaseObject, kObjectCreationLocked));
    // Runs before the wrapper is made, so the script never holds a clip that has not been reset.
    // The clip has no sound yet; the separate Init_Internal call creates it with its length,
    // channels and frequency.
    clip->Reset();
    return Scripting::ScriptingWrapperFor(clip);
}

void AudioClip_Init_Internal(MonoObject* self, ICallString name, int lengthSamples, int channels, int frequency, bool stream)
{
    // Resolved in a statement of its own, before the name is converted. If the lookup were part of
    // the call below, an exception could skip the destructor of the temporary string and leak its
    // memory.
    AudioClip* clip = ClipOf(self);
    // The temporary UTF-8 string lives until the end of this full expression, so the character
    // pointer is valid for the whole of CreateUserSound but not after it. The numbers are passed
    // on as the script gave them.
    clip->CreateUserSound(name.AsUTF8().c_str(), lengthSamples, channels, frequency, stream);
}

// ---- AudioListener ----

float AudioListener_GetVolume() { return AudioListener::GetVolume(); }
void AudioListener_SetVolume(float volume)
{
    // Volume is a static setting of the listener class, so there is no object to link the error to
    // and the instance ID is 0. A refused value leaves the present volume in place.
    if (Finite(volume, "AudioListener.volume", 0))
        AudioListener::SetVolume(volume);
}
bool AudioListener_GetPause() { return AudioListener::GetPause(); }
void AudioListener_SetPause(bool pause) { AudioListener::SetPause(pause); }
int AudioListener_GetVelocityUpdateMode(MonoObject* self)
{
    // Unlike volume and pause, which are static, the velocity update mode belongs to one listener,
    // so this pair needs the wrapper and raises an exception if it has no native object.
    return Scripting::GetNativeOrRaise<AudioListener>(self)->GetVelocityUpdateMode();
}
void AudioListener_SetVelocityUpdateMode(MonoObject* self, int mode)
{
    Scripting::GetNativeOrRaise<AudioListener>(self)->SetVelocityUpdateMode(mode);
}

// The master group's channel count, or 0 (no system, no group, a failing format query).
int ListenerOutputChannels(const char* disabledMessage, FMOD::System*& system, FMOD::ChannelGroup*& master)
{
    // The return value carries three outcomes. A negative one means there is nothing to read and
    // the caller returns quietly; zero makes the caller's channel check fail for every index,
    // which raises an exception; a positive one is the number of valid channels. The two reference
    // parameters are both usable only when the result is not negative.
    AudioManager* manager = Manager();
    system = SystemOf(manager);
    if (system == nullptr)
    {
        // The text comes from the caller, so that the error names the script function that was
        // called. A system missing for another reason logs nothing.
        if (AudioDisabled(manager))
            VELKA_AUDIO_BINDINGS_LOG(disabledMessage, kError, 0);
        return -1;
    }
    // Fetched after the system test, which has also shown that the manager is non-null. A missing
    // master group gives the same quiet -1 as a missing system, so callers may dereference both
    // pointers after one sign test.
    master = manager->GetChannelGroup_FMODMaster();
    if (master == nullptr)
        return -1;
    int channels = 0;
    // Here the third output, the number of output channels, is the one wanted; the rate query
    // above uses the first. A failure is not logged but becomes 0.
    if (system->getSoftwareFormat(NULL, NULL, &channels, NULL, NULL, NULL) != FMOD_OK)
        return 0;
    return channels;
}

void AudioListener_GetOutputDataHelper(MonoArray* samples, int channel)
{
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    const int channels = ListenerOutputChannels(
        "Audio system is disabled, so AudioSettings.GetOutputData cannot be called. Please check the audio project settings.", system,
        master);
    // Must come before the channel check. With -1 channels every index would look out of range,
    // and a script running without audio would get an exception instead of a call that does
    // nothing.
    if (channels < 0)
        return;
    // Channels are counted from zero: with stereo output, 0 and 1 pass and 2 raises. If the format
    // query failed, the count is 0 and even channel 0 raises.
    if (channel < 0 || channel >= channels)
        Scripting::RaiseArgumentException("AudioListener.GetOutputDataHelper failed; invalid channel");
    const int length = scripting_array_length_safe(samples);
    // An empty array is not an error; there is simply nothing to fill. The length also becomes the
    // number of samples requested, so the script chooses the size of the window through its array.
    // The result of the read is not used here, in contrast to the spectrum function below.
    if (length > 0)
        ReadListenerOutput(*system, *master, FloatsOf(samples), length, channel);
}

void AudioListener_GetSpectrumDataHelper(MonoArray* samples, int channel, int window)
{
    FMOD::System* system = nullptr;
    FMOD::ChannelGroup* master = nullptr;
    const int channels = ListenerOutputChannels(
        "Audio system is disabled, so AudioSettings.GetSpectrumData cannot be called. Please check the audio project settings.", system,
        master);
    // Negative means no system or no master group, and the script's array is then left exactly as
    // it was. The zero fill further down is not reached on this path.
    if (channels < 0)
        return;
    if (channel < 0 || channel >= channels)
        Scripting::RaiseArgumentException("AudioListener.GetSpectrumDataHelper failed; invalid channel");
    const int length = scripting_array_length_safe(samples);
    if (length <= 0)
        return;
    float* bands = FloatsOf(samples);
    // Cleared before the remaining tests, so an unsupported array length or a failed read leaves
    // silence in the array and not the results of an earlier call. Scripts often reuse one array
    // from frame to frame.
    std::fill(bands, bands + length, 0.0f);
    // Not every array length can be used as a number of bands; the check is on the length itself,
    // which is the band count. A refused length returns a zeroed array, without an error.
    if (!IsAudioSpectrumBandCount(length))
        return;
    // The transform needs two wave samples for each band, so 256 bands read 512 samples. The
    // vector is created after the last statement that can raise, because an exception would skip
    // its destructor and leak the buffer.
    std::vector<float> wave(size_t(length) * 2, 0.0f);
    // The bands are computed only from a successful read; otherwise the zeros written above
    // remain. The window value is passed on unchecked by this function, for AudioSpectrumOf to
    // interpret.
    if (ReadListenerOutput(*system, *master, wave.data(), int(wave.size()), channel))
        AudioSpectrumOf(wave.data(), length, window, bands);
}

// ---- AudioSource ----

AudioSource* SourceOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioSource>(self); }

// The wrapper's object, or null for a null or destroyed one (no exception).
template<class T>
T* OptionalNative(MonoObject* wrapper)
{
    // Null is a legitimate argument for callers such as the mixer group setter, so it is answered
    // before the wrapper is opened to read its instance ID.
    if (wrapper == nullptr)
        return nullptr;
    // Goes through the instance ID and not through a stored native pointer, so an object that no
    // longer exists turns up as null instead of a dangling address.
    Object* object = PPtr<Object>(Scripting::GetInstanceIDFromScriptingWrapper(wrapper));
    // The class test is what makes the static_cast valid: the ID could belong to an object of
    // another class. Such an object is treated like a missing one and gives null, so callers have
    // one case to handle.
    return object != nullptr && object->IsDerivedFrom(T::GetClassIDStatic()) ? static_cast<T*>(object) : nullptr;
}

// Creates a getter and a setter whose names are joined from the script's property name, which is
// why the property names keep their lower-case first letter here. The getter's result is converted
// to the script's type, such as int for an enum. Any limits on the value are those of the source's
// own setter.
#define VELKA_SOURCE_PROPERTY(Type, name, Getter, Setter)                                    \
    Type AudioSource_Get_##name(MonoObject* self) { return Type(SourceOf(self)->Getter()); } \
    void AudioSource_Set_##name(MonoObject* self, Type value) { SourceOf(self)->Setter(value); }
// This row, for example, defines AudioSource_Get_time and AudioSource_Set_time, the names that the
// get_time and set_time rows of the table refer to. Renaming a property here therefore breaks the
// table at compile time, not when a script runs.
VELKA_SOURCE_PROPERTY(float, time, GetTime, SetTime)
VELKA_SOURCE_PROPERTY(bool, loop, GetLoop, SetLoop)
VELKA_SOURCE_PROPERTY(bool, ignoreListenerVolume, GetIgnoreListenerVolume, SetIgnoreListenerVolume)
VELKA_SOURCE_PROPERTY(bool, playOnAwake, GetPlayOnAwake, SetPlayOnAwake)
VELKA_SOURCE_PROPERTY(bool, ignoreListenerPause, GetIgnoreListenerPause, SetIgnoreListenerPause)
VELKA_SOURCE_PROPERTY(int, velocityUpdateMode, GetVelocityUpdateMode, SetVelocityUpdateMode)
VELKA_SOURCE_PROPERTY(bool, spatialize, GetSpatialize, SetSpatialize)
VELKA_SOURCE_PROPERTY(bool, bypassEffects, GetBypassEffects, SetBypassEffects)
VELKA_SOURCE_PROPERTY(bool, bypassListenerEffects, GetBypassListenerEffects, SetBypassListenerEffects)
VELKA_SOURCE_PROPERTY(bool, bypassReverbZones, GetBypassReverbZones, SetBypassReverbZones)
VELKA_SOURCE_PROPERTY(int, priority, GetPriority, SetPriority)
VELKA_SOURCE_PROPERTY(bool, mute, GetMute, SetMute)
VELKA_SOURCE_PROPERTY(int, rolloffMode, GetRolloffMode, SetRolloffMode)
#undef VELKA_SOURCE_PROPERTY

// Float settings: a non-finite value is refused once, the rest is the source's (its clamps).
#define VELKA_SOURCE_FLOAT_PROPERTY(name, Getter, Setter)                               \
    float AudioSource_Get_##name(MonoObject* self) { return SourceOf(self)->Getter(); } \
    void AudioSource_Set_##name(MonoObject* self, float value)                          \
    {                                                                                   \
        AudioSource* source = SourceOf(self);                                           \
        if (Finite(value, "AudioSource." #name, source->GetInstanceID()))               \
            source->Setter(value);                                                      \
    }
VELKA_SOURCE_FLOAT_PROPERTY(volume, GetVolume, SetVolume)
VELKA_SOURCE_FLOAT_PROPERTY(panStereo, GetPan, SetPan)
VELKA_SOURCE_FLOAT_PROPERTY(spatialBlend, GetSpatialBlend, SetSpatialBlend)
VELKA_SOURCE_FLOAT_PROPERTY(reverbZoneMix, GetReverbZoneMix, SetReverbZoneMix)
VELKA_SOURCE_FLOAT_PROPERTY(dopplerLevel, GetDopplerLevel, SetDopplerLevel)
VELKA_SOURCE_FLOAT_PROPERTY(spread, GetSpread, SetSpread)
VELKA_SOURCE_FLOAT_PROPERTY(minDistance, GetMinDistance, SetMinDistance)
VELKA_SOURCE_FLOAT_PROPERTY(maxDistance, GetMaxDistance, SetMaxDistance)
#undef VELKA_SOURCE_FLOAT_PROPERTY

float AudioSource_GetPitch(MonoObject* self) { return SourceOf(self)->GetPitch(); }
// Checked before the wrapper, so a destroyed source warns the same way.
void AudioSource_SetPitch(MonoObject* self, float pitch)
{
    // True for both positive and negative infinity. Pitch has its own two messages, and they are
    // warnings, which is why it does not use the float property macro with its single error. The
    // instance ID is 0 because no source has been looked up yet.
    if (std::isinf(pitch))
    {
        VELKA_AUDIO_BINDINGS_LOG("Attempt to set pitch to infinite value from script ignored!", kWarning, 0);
        return;
    }
    // NaN needs a test of its own because isinf is false for it. Both tests return before the
    // source is touched, so its pitch stays as it was.
    if (std::isnan(pitch))
    {
        VELKA_AUDIO_BINDINGS_LOG("Attempt to set pitch to NaN value from script ignored!", kWarning, 0);
        return;
    }
    // The wrapper is opened only for a usable pitch. A finite value on a destroyed source
    // therefore raises an exception, while NaN or infinity on the same source gives the warning.
    SourceOf(self)->SetPitch(pitch);
}

// The source counts samples as unsigned while the script property is a signed int, hence the
// conversion in both directions.
int AudioSource_GetTimeSamples(MonoObject* self) { return int(SourceOf(self)->GetTimeSamples()); }
// Negative positions become 0 before the cast. Without the max, -5 would turn into 4294967291 and
// ask for a position far beyond the end of the clip.
void AudioSource_SetTimeSamples(MonoObject* self, int samples) { SourceOf(self)->SetTimeSamples(unsigned(std::max(samples, 0))); }

MonoObject* AudioSource_GetClip(MonoObject* self)
{
    // Passes the source's present clip to the wrapper lookup as it is, so a source without a clip
    // needs no branch here.
    AudioClip* clip = SourceOf(self)->GetClip();
    return Scripting::ScriptingWrapperFor(clip);
}
void AudioSource_SetClip(MonoObject* self, MonoObject* clip)
{
    AudioSource* source = SourceOf(self);
    // The source receives a reference by instance ID and not a resolved pointer, so this function
    // does not look the clip up or test its class. A null argument becomes ID 0, the empty
    // reference, which is how a script takes the clip away.
    source->SetClip(PPtr<AudioClip>(clip != nullptr ? Scripting::GetInstanceIDFromScriptingWrapper(clip) : 0));
}

MonoObject* AudioSource_GetOutputAudioMixerGroup(MonoObject* self)
{
    return Scripting::ScriptingWrapperFor(SourceOf(self)->GetOutputAudioMixerGroup());
}
void AudioSource_SetOutputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    AudioSource* source = SourceOf(self);
    // A null, destroyed or wrongly typed group reaches the source as null, without an exception.
    // The source itself is resolved in the line before and does raise, since a setter without an
    // object has nothing to work on.
    source->SetOutputAudioMixerGroup(OptionalNative<AudioMixerGroup>(group));
}

// The delay here is a whole number of samples, whereas PlayDelayed takes a float and the scheduled
// calls take a double on the time line of the audio clock. Keep the parameter types matched to the
// script declarations, because the internal call passes the raw values.
void AudioSource_Play(MonoObject* self, uint64_t delay) { SourceOf(self)->PlayWithSampleDelay(delay); }
void AudioSource_PlayDelayed(MonoObject* self, float delay) { SourceOf(self)->PlayDelayed(delay); }
void AudioSource_PlayScheduled(MonoObject* self, double time) { SourceOf(self)->PlayScheduled(time); }
void AudioSource_SetScheduledStartTime(MonoObject* self, double time) { SourceOf(self)->SetScheduledStartTime(time); }
void AudioSource_SetScheduledEndTime(MonoObject* self, double time) { SourceOf(self)->SetScheduledEndTime(time); }
void AudioSource_Stop(MonoObject* self) { SourceOf(self)->Stop(true); }
void AudioSource_Pause(MonoObject* self) { SourceOf(self)->Pause(); }
void AudioSource_UnPause(MonoObject* self) { SourceOf(self)->UnPause(); }
bool AudioSource_GetIsPlaying(MonoObject* self) { return SourceOf(self)->IsPlaying(); }

void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // The clip is looked at before the source. A null or destroyed clip therefore makes the call
    // do nothing, even on a destroyed source, which would otherwise raise an exception.
    AudioClip* oneShot = OptionalNative<AudioClip>(clip);
    if (oneShot == nullptr)
        return;
    SourceOf(self)->PlayOneShot(*oneShot, volumeScale);
}

// The script's enum arrives as a plain int, so any number is possible. The range 0 to 3 matches
// the four curves a source has, and both curve functions test it before they hand the type to the
// source.
bool KnownCurveType(int type) { return type >= 0 && type <= 3; }

void AudioSource_SetCustomCurve(MonoObject* self, int type, MonoObject* curve)
{
    // The curve is checked before the source, so a bad curve logs its error with instance ID 0 and
    // does so even for a destroyed source. An empty curve is refused along with null because it
    // has no key to evaluate.
    const AnimationCurve* value = WrapperNativeValue<AnimationCurve>(curve);
    if (value == nullptr || value->GetKeyCount() == 0)
    {
        VELKA_AUDIO_BINDINGS_LOG("AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.", kError, 0);
        return;
    }
    AudioSource* source = SourceOf(self);
    // Tested after the source has been resolved, so that the message can carry the source's ID. An
    // unknown type stores nothing.
    if (!KnownCurveType(type))
    {
        VELKA_AUDIO_BINDINGS_LOG("Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.", kError, source->GetInstanceID());
        return;
    }
    // The curve belongs to the managed wrapper, and the source is given a reference to it for the
    // duration of this call.
    source->SetCustomCurve(type, *value);
}

MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int type)
{
    AudioSource* source = SourceOf(self);
    // An unknown type ends in a logged error and a null curve for the script, so the source is
    // never asked for a curve outside 0 to 3.
    if (!KnownCurveType(type))
    {
        VELKA_AUDIO_BINDINGS_LOG("Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.", kError, source->GetInstanceID());
        return nullptr;
    }
    // The script gets a new object with its own copy of the keys on each call. Editing that copy
    // does not change the source; the script has to pass it back through SetCustomCurve. Two reads
    // also give two different objects.
    return NewScriptingCurve(source->GetCustomCurve(type));
}

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int channel)
{
    // Resolved first, so a destroyed source raises an exception even if the array is empty.
    AudioSource* source = SourceOf(self);
    const int length = scripting_array_length_safe(samples);
    // Only the array length is checked here. In contrast to the listener's version, the channel is
    // passed on to the source without a range check, and no exception is raised for it in this
    // function.
    if (length > 0)
        source->GetOutputData(FloatsOf(samples), length, channel);
}
void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int channel, int window)
{
    AudioSource* source = SourceOf(self);
    const int length = scripting_array_length_safe(samples);
    // The length is the number of bands wanted. The array is not cleared in this function, as it
    // is for the listener; what it holds afterwards is up to GetSpectrumData.
    if (length > 0)
        source->GetSpectrumData(FloatsOf(samples), length, channel, window);
}

// The removed volume members: said, and nothing else (no object is looked at).
#define VELKA_REMOVED_SOURCE_MEMBER(name)                                                                                       \
    float AudioSource_Get_##name(MonoObject*)                                                                                   \
    {                                                                                                                           \
        VELKA_AUDIO_BINDINGS_LOG(#name " is not supported anymore. Use min-, maxDistance and rolloffMode instead.", kError, 0); \
        return 0.0f;                                                                                                            \
    }                                                                                                                           \
    void AudioSource_Set_##name(MonoObject*, float)                                                                             \
    {                                                                                                                           \
        VELKA_AUDIO_BINDINGS_LOG(#name " is not supported anymore. Use min-, maxDistance and rolloffMode instead.", kError, 0); \
    }
// These three pairs keep the old script properties callable: reading gives 0 after the error, and
// writing gives just the error. Since the wrapper is ignored, no exception is raised even for a
// destroyed source. Calls made every frame log every frame.
VELKA_REMOVED_SOURCE_MEMBER(minVolume)
VELKA_REMOVED_SOURCE_MEMBER(maxVolume)
VELKA_REMOVED_SOURCE_MEMBER(rolloffFactor)
#undef VELKA_REMOVED_SOURCE_MEMBER

bool AudioSource_SetSpatializerFloat(MonoObject* self, int index, float value) { return SourceOf(self)->SetSpatializerFloat(index, value); }
bool AudioSource_GetSpatializerFloat(MonoObject* self, int index, float* value)
{
    // The source is resolved before the pointer test, so a destroyed source raises an exception
    // while a null output pointer gives a plain false. The value is written by the source, whose
    // return tells the script whether to trust it.
    AudioSource* source = SourceOf(self);
    return value != nullptr && source->GetSpatializerFloat(index, value);
}

// ---- AudioReverbZone ----

AudioReverbZone* ZoneOf(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioReverbZone>(self); }

// Getters read the zone's fields directly, but writes go through the zone's own methods. Keep that
// split when adding a property, so that the zone learns of each change.
float AudioReverbZone_GetMinDistance(MonoObject* self) { return ZoneOf(self)->m_MinDistance; }
void AudioReverbZone_SetMinDistance(MonoObject* self, float value)
{
    // Resolved before the value is checked, because the error needs the zone's instance ID. A
    // destroyed zone thus raises an exception even when the value is NaN.
    AudioReverbZone* zone = ZoneOf(self);
    if (Finite(value, "AudioReverbZone.minDistance", zone->GetInstanceID()))
        zone->SetMinDistance(value);
}
float AudioReverbZone_GetMaxDistance(MonoObject* self) { return ZoneOf(self)->m_MaxDistance; }
void AudioReverbZone_SetMaxDistance(MonoObject* self, float value)
{
    AudioReverbZone* zone = ZoneOf(self);
    if (Finite(value, "AudioReverbZone.maxDistance", zone->GetInstanceID()))
        zone->SetMaxDistance(value);
}
int AudioReverbZone_GetReverbPreset(MonoObject* self) { return ZoneOf(self)->m_ReverbPreset; }
// Presets go through a dedicated method instead of SetField, and the number is not checked here.
void AudioReverbZone_SetReverbPreset(MonoObject* self, int preset) { ZoneOf(self)->SetReverbPreset(preset); }

// The field is a template argument and not a parameter, so each instantiation is a separate
// function with exactly the signature the script expects. That is what allows the table to list
// one address per property without a hand-written function for each.
template<int AudioReverbZone::*Field>
int GetZoneInt(MonoObject* self)
{
    return ZoneOf(self)->*Field;
}
template<int AudioReverbZone::*Field>
void SetZoneInt(MonoObject* self, int value)
{
    // Takes the member pointer and the value, so that the zone makes the change itself instead of
    // having its member overwritten from outside. Integers have no NaN or infinity, so no check
    // comes before it.
    ZoneOf(self)->SetField(Field, value);
}
template<float AudioReverbZone::*Field>
float GetZoneFloat(MonoObject* self)
{
    return ZoneOf(self)->*Field;
}
template<float AudioReverbZone::*Field>
void SetZoneFloat(MonoObject* self, float value)
{
    AudioReverbZone* zone = ZoneOf(self);
    // The error text names the zone's class and not the property, since the template has no
    // printable name for its field. Finite values of any size are handed to the zone.
    if (FiniteSetting(value, *zone))
        zone->SetField(Field, value);
}
// The delays read and (reflections) write as whole numbers, fraction dropped.
template<float AudioReverbZone::*Field>
float GetZoneWholeFloat(MonoObject* self)
{
    // Truncation is toward zero, so 2.7 reads as 2 and -1.5 as -1. Only the value returned is cut;
    // the field itself keeps its fraction.
    return std::trunc(ZoneOf(self)->*Field);
}
void AudioReverbZone_SetReflectionsDelay(MonoObject* self, float value)
{
    AudioReverbZone* zone = ZoneOf(self);
    // Truncates before storing, in contrast to the reverb delay, which the table binds to the
    // plain float setter. Writing 2.7 stores 2 for the reflections delay but 2.7 for the reverb
    // delay, and both read back as 2. The check comes first, so a non-finite value is never
    // stored.
    if (Finite(value, "AudioReverbZone.reflectionsDelay", zone->GetInstanceID()))
        zone->SetField(&AudioReverbZone::m_ReflectionsDelay, std::trunc(value));
}

// ---- the filters ----

template<class T, float T::*Field>
float GetFilterFloat(MonoObject* self)
{
    // T names the filter class, so the wrapper lookup and the member pointer always agree on the
    // type. A wrapper without a native filter raises an exception before the field is read.
    return Scripting::GetNativeOrRaise<T>(self)->*Field;
}
// Stored, then the filter's effect hears it.
template<class T, float T::*Field>
void SetFilterFloat(MonoObject* self, float value)
{
    T* filter = Scripting::GetNativeOrRaise<T>(self);
    // The test needs the resolved filter for its class name and instance ID. Returning here also
    // skips Update, so a refused value causes no work on the effect.
    if (!FiniteSetting(value, *filter))
        return;
    // The member is written directly, with no limits applied in this function. The order of the
    // two statements matters: Update works from the filter's fields, so calling it first would
    // pass on the old value.
    filter->*Field = value;
    filter->Update();
}

float AudioLowPassFilter_GetCutoffFrequency(MonoObject* self)
{
    // The low-pass cutoff does not use the generic filter getter, because the filter class
    // provides its own script accessors for it next to the custom curve.
    return Scripting::GetNativeOrRaise<AudioLowPassFilter>(self)->GetCutoffFrequencyFromScript();
}
void AudioLowPassFilter_SetCutoffFrequency(MonoObject* self, float value)
{
    AudioLowPassFilter* filter = Scripting::GetNativeOrRaise<AudioLowPassFilter>(self);
    if (!Finite(value, "AudioLowPassFilter.cutoffFrequency", filter->GetInstanceID()))
        return;
    // Store first, then Update, as in the generic setter. The FromScript method stands in for the
    // direct write to the member.
    filter->SetCutoffFrequencyFromScript(value);
    filter->Update();
}
MonoObject* AudioLowPassFilter_GetCustomCutoffCurve(MonoObject* self)
{
    const AnimationCurve& curve = Scripting::GetNativeOrRaise<AudioLowPassFilter>(self)->GetCustomLowpassLevelCurve();
    // A filter without custom keys gives null, which a script can tell apart from a real curve.
    // Otherwise the script receives its own copy, so changes to it take effect only when it is
    // assigned back.
    return curve.GetKeyCount() > 0 ? NewScriptingCurve(curve) : nullptr;
}
void AudioLowPassFilter_SetCustomCutoffCurve(MonoObject* self, MonoObject* curve)
{
    const AnimationCurve* value = WrapperNativeValue<AnimationCurve>(curve);
    // The curve is judged before the filter is resolved, so the error carries instance ID 0 and a
    // destroyed filter with an empty curve logs this instead of raising an exception. A curve once
    // set cannot be removed by assigning null or an empty one.
    if (value == nullptr || value->GetKeyCount() == 0)
    {
        VELKA_AUDIO_BINDINGS_LOG("AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 element.", kError,
                                 0);
        return;
    }
    AudioLowPassFilter* filter = Scripting::GetNativeOrRaise<AudioLowPassFilter>(self);
    // The keys are handed over before Update, so that the refresh already works with the new
    // curve.
    filter->SetCustomLowpassLevelCurve(*value);
    filter->Update();
}
float AudioLowPassFilter_GetLowpassResonanceQ(MonoObject* self)
{
    return Scripting::GetNativeOrRaise<AudioLowPassFilter>(self)->GetLowpassResonanceQ();
}
void AudioLowPassFilter_SetLowpassResonanceQ(MonoObject* self, float value)
{
    AudioLowPassFilter* filter = Scripting::GetNativeOrRaise<AudioLowPassFilter>(self);
    // Only NaN and infinity are stopped here. What happens to a finite value outside the useful
    // range is decided by SetLowpassResonanceQ.
    if (Finite(value, "AudioLowPassFilter.lowpassResonanceQ", filter->GetInstanceID()))
        filter->SetLowpassResonanceQ(value);
}

// The delay is stored as a whole unsigned number but shown to scripts as a float. A float is exact
// for integers up to 16777216; beyond that the value read can differ slightly, so a stored
// 4294967295 reads as 4294967296.
float AudioEchoFilter_GetDelay(MonoObject* self) { return float(Scripting::GetNativeOrRaise<AudioEchoFilter>(self)->m_Delay); }
void AudioEchoFilter_SetDelay(MonoObject* self, float value)
{
    // The field is unsigned, and converting a float outside its range is undefined in C++, so both
    // ends are handled before the cast. 500.9 becomes 500, -3 becomes 0 and 5e9 becomes
    // 4294967295. The upper limit, 4294967040, is the largest float below 2 to the power of 32, so
    // every value that reaches the cast fits.
    AudioEchoFilter* filter = Scripting::GetNativeOrRaise<AudioEchoFilter>(self);
    if (!Finite(value, "AudioEchoFilter.delay", filter->GetInstanceID()))
        return;
    // Whole milliseconds; out-of-range values stop at the stored type's ends.
    filter->m_Delay = value <= 0.0f ? 0u : value >= 4294967040.0f ? 0xFFFFFFFFu : unsigned(value);
    // Needed after the direct write to the field, just as in the generic filter setter, for the
    // running effect to follow the new delay.
    filter->Update();
}

int AudioReverbFilter_GetReverbPreset(MonoObject* self) { return Scripting::GetNativeOrRaise<AudioReverbFilter>(self)->m_ReverbPreset; }
void AudioReverbFilter_SetReverbPreset(MonoObject* self, int preset)
{
    // The preset goes through the filter's own method and not through the generic setter, which
    // handles a single float field.
    Scripting::GetNativeOrRaise<AudioReverbFilter>(self)->SetReverbPreset(preset);
}

// ---- Microphone ----

int DeviceID(AudioManager& manager, ICallString name) { return manager.GetMicrophoneDeviceIDFromName(name.AsUTF8()); }

MonoObject* Microphone_Start(ICallString name, bool loop, int lengthSeconds, int frequency)
{
    AudioManager* manager = Manager();
    // Recording needs a live FMOD system, not just a manager. The test also shows that the manager
    // is non-null, so it can be dereferenced in the next statement.
    if (SystemOf(manager) == nullptr)
        return nullptr;
    // The device is found by name on each call, and the resulting ID is not kept. StartRecord
    // answers with the instance ID of the clip being recorded into, and 0 means that recording did
    // not start.
    const int clip = manager->StartRecord(DeviceID(*manager, name), loop, lengthSeconds, frequency);
    // A failed start is seen by the script as a null clip, with no exception from this function.
    return clip != 0 ? Scripting::ScriptingWrapperForInstanceID(clip) : nullptr;
}
void Microphone_End(ICallString name)
{
    // Here a manager is enough; the system is not tested in this function. Without a manager the
    // call does nothing.
    if (AudioManager* manager = Manager())
        manager->EndRecord(DeviceID(*manager, name));
}
MonoArray* Microphone_GetDevices()
{
    // Stays empty when there is no manager, so the rest of the function builds an array of length
    // zero and needs no special case. Scripts can then loop over the result without a null check.
    std::vector<VelkaStr> names;
    if (AudioManager* manager = Manager())
        names = manager->GetRecordDevices();
    const CommonScriptingClasses* classes = GetCommonScriptingClassesPtr();
    // Uses the cached string class when the common classes are set up, and otherwise asks Mono for
    // it, so the array gets a proper element type in both cases.
    MonoClass* stringClass = classes != nullptr && classes->String != nullptr ? classes->String : monoapi::mono_get_string_class();
    // The elements are references to strings, so the element size is that of a pointer and not of
    // the text. The length is fixed here, which is why all the names are gathered first.
    MonoArray* array = scripting_array_new(stringClass, int(sizeof(MonoString*)), int(names.size()));
    // Each name becomes a new managed string, placed at the same index as in the native list, so
    // the order of devices is kept. Elements are stored through the scripting call and not by
    // writing pointers into the array.
    for (size_t i = 0; i < names.size(); ++i)
        scripting_array_set_object(array, int(i), reinterpret_cast<MonoObject*>(scripting_string_from_engine_string(names[i])));
    return array;
}
bool Microphone_IsRecording(ICallString name)
{
    AudioManager* manager = Manager();
    // The null test short-circuits the device lookup as well, so without a manager the name is not
    // even converted. False therefore covers a missing manager as well as a device that is not
    // recording.
    return manager != nullptr && manager->IsRecording(DeviceID(*manager, name));
}
int Microphone_GetPosition(ICallString name)
{
    AudioManager* manager = Manager();
    // A position of 0 is ambiguous for the script: it is returned at the start of a recording and
    // also without a manager. Scripts that need the difference have to ask IsRecording.
    return manager != nullptr ? int(manager->GetRecordPosition(DeviceID(*manager, name))) : 0;
}
void Microphone_GetDeviceCaps(ICallString name, int* minFrequency, int* maxFrequency)
{
    *minFrequency = 0;
    *maxFrequency = 0;
    // Both outputs are already zero at this point, so without a manager the script reads 0 and 0
    // and not leftover values. The output pointers are written without a test, so the caller has
    // to supply both.
    if (AudioManager* manager = Manager())
        manager->GetRecordDeviceCaps(DeviceID(*manager, name), minFrequency, maxFrequency);
}
} // namespace audiobindings

// The names are written out whole so that a search for one finds its row.
#define VELKA_AUDIO_BINDINGS(X)                                                                                                            \
    X("VelkaEngine.AudioSettings::get_driverCapabilities", audiobindings::AudioSettings_GetDriverCapabilities)                             \
    X("VelkaEngine.AudioSettings::get_speakerMode", audiobindings::AudioSettings_GetSpeakerMode)                                           \
    X("VelkaEngine.AudioSettings::set_speakerMode", audiobindings::AudioSettings_SetSpeakerMode)                                           \
    X("VelkaEngine.AudioSettings::get_dspTime", audiobindings::AudioSettings_GetDSPTime)                                                   \
    X("VelkaEngine.AudioSettings::get_outputSampleRate", audiobindings::AudioSettings_GetOutputSampleRate)                                 \
    X("VelkaEngine.AudioSettings::set_outputSampleRate", audiobindings::AudioSettings_SetOutputSampleRate)                                 \
    X("VelkaEngine.AudioSettings::GetDSPBufferSize", audiobindings::AudioSettings_GetDSPBufferSize)                                        \
    X("VelkaEngine.AudioSettings::SetDSPBufferSize", audiobindings::AudioSettings_SetDSPBufferSize)                                        \
    X("VelkaEngine.AudioSettings::GetConfiguration", audiobindings::AudioSettings_GetConfiguration)                                        \
    X("VelkaEngine.AudioSettings::INTERNAL_CALL_Reset", audiobindings::AudioSettings_Reset)                                                \
    X("VelkaEngine.AudioClip::get_length", audiobindings::AudioClip_GetLength)                                                             \
    X("VelkaEngine.AudioClip::get_samples", audiobindings::AudioClip_GetSamples)                                                           \
    X("VelkaEngine.AudioClip::get_channels", audiobindings::AudioClip_GetChannels)                                                         \
    X("VelkaEngine.AudioClip::get_frequency", audiobindings::AudioClip_GetFrequency)                                                       \
    X("VelkaEngine.AudioClip::get_isReadyToPlay", audiobindings::AudioClip_GetIsReadyToPlay)                                               \
    X("VelkaEngine.AudioClip::get_loadType", audiobindings::AudioClip_GetLoadType)                                                         \
    X("VelkaEngine.AudioClip::LoadAudioData", audiobindings::AudioClip_LoadAudioData)                                                      \
    X("VelkaEngine.AudioClip::UnloadAudioData", audiobindings::AudioClip_UnloadAudioData)                                                  \
    X("VelkaEngine.AudioClip::get_preloadAudioData", audiobindings::AudioClip_GetPreloadAudioData)                                         \
    X("VelkaEngine.AudioClip::get_loadState", audiobindings::AudioClip_GetLoadState)                                                       \
    X("VelkaEngine.AudioClip::get_loadInBackground", audiobindings::AudioClip_GetLoadInBackground)                                         \
    X("VelkaEngine.AudioClip::GetData", audiobindings::AudioClip_GetData)                                                                  \
    X("VelkaEngine.AudioClip::SetData", audiobindings::AudioClip_SetData)                                                                  \
    X("VelkaEngine.AudioClip::Construct_Internal", audiobindings::AudioClip_Construct_Internal)                                            \
    X("VelkaEngine.AudioClip::Init_Internal", audiobindings::AudioClip_Init_Internal)                                                      \
    X("VelkaEngine.AudioListener::get_volume", audiobindings::AudioListener_GetVolume)                                                     \
    X("VelkaEngine.AudioListener::set_volume", audiobindings::AudioListener_SetVolume)                                                     \
    X("VelkaEngine.AudioListener::get_pause", audiobindings::AudioListener_GetPause)                                                       \
    X("VelkaEngine.AudioListener::set_pause", audiobindings::AudioListener_SetPause)                                                       \
    X("VelkaEngine.AudioListener::get_velocityUpdateMode", audiobindings::AudioListener_GetVelocityUpdateMode)                             \
    X("VelkaEngine.AudioListener::set_velocityUpdateMode", audiobindings::AudioListener_SetVelocityUpdateMode)                             \
    X("VelkaEngine.AudioListener::GetOutputDataHelper", audiobindings::AudioListener_GetOutputDataHelper)                                  \
    X("VelkaEngine.AudioListener::GetSpectrumDataHelper", audiobindings::AudioListener_GetSpectrumDataHelper)                              \
    X("VelkaEngine.AudioSource::get_volume", audiobindings::AudioSource_Get_volume)                                                        \
    X("VelkaEngine.AudioSource::set_volume", audiobindings::AudioSource_Set_volume)                                                        \
    X("VelkaEngine.AudioSource::get_pitch", audiobindings::AudioSource_GetPitch)                                                           \
    X("VelkaEngine.AudioSource::set_pitch", audiobindings::AudioSource_SetPitch)                                                           \
    X("VelkaEngine.AudioSource::get_time", audiobindings::AudioSource_Get_time)                                                            \
    X("VelkaEngine.AudioSource::set_time", audiobindings::AudioSource_Set_time)                                                            \
    X("VelkaEngine.AudioSource::get_timeSamples", audiobindings::AudioSource_GetTimeSamples)                                               \
    X("VelkaEngine.AudioSource::set_timeSamples", audiobindings::AudioSource_SetTimeSamples)                                               \
    X("VelkaEngine.AudioSource::get_clip", audiobindings::AudioSource_GetClip)                                                             \
    X("VelkaEngine.AudioSource::set_clip", audiobindings::AudioSource_SetClip)                                                             \
    X("VelkaEngine.AudioSource::get_outputAudioMixerGroup", audiobindings::AudioSource_GetOutputAudioMixerGroup)                           \
    X("VelkaEngine.AudioSource::set_outputAudioMixerGroup", audiobindings::AudioSource_SetOutputAudioMixerGroup)                           \
    X("VelkaEngine.AudioSource::Play", audiobindings::AudioSource_Play)                                                                    \
    X("VelkaEngine.AudioSource::PlayDelayed", audiobindings::AudioSource_PlayDelayed)                                                      \
    X("VelkaEngine.AudioSource::PlayScheduled", audiobindings::AudioSource_PlayScheduled)                                                  \
    X("VelkaEngine.AudioSource::SetScheduledStartTime", audiobindings::AudioSource_SetScheduledStartTime)                                  \
    X("VelkaEngine.AudioSource::SetScheduledEndTime", audiobindings::AudioSource_SetScheduledEndTime)                                      \
    X("VelkaEngine.AudioSource::Stop", audiobindings::AudioSource_Stop)                                                                    \
    X("VelkaEngine.AudioSource::INTERNAL_CALL_Pause", audiobindings::AudioSource_Pause)                                                    \
    X("VelkaEngine.AudioSource::INTERNAL_CALL_UnPause", audiobindings::AudioSource_UnPause)                                                \
    X("VelkaEngine.AudioSource::get_isPlaying", audiobindings::AudioSource_GetIsPlaying)                                                   \
    X("VelkaEngine.AudioSource::PlayOneShot", audiobindings::AudioSource_PlayOneShot)                                                      \
    X("VelkaEngine.AudioSource::get_loop", audiobindings::AudioSource_Get_loop)                                                            \
    X("VelkaEngine.AudioSource::set_loop", audiobindings::AudioSource_Set_loop)                                                            \
    X("VelkaEngine.AudioSource::get_ignoreListenerVolume", audiobindings::AudioSource_Get_ignoreListenerVolume)                            \
    X("VelkaEngine.AudioSource::set_ignoreListenerVolume", audiobindings::AudioSource_Set_ignoreListenerVolume)                            \
    X("VelkaEngine.AudioSource::get_playOnAwake", audiobindings::AudioSource_Get_playOnAwake)                                              \
    X("VelkaEngine.AudioSource::set_playOnAwake", audiobindings::AudioSource_Set_playOnAwake)                                              \
    X("VelkaEngine.AudioSource::get_ignoreListenerPause", audiobindings::AudioSource_Get_ignoreListenerPause)                              \
    X("VelkaEngine.AudioSource::set_ignoreListenerPause", audiobindings::AudioSource_Set_ignoreListenerPause)                              \
    X("VelkaEngine.AudioSource::get_velocityUpdateMode", audiobindings::AudioSource_Get_velocityUpdateMode)                                \
    X("VelkaEngine.AudioSource::set_velocityUpdateMode", audiobindings::AudioSource_Set_velocityUpdateMode)                                \
    X("VelkaEngine.AudioSource::get_panStereo", audiobindings::AudioSource_Get_panStereo)                                                  \
    X("VelkaEngine.AudioSource::set_panStereo", audiobindings::AudioSource_Set_panStereo)                                                  \
    X("VelkaEngine.AudioSource::get_spatialBlend", audiobindings::AudioSource_Get_spatialBlend)                                            \
    X("VelkaEngine.AudioSource::set_spatialBlend", audiobindings::AudioSource_Set_spatialBlend)                                            \
    X("VelkaEngine.AudioSource::get_spatialize", audiobindings::AudioSource_Get_spatialize)                                                \
    X("VelkaEngine.AudioSource::set_spatialize", audiobindings::AudioSource_Set_spatialize)                                                \
    X("VelkaEngine.AudioSource::SetCustomCurve", audiobindings::AudioSource_SetCustomCurve)                                                \
    X("VelkaEngine.AudioSource::GetCustomCurve", audiobindings::AudioSource_GetCustomCurve)                                                \
    X("VelkaEngine.AudioSource::get_reverbZoneMix", audiobindings::AudioSource_Get_reverbZoneMix)                                          \
    X("VelkaEngine.AudioSource::set_reverbZoneMix", audiobindings::AudioSource_Set_reverbZoneMix)                                          \
    X("VelkaEngine.AudioSource::get_bypassEffects", audiobindings::AudioSource_Get_bypassEffects)                                          \
    X("VelkaEngine.AudioSource::set_bypassEffects", audiobindings::AudioSource_Set_bypassEffects)                                          \
    X("VelkaEngine.AudioSource::get_bypassListenerEffects", audiobindings::AudioSource_Get_bypassListenerEffects)                          \
    X("VelkaEngine.AudioSource::set_bypassListenerEffects", audiobindings::AudioSource_Set_bypassListenerEffects)                          \
    X("VelkaEngine.AudioSource::get_bypassReverbZones", audiobindings::AudioSource_Get_bypassReverbZones)                                  \
    X("VelkaEngine.AudioSource::set_bypassReverbZones", audiobindings::AudioSource_Set_bypassReverbZones)                                  \
    X("VelkaEngine.AudioSource::get_dopplerLevel", audiobindings::AudioSource_Get_dopplerLevel)                                            \
    X("VelkaEngine.AudioSource::set_dopplerLevel", audiobindings::AudioSource_Set_dopplerLevel)                                            \
    X("VelkaEngine.AudioSource::get_spread", audiobindings::AudioSource_Get_spread)                                                        \
    X("VelkaEngine.AudioSource::set_spread", audiobindings::AudioSource_Set_spread)                                                        \
    X("VelkaEngine.AudioSource::get_priority", audiobindings::AudioSource_Get_priority)                                                    \
    X("VelkaEngine.AudioSource::set_priority", audiobindings::AudioSource_Set_priority)                                                    \
    X("VelkaEngine.AudioSource::get_mute", audiobindings::AudioSource_Get_mute)                                                            \
    X("VelkaEngine.AudioSource::set_mute", audiobindings::AudioSource_Set_mute)                                                            \
    X("VelkaEngine.AudioSource::get_minDistance", audiobindings::AudioSource_Get_minDistance)                                              \
    X("VelkaEngine.AudioSource::set_minDistance", audiobindings::AudioSource_Set_minDistance)                                              \
    X("VelkaEngine.AudioSource::get_maxDistance", audiobindings::AudioSource_Get_maxDistance)                                              \
    X("VelkaEngine.AudioSource::set_maxDistance", audiobindings::AudioSource_Set_maxDistance)                                              \
    X("VelkaEngine.AudioSource::get_rolloffMode", audiobindings::AudioSource_Get_rolloffMode)                                              \
    X("VelkaEngine.AudioSource::set_rolloffMode", audiobindings::AudioSource_Set_rolloffMode)                                              \
    X("VelkaEngine.AudioSource::GetOutputDataHelper", audiobindings::AudioSource_GetOutputDataHelper)                                      \
    X("VelkaEngine.AudioSource::GetSpectrumDataHelper", audiobindings::AudioSource_GetSpectrumDataHelper)                                  \
    X("VelkaEngine.AudioSource::get_minVolume", audiobindings::AudioSource_Get_minVolume)                                                  \
    X("VelkaEngine.AudioSource::set_minVolume", audiobindings::AudioSource_Set_minVolume)                                                  \
    X("VelkaEngine.AudioSource::get_maxVolume", audiobindings::AudioSource_Get_maxVolume)                                                  \
    X("VelkaEngine.AudioSource::set_maxVolume", audiobindings::AudioSource_Set_maxVolume)                                                  \
    X("VelkaEngine.AudioSource::get_rolloffFactor", audiobindings::AudioSource_Get_rolloffFactor)                                          \
    X("VelkaEngine.AudioSource::set_rolloffFactor", audiobindings::AudioSource_Set_rolloffFactor)                                          \
    X("VelkaEngine.AudioSource::SetSpatializerFloat", audiobindings::AudioSource_SetSpatializerFloat)                                      \
    X("VelkaEngine.AudioSource::GetSpatializerFloat", audiobindings::AudioSource_GetSpatializerFloat)                                      \
    X("VelkaEngine.AudioReverbZone::get_minDistance", audiobindings::AudioReverbZone_GetMinDistance)                                       \
    X("VelkaEngine.AudioReverbZone::set_minDistance", audiobindings::AudioReverbZone_SetMinDistance)                                       \
    X("VelkaEngine.AudioReverbZone::get_maxDistance", audiobindings::AudioReverbZone_GetMaxDistance)                                       \
    X("VelkaEngine.AudioReverbZone::set_maxDistance", audiobindings::AudioReverbZone_SetMaxDistance)                                       \
    X("VelkaEngine.AudioReverbZone::get_reverbPreset", audiobindings::AudioReverbZone_GetReverbPreset)                                     \
    X("VelkaEngine.AudioReverbZone::set_reverbPreset", audiobindings::AudioReverbZone_SetReverbPreset)                                     \
    X("VelkaEngine.AudioReverbZone::get_room", audiobindings::GetZoneInt<&AudioReverbZone::m_Room>)                                        \
    X("VelkaEngine.AudioReverbZone::set_room", audiobindings::SetZoneInt<&AudioReverbZone::m_Room>)                                        \
    X("VelkaEngine.AudioReverbZone::get_roomHF", audiobindings::GetZoneInt<&AudioReverbZone::m_RoomHF>)                                    \
    X("VelkaEngine.AudioReverbZone::set_roomHF", audiobindings::SetZoneInt<&AudioReverbZone::m_RoomHF>)                                    \
    X("VelkaEngine.AudioReverbZone::get_roomLF", audiobindings::GetZoneInt<&AudioReverbZone::m_RoomLF>)                                    \
    X("VelkaEngine.AudioReverbZone::set_roomLF", audiobindings::SetZoneInt<&AudioReverbZone::m_RoomLF>)                                    \
    X("VelkaEngine.AudioReverbZone::get_decayTime", audiobindings::GetZoneFloat<&AudioReverbZone::m_DecayTime>)                            \
    X("VelkaEngine.AudioReverbZone::set_decayTime", audiobindings::SetZoneFloat<&AudioReverbZone::m_DecayTime>)                            \
    X("VelkaEngine.AudioReverbZone::get_decayHFRatio", audiobindings::GetZoneFloat<&AudioReverbZone::m_DecayHFRatio>)                      \
    X("VelkaEngine.AudioReverbZone::set_decayHFRatio", audiobindings::SetZoneFloat<&AudioReverbZone::m_DecayHFRatio>)                      \
    X("VelkaEngine.AudioReverbZone::get_reflections", audiobindings::GetZoneInt<&AudioReverbZone::m_Reflections>)                          \
    X("VelkaEngine.AudioReverbZone::set_reflections", audiobindings::SetZoneInt<&AudioReverbZone::m_Reflections>)                          \
    X("VelkaEngine.AudioReverbZone::get_reflectionsDelay", audiobindings::GetZoneWholeFloat<&AudioReverbZone::m_ReflectionsDelay>)         \
    X("VelkaEngine.AudioReverbZone::set_reflectionsDelay", audiobindings::AudioReverbZone_SetReflectionsDelay)                             \
    X("VelkaEngine.AudioReverbZone::get_reverb", audiobindings::GetZoneInt<&AudioReverbZone::m_Reverb>)                                    \
    X("VelkaEngine.AudioReverbZone::set_reverb", audiobindings::SetZoneInt<&AudioReverbZone::m_Reverb>)                                    \
    X("VelkaEngine.AudioReverbZone::get_reverbDelay", audiobindings::GetZoneWholeFloat<&AudioReverbZone::m_ReverbDelay>)                   \
    X("VelkaEngine.AudioReverbZone::set_reverbDelay", audiobindings::SetZoneFloat<&AudioReverbZone::m_ReverbDelay>)                        \
    X("VelkaEngine.AudioReverbZone::get_HFReference", audiobindings::GetZoneFloat<&AudioReverbZone::m_HFReference>)                        \
    X("VelkaEngine.AudioReverbZone::set_HFReference", audiobindings::SetZoneFloat<&AudioReverbZone::m_HFReference>)                        \
    X("VelkaEngine.AudioReverbZone::get_LFReference", audiobindings::GetZoneFloat<&AudioReverbZone::m_LFReference>)                        \
    X("VelkaEngine.AudioReverbZone::set_LFReference", audiobindings::SetZoneFloat<&AudioReverbZone::m_LFReference>)                        \
    X("VelkaEngine.AudioReverbZone::get_roomRolloffFactor", audiobindings::GetZoneFloat<&AudioReverbZone::m_RoomRolloffFactor>)            \
    X("VelkaEngine.AudioReverbZone::set_roomRolloffFactor", audiobindings::SetZoneFloat<&AudioReverbZone::m_RoomRolloffFactor>)            \
    X("VelkaEngine.AudioReverbZone::get_diffusion", audiobindings::GetZoneFloat<&AudioReverbZone::m_Diffusion>)                            \
    X("VelkaEngine.AudioReverbZone::set_diffusion", audiobindings::SetZoneFloat<&AudioReverbZone::m_Diffusion>)                            \
    X("VelkaEngine.AudioReverbZone::get_density", audiobindings::GetZoneFloat<&AudioReverbZone::m_Density>)                                \
    X("VelkaEngine.AudioReverbZone::set_density", audiobindings::SetZoneFloat<&AudioReverbZone::m_Density>)                                \
    X("VelkaEngine.AudioLowPassFilter::get_cutoffFrequency", audiobindings::AudioLowPassFilter_GetCutoffFrequency)                         \
    X("VelkaEngine.AudioLowPassFilter::set_cutoffFrequency", audiobindings::AudioLowPassFilter_SetCutoffFrequency)                         \
    X("VelkaEngine.AudioLowPassFilter::get_customCutoffCurve", audiobindings::AudioLowPassFilter_GetCustomCutoffCurve)                     \
    X("VelkaEngine.AudioLowPassFilter::set_customCutoffCurve", audiobindings::AudioLowPassFilter_SetCustomCutoffCurve)                     \
    X("VelkaEngine.AudioLowPassFilter::get_lowpassResonanceQ", audiobindings::AudioLowPassFilter_GetLowpassResonanceQ)                     \
    X("VelkaEngine.AudioLowPassFilter::set_lowpassResonanceQ", audiobindings::AudioLowPassFilter_SetLowpassResonanceQ)                     \
    X("VelkaEngine.AudioHighPassFilter::get_cutoffFrequency",                                                                              \
      (audiobindings::GetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_CutoffFrequency>))                                       \
    X("VelkaEngine.AudioHighPassFilter::set_cutoffFrequency",                                                                              \
      (audiobindings::SetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_CutoffFrequency>))                                       \
    X("VelkaEngine.AudioHighPassFilter::get_highpassResonanceQ",                                                                           \
      (audiobindings::GetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_HighpassResonanceQ>))                                    \
    X("VelkaEngine.AudioHighPassFilter::set_highpassResonanceQ",                                                                           \
      (audiobindings::SetFilterFloat<AudioHighPassFilter, &AudioHighPassFilter::m_HighpassResonanceQ>))                                    \
    X("VelkaEngine.AudioDistortionFilter::get_distortionLevel",                                                                            \
      (audiobindings::GetFilterFloat<AudioDistortionFilter, &AudioDistortionFilter::m_DistortionLevel>))                                   \
    X("VelkaEngine.AudioDistortionFilter::set_distortionLevel",                                                                            \
      (audiobindings::SetFilterFloat<AudioDistortionFilter, &AudioDistortionFilter::m_DistortionLevel>))                                   \
    X("VelkaEngine.AudioEchoFilter::get_delay", audiobindings::AudioEchoFilter_GetDelay)                                                   \
    X("VelkaEngine.AudioEchoFilter::set_delay", audiobindings::AudioEchoFilter_SetDelay)                                                   \
    X("VelkaEngine.AudioEchoFilter::get_decayRatio", (audiobindings::GetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DecayRatio>))     \
    X("VelkaEngine.AudioEchoFilter::set_decayRatio", (audiobindings::SetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DecayRatio>))     \
    X("VelkaEngine.AudioEchoFilter::get_dryMix", (audiobindings::GetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DryMix>))             \
    X("VelkaEngine.AudioEchoFilter::set_dryMix", (audiobindings::SetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_DryMix>))             \
    X("VelkaEngine.AudioEchoFilter::get_wetMix", (audiobindings::GetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_WetMix>))             \
    X("VelkaEngine.AudioEchoFilter::set_wetMix", (audiobindings::SetFilterFloat<AudioEchoFilter, &AudioEchoFilter::m_WetMix>))             \
    X("VelkaEngine.AudioChorusFilter::get_dryMix", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_DryMix>))       \
    X("VelkaEngine.AudioChorusFilter::set_dryMix", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_DryMix>))       \
    X("VelkaEngine.AudioChorusFilter::get_wetMix1", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix1>))     \
    X("VelkaEngine.AudioChorusFilter::set_wetMix1", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix1>))     \
    X("VelkaEngine.AudioChorusFilter::get_wetMix2", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix2>))     \
    X("VelkaEngine.AudioChorusFilter::set_wetMix2", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix2>))     \
    X("VelkaEngine.AudioChorusFilter::get_wetMix3", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix3>))     \
    X("VelkaEngine.AudioChorusFilter::set_wetMix3", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_WetMix3>))     \
    X("VelkaEngine.AudioChorusFilter::get_delay", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Delay>))         \
    X("VelkaEngine.AudioChorusFilter::set_delay", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Delay>))         \
    X("VelkaEngine.AudioChorusFilter::get_rate", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Rate>))           \
    X("VelkaEngine.AudioChorusFilter::set_rate", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Rate>))           \
    X("VelkaEngine.AudioChorusFilter::get_depth", (audiobindings::GetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Depth>))         \
    X("VelkaEngine.AudioChorusFilter::set_depth", (audiobindings::SetFilterFloat<AudioChorusFilter, &AudioChorusFilter::m_Depth>))         \
    X("VelkaEngine.AudioChorusFilter::get_feedback", SharedInternalCall::ReturnZeroFloat)                                                  \
    X("VelkaEngine.AudioChorusFilter::set_feedback", SharedInternalCall::DoNothing)                                                        \
    X("VelkaEngine.AudioReverbFilter::get_reverbPreset", audiobindings::AudioReverbFilter_GetReverbPreset)                                 \
    X("VelkaEngine.AudioReverbFilter::set_reverbPreset", audiobindings::AudioReverbFilter_SetReverbPreset)                                 \
    X("VelkaEngine.AudioReverbFilter::get_dryLevel", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DryLevel>))   \
    X("VelkaEngine.AudioReverbFilter::set_dryLevel", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DryLevel>))   \
    X("VelkaEngine.AudioReverbFilter::get_room", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Room>))           \
    X("VelkaEngine.AudioReverbFilter::set_room", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Room>))           \
    X("VelkaEngine.AudioReverbFilter::get_roomHF", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_RoomHF>))       \
    X("VelkaEngine.AudioReverbFilter::set_roomHF", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_RoomHF>))       \
    X("VelkaEngine.AudioReverbFilter::get_roomRolloff",                                                                                    \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_RoomRolloff>))                                               \
    X("VelkaEngine.AudioReverbFilter::set_roomRolloff",                                                                                    \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_RoomRolloff>))                                               \
    X("VelkaEngine.AudioReverbFilter::get_decayTime", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DecayTime>)) \
    X("VelkaEngine.AudioReverbFilter::set_decayTime", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DecayTime>)) \
    X("VelkaEngine.AudioReverbFilter::get_decayHFRatio",                                                                                   \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DecayHFRatio>))                                              \
    X("VelkaEngine.AudioReverbFilter::set_decayHFRatio",                                                                                   \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_DecayHFRatio>))                                              \
    X("VelkaEngine.AudioReverbFilter::get_reflectionsLevel",                                                                               \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReflectionsLevel>))                                          \
    X("VelkaEngine.AudioReverbFilter::set_reflectionsLevel",                                                                               \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReflectionsLevel>))                                          \
    X("VelkaEngine.AudioReverbFilter::get_reflectionsDelay",                                                                               \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReflectionsDelay>))                                          \
    X("VelkaEngine.AudioReverbFilter::set_reflectionsDelay",                                                                               \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReflectionsDelay>))                                          \
    X("VelkaEngine.AudioReverbFilter::get_reverbLevel",                                                                                    \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReverbLevel>))                                               \
    X("VelkaEngine.AudioReverbFilter::set_reverbLevel",                                                                                    \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReverbLevel>))                                               \
    X("VelkaEngine.AudioReverbFilter::get_reverbDelay",                                                                                    \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReverbDelay>))                                               \
    X("VelkaEngine.AudioReverbFilter::set_reverbDelay",                                                                                    \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_ReverbDelay>))                                               \
    X("VelkaEngine.AudioReverbFilter::get_diffusion", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Diffusion>)) \
    X("VelkaEngine.AudioReverbFilter::set_diffusion", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Diffusion>)) \
    X("VelkaEngine.AudioReverbFilter::get_density", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Density>))     \
    X("VelkaEngine.AudioReverbFilter::set_density", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_Density>))     \
    X("VelkaEngine.AudioReverbFilter::get_hfReference",                                                                                    \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_HFReference>))                                               \
    X("VelkaEngine.AudioReverbFilter::set_hfReference",                                                                                    \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_HFReference>))                                               \
    X("VelkaEngine.AudioReverbFilter::get_roomLF", (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_RoomLF>))       \
    X("VelkaEngine.AudioReverbFilter::set_roomLF", (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_RoomLF>))       \
    X("VelkaEngine.AudioReverbFilter::get_lfReference",                                                                                    \
      (audiobindings::GetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_LFReference>))                                               \
    X("VelkaEngine.AudioReverbFilter::set_lfReference",                                                                                    \
      (audiobindings::SetFilterFloat<AudioReverbFilter, &AudioReverbFilter::m_LFReference>))                                               \
    X("VelkaEngine.Microphone::Start", audiobindings::Microphone_Start)                                                                    \
    X("VelkaEngine.Microphone::End", audiobindings::Microphone_End)                                                                        \
    X("VelkaEngine.Microphone::get_devices", audiobindings::Microphone_GetDevices)                                                         \
    X("VelkaEngine.Microphone::IsRecording", audiobindings::Microphone_IsRecording)                                                        \
    X("VelkaEngine.Microphone::GetPosition", audiobindings::Microphone_GetPosition)                                                        \
    X("VelkaEngine.Microphone::GetDeviceCaps", audiobindings::Microphone_GetDeviceCaps)
// Builds the table from the X rows, which hold each script name beside its function so that the
// two cannot drift apart. Rows whose function is a template with two arguments are in parentheses,
// because the preprocessor would otherwise split them at the inner comma. The assertion below
// counts 213 rows plus one further entry, so adding or removing a row means changing that number.
VELKA_INTERNAL_CALL_TABLE(kAudioBindings, VELKA_AUDIO_BINDINGS)
#undef VELKA_AUDIO_BINDINGS

static_assert(sizeof(kAudioBindingsNames) / sizeof(kAudioBindingsNames[0]) == 213 + 1, "the audio table's names");

// The one function here outside the namespace, and the way the module makes these calls known to
// the script runtime. It passes on the whole table at once, so a new binding needs just a row
// above and no change here.
void RegisterAudioBindings() { RegisterInternalCallTable(kAudioBindings); }

#undef VELKA_AUDIO_BINDINGS_LOG
#undef VELKA_AUDIO_BINDINGS_REPORT
