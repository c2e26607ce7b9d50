#pragma once
// The sound layer: system, sounds, channels, channel groups, DSP units and
// reverbs, shaped like the interface the audio code calls, running over
// OpenAL Soft. Objects are made by the System and live until released (or,
// for channels, until the System is released; a channel that has ended
// answers FMOD_ERR_INVALID_HANDLE).
//
// Real: one mix of OpenAL sources rendered through an ALC loopback device,
// played on the default output device by a mixer thread, or, when none opens
// or the no-sound output is chosen, rendered at each System::update for the
// elapsed time (System::setLoopbackTimeSource) and handed to tests through
// System::renderLoopback. Decoders: PCM WAV and AIFF (our reader), Ogg Vorbis,
// MP3, tracker modules, and the sound bank of our own (SoundDecoders.h).
// Channel volume, pitch and frequency, mute, pause, loop, position, pan,
// DSP-clock start/end/pause delays, end callbacks, the group tree (volume,
// pitch, pause, mute), the DSP clock, and DSP units (custom read callbacks,
// the built-in low-pass, high-pass, echo, chorus, distortion and reverb,
// SoundEffects.h) on channel groups: the master's run
// on the mixed block; any other group carrying units mixes its channels on
// a loopback sub-device of its own, runs them on that block and adds it into
// its parent's mix. Sounds of more than two channels (WAV's channel order;
// Vorbis files are put in it) are mixed down to the stereo mix as they are
// uploaded: fronts to their side, centres to both and surrounds to their
// side at -3 dB, the low-frequency channel left out. Mono channels are panned
// by the layer with constant power (OpenAL's own panning is measured once
// and evened out); a 3D channel's side in the listener's frame moves its pan
// by its pan level (spread narrows it), its distance gain comes from the
// rolloff callback (else min / distance, held at max), and OpenAL shifts it
// by its radial speed (Doppler level, Doppler scale, distance factor). The
// file-system callbacks, non-blocking opens read and decoded on a worker
// thread, user sounds filled by a PCM read callback, sample lock/unlock.
// 3D reverbs: each active zone's reverb of the whole mix is added to it,
// weighted by the listener's distance to the zone (1 within its minimum
// distance, falling linearly to 0 at its maximum).
// The memory callbacks (Memory_Initialize) serve the decoded sample data
// (FMOD_MEMORY_SAMPLEDATA); the layer's other containers use the process heap.
// Recorded only (stored, read back, no effect on the mix): the system's and
// channels' reverb properties, cone orientation, priority, loop count (a loop is endless),
// the rolloff scale, the system callbacks, speaker mode, stream
// buffer size, loop points. With file callbacks of the caller's own
// (exinfo useropen) the name is handed to them as it is, never read as
// text; FMOD_OPENRAW takes the bytes as PCM of the exinfo's format. A channel playing
// a stream queues blocks of decodebuffersize frames (4096 without one) as
// the mix plays them (in the mix, under its lock): WAV, AIFF, Ogg Vorbis
// and MP3 file streams are decoded from their file, which stays open until the
// sound is released (seek, loop and end as samples do; a file whose bytes
// have not arrived yet, read answering FMOD_ERR_NOTREADY, starves the
// channel without ending it, and a seek there answers FMOD_ERR_NOTREADY);
// a file stream plays on one channel at a time (playing it again ends the
// other); a bank's subsounds each stream from their part of the file.
// Tracker streams (and an MP3 whose length cannot be told) are decoded
// whole when opened.
// Endless user streams (FMOD_OPENUSER | FMOD_CREATESTREAM, length
// 0xFFFFFFFF) pull their read callback; they neither
// seek (setPosition only to where they are) nor loop, and end only when stopped. Multi-channel sounds
// play their channels straight to the outputs (no pan or 3D position).
// Not supported (FMOD_ERR_UNSUPPORTED): DSP units on a channel itself, other
// built-in unit types. Recording fills the sound's data;
// a channel playing it hears the new data once the recording ends.
// A custom unit whose create callback fails is not made; createDSP answers
// the callback's result.
//
// Threads: every call comes from one thread (the engine's main thread);
// DSP read callbacks run on the mixer thread (or inside update/renderLoopback),
// file callbacks of non-blocking opens on the open worker.
#include <cstdint>

struct FMOD_CHANNEL;
struct FMOD_SOUND;
struct FMOD_DSP;

enum FMOD_RESULT
{
    FMOD_OK = 0,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZED = 31,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_FORMAT = 59,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_SUBSOUNDS = 74,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
};

// The text of a result; "Unknown error." for a code the layer does not use.
const char* FMOD_ErrorString(FMOD_RESULT result);

typedef unsigned int FMOD_MODE;
enum : FMOD_MODE
{
    FMOD_DEFAULT = 0,
    FMOD_LOOP_OFF = 0x1,
    FMOD_LOOP_NORMAL = 0x2,
    FMOD_LOOP_BIDI = 0x4,
    FMOD_2D = 0x8,
    FMOD_3D = 0x10,
    FMOD_HARDWARE = 0x20,
    FMOD_SOFTWARE = 0x40,
    FMOD_CREATESTREAM = 0x80,
    FMOD_CREATESAMPLE = 0x100,
    FMOD_CREATECOMPRESSEDSAMPLE = 0x200,
    FMOD_OPENUSER = 0x400,
    FMOD_OPENMEMORY = 0x800,
    FMOD_OPENRAW = 0x1000,
    FMOD_ACCURATETIME = 0x4000,
    FMOD_MPEGSEARCH = 0x8000,
    FMOD_NONBLOCKING = 0x10000,
    FMOD_IGNORETAGS = 0x20000,
};

typedef unsigned int FMOD_INITFLAGS;
enum : FMOD_INITFLAGS
{
    FMOD_INIT_NORMAL = 0
};

typedef unsigned int FMOD_TIMEUNIT;
enum : FMOD_TIMEUNIT
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
    FMOD_TIMEUNIT_RAWBYTES = 0x8,
};

typedef unsigned int FMOD_CAPS;
enum : FMOD_CAPS
{
    FMOD_CAPS_NONE = 0,
    FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x8,
    FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x10,
    FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x20,
    FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x40,
    FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x80,
};

// Layer extension: record drivers of a script's own in place of the capture
// devices (tests; the machine may have no microphone). read fills up to
// maxFrames mono samples for a recording at `rate` and answers how many it
// gave; each System::update takes what it gives. A null table (count 0)
// brings back the capture devices. Process-wide; main thread.
struct FMOD_RECORD_SCRIPT
{
    const char* name;
    FMOD_CAPS caps;
    int minFrequency, maxFrequency;
    unsigned int (*read)(void* user, float* out, unsigned int maxFrames, int rate);
    void* user;
};
FMOD_RESULT FMOD_SetRecordScript(const FMOD_RECORD_SCRIPT* drivers, int count);

typedef unsigned int FMOD_MEMORY_TYPE;
enum : FMOD_MEMORY_TYPE
{
    FMOD_MEMORY_NORMAL = 0,
    FMOD_MEMORY_STREAM_FILE = 1,
    FMOD_MEMORY_STREAM_DECODE = 2,
    FMOD_MEMORY_SAMPLEDATA = 4,
    FMOD_MEMORY_DSP_BUFFER = 8,
    FMOD_MEMORY_ALL = 0xFFFFFFFF
};

enum FMOD_OUTPUTTYPE
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 1, // the loopback: rendered into memory
    FMOD_OUTPUTTYPE_OPENAL = 2,  // the default ALC device
};

enum FMOD_SPEAKERMODE
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    FMOD_SPEAKERMODE_SRS5_1_MATRIX = 7,
};

enum FMOD_SOUND_FORMAT
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    FMOD_SOUND_FORMAT_MPEG = 6,
    FMOD_SOUND_FORMAT_VORBIS = 7,
    FMOD_SOUND_FORMAT_TRACKER = 8,
};

enum FMOD_SOUND_TYPE
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    FMOD_SOUND_TYPE_AIFF = 1,
    FMOD_SOUND_TYPE_FSB = 8, // a sound bank (ours: SoundBank.h)
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 19,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_OPENSTATE
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_DSP_RESAMPLER
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
    FMOD_DSP_RESAMPLER_CUBIC = 2,
    FMOD_DSP_RESAMPLER_SPLINE = 3,
};

enum FMOD_DELAYTYPE
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_CHANNELINDEX
{
    FMOD_CHANNEL_FREE = -1,
    FMOD_CHANNEL_REUSE = -2,
};

enum FMOD_CHANNEL_CALLBACKTYPE
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
};

enum FMOD_SYSTEM_CALLBACKTYPE
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
};

// Any int converts: stored data names unit types the layer may not have.
enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    FMOD_DSP_TYPE_LOWPASS = 1,
    FMOD_DSP_TYPE_HIGHPASS = 2,
    FMOD_DSP_TYPE_ECHO = 3,
    FMOD_DSP_TYPE_CHORUS = 4,
    FMOD_DSP_TYPE_DISTORTION = 5,
    FMOD_DSP_TYPE_SFXREVERB = 6,
};

struct FMOD_VECTOR
{
    float x, y, z;
};

struct FMOD_GUID
{
    unsigned int Data1;
    unsigned short Data2, Data3;
    unsigned char Data4[8];
};

// Per-channel reverb send; recorded only.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    void* ConnectionPoint;
};

// A reverb environment; recorded only.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room, RoomHF, RoomLF;
    float DecayTime, DecayHFRatio, DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay, ModulationTime, ModulationDepth, HFReference, LFReference, Diffusion, Density;
    unsigned int Flags;
};

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREADCALLBACK)(void* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);
typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type, const char* sourcestr);
typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD_SOUND* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD_SOUND* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);
typedef FMOD_RESULT (*FMOD_SOUND_NONBLOCKCALLBACK)(FMOD_SOUND* sound, FMOD_RESULT result);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(void* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
// The distance gain of a 3D channel (the layer turns OpenAL's own model off).
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD_CHANNEL* channel, float distance);

struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;               // sizeof(FMOD_CREATESOUNDEXINFO)
    unsigned int length;      // bytes to read (file or memory); for user sounds the PCM byte length
    unsigned int fileoffset;  // where the data starts in the file
    int numchannels;          // user and raw sounds
    int defaultfrequency;     // user and raw sounds
    FMOD_SOUND_FORMAT format; // user and raw sounds
    unsigned int decodebuffersize;
    int initialsubsound;
    int numsubsounds;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    FMOD_SOUND_NONBLOCKCALLBACK nonblockcallback;
    FMOD_SOUND_TYPE suggestedsoundtype;
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    void* userdata;
};

struct FMOD_DSP_STATE
{
    FMOD_DSP* instance; // the FMOD::DSP
    void* plugindata;   // the DSP's user data
    unsigned short speakermask;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* dsp_state);
// Reads `length` frames of `inchannels` floats and writes `outchannels` floats per frame.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* dsp_state, float* inbuffer, float* outbuffer, unsigned int length,
                                             int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min, max, defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    void* userdata;
};

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;

FMOD_RESULT System_Create(System** system);
FMOD_RESULT Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc,
                              FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE memtypeflags);
FMOD_RESULT Debug_SetLevel(unsigned int level);

class System
{
public:
    FMOD_RESULT release();

    FMOD_RESULT setOutput(FMOD_OUTPUTTYPE output);
    FMOD_RESULT getOutput(FMOD_OUTPUTTYPE* output);
    FMOD_RESULT getNumDrivers(int* numdrivers);
    FMOD_RESULT getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getDriverCaps(int id, FMOD_CAPS* caps, int* controlpaneloutputrate, FMOD_SPEAKERMODE* controlpanelspeakermode);
    FMOD_RESULT setDriver(int driver);
    FMOD_RESULT getDriver(int* driver);
    FMOD_RESULT setSoftwareChannels(int numsoftwarechannels);
    FMOD_RESULT getSoftwareChannels(int* numsoftwarechannels);
    FMOD_RESULT setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels,
                                  FMOD_DSP_RESAMPLER resamplemethod);
    FMOD_RESULT getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels,
                                  FMOD_DSP_RESAMPLER* resamplemethod, int* bits);
    FMOD_RESULT setDSPBufferSize(unsigned int bufferlength, int numbuffers);
    FMOD_RESULT getDSPBufferSize(unsigned int* bufferlength, int* numbuffers);
    FMOD_RESULT setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread,
                              FMOD_FILE_SEEKCALLBACK userseek, FMOD_FILE_ASYNCREADCALLBACK userasyncread,
                              FMOD_FILE_ASYNCCANCELCALLBACK userasynccancel, int blockalign);
    FMOD_RESULT setSpeakerMode(FMOD_SPEAKERMODE speakermode);
    FMOD_RESULT getSpeakerMode(FMOD_SPEAKERMODE* speakermode);
    FMOD_RESULT setCallback(FMOD_SYSTEM_CALLBACK callback);
    FMOD_RESULT set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback);
    FMOD_RESULT setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype);

    FMOD_RESULT init(int maxchannels, FMOD_INITFLAGS flags, void* extradriverdata);
    FMOD_RESULT close();
    FMOD_RESULT update();

    FMOD_RESULT set3DSettings(float dopplerscale, float distancefactor, float rolloffscale);
    FMOD_RESULT get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale);
    FMOD_RESULT set3DNumListeners(int numlisteners);
    FMOD_RESULT set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward,
                                        const FMOD_VECTOR* up);
    FMOD_RESULT get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up);

    FMOD_RESULT createSound(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createStream(const char* name_or_data, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, Sound** sound);
    FMOD_RESULT createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp);
    FMOD_RESULT createDSPByType(FMOD_DSP_TYPE type, DSP** dsp);
    FMOD_RESULT createChannelGroup(const char* name, ChannelGroup** channelgroup);
    FMOD_RESULT createReverb(Reverb** reverb);
    FMOD_RESULT playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel);
    FMOD_RESULT getMasterChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_PROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_PROPERTIES* prop);
    FMOD_RESULT getChannelsPlaying(int* channels);
    // The frames mixed so far, as two 32-bit words.
    FMOD_RESULT getDSPClock(unsigned int* hi, unsigned int* lo);

    // Record drivers: OpenAL's capture devices (16-bit, mono, polled at each
    // update into the user sound being recorded), or the script's.
    FMOD_RESULT getRecordNumDrivers(int* numdrivers);
    FMOD_RESULT getRecordDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid);
    FMOD_RESULT getRecordDriverCaps(int id, FMOD_CAPS* caps, int* minfrequency, int* maxfrequency);
    FMOD_RESULT recordStart(int id, Sound* sound, bool loop);
    FMOD_RESULT recordStop(int id);
    FMOD_RESULT getRecordPosition(int id, unsigned int* position);
    FMOD_RESULT isRecording(int id, bool* recording);

    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

    // Layer extensions. The loopback output (FMOD_OUTPUTTYPE_NOSOUND, or no
    // device) renders at update() for the time the source advanced since the
    // last update; null renders nothing there (tests then drive it).
    FMOD_RESULT setLoopbackTimeSource(double (*seconds)(void* user), void* user);
    // Mixes `frames` stereo frames (interleaved floats) of the loopback output.
    FMOD_RESULT renderLoopback(float* out, unsigned int frames);
    FMOD_RESULT isLoopbackOutput(bool* loopback);

protected:
    System() = default;
    ~System() = default;
};

class Sound
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1, unsigned int* len2);
    FMOD_RESULT unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
    FMOD_RESULT setDefaults(float frequency, float volume, float pan, int priority);
    FMOD_RESULT getDefaults(float* frequency, float* volume, float* pan, int* priority);
    FMOD_RESULT set3DMinMaxDistance(float min, float max);
    FMOD_RESULT get3DMinMaxDistance(float* min, float* max);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getLength(unsigned int* length, FMOD_TIMEUNIT lengthtype);
    FMOD_RESULT getFormat(FMOD_SOUND_TYPE* type, FMOD_SOUND_FORMAT* format, int* channels, int* bits);
    FMOD_RESULT getNumSubSounds(int* numsubsounds);
    FMOD_RESULT getSubSound(int index, Sound** subsound);
    FMOD_RESULT getOpenState(FMOD_OPENSTATE* openstate, unsigned int* percentbuffered, bool* starving, bool* diskbusy);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setLoopCount(int loopcount);
    FMOD_RESULT getLoopCount(int* loopcount);
    FMOD_RESULT setLoopPoints(unsigned int loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT getLoopPoints(unsigned int* loopstart, FMOD_TIMEUNIT loopstarttype, unsigned int* loopend, FMOD_TIMEUNIT loopendtype);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Sound() = default;
    ~Sound() = default;
};

class Channel
{
public:
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT stop();
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setFrequency(float frequency);
    FMOD_RESULT getFrequency(float* frequency);
    // Pan law (mono sounds): constant power, left gain cos((pan + 1) · π/4)
    // and right gain sin((pan + 1) · π/4), so −1 is left only, +1 right only
    // and 0 gives both sides 1/√2. Clamped to [−1, 1].
    FMOD_RESULT setPan(float pan);
    FMOD_RESULT getPan(float* pan);
    FMOD_RESULT setDelay(FMOD_DELAYTYPE delaytype, unsigned int delayhi, unsigned int delaylo);
    FMOD_RESULT getDelay(FMOD_DELAYTYPE delaytype, unsigned int* delayhi, unsigned int* delaylo);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT setPriority(int priority);
    FMOD_RESULT getPriority(int* priority);
    FMOD_RESULT setPosition(unsigned int position, FMOD_TIMEUNIT postype);
    FMOD_RESULT getPosition(unsigned int* position, FMOD_TIMEUNIT postype);
    FMOD_RESULT setReverbProperties(const FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT getReverbProperties(FMOD_REVERB_CHANNELPROPERTIES* prop);
    FMOD_RESULT setChannelGroup(ChannelGroup* channelgroup);
    FMOD_RESULT getChannelGroup(ChannelGroup** channelgroup);
    FMOD_RESULT setCallback(FMOD_CHANNEL_CALLBACK callback);
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* pos, const FMOD_VECTOR* vel);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* pos, FMOD_VECTOR* vel);
    FMOD_RESULT set3DMinMaxDistance(float mindistance, float maxdistance);
    FMOD_RESULT get3DMinMaxDistance(float* mindistance, float* maxdistance);
    FMOD_RESULT set3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT get3DConeOrientation(FMOD_VECTOR* orientation);
    FMOD_RESULT set3DDopplerLevel(float level);
    FMOD_RESULT get3DDopplerLevel(float* level);
    FMOD_RESULT set3DPanLevel(float level);
    FMOD_RESULT get3DPanLevel(float* level);
    FMOD_RESULT set3DSpread(float angle);
    FMOD_RESULT get3DSpread(float* angle);
    FMOD_RESULT isPlaying(bool* isplaying);
    FMOD_RESULT isVirtual(bool* isvirtual);
    FMOD_RESULT getCurrentSound(Sound** sound);
    FMOD_RESULT setMode(FMOD_MODE mode);
    FMOD_RESULT getMode(FMOD_MODE* mode);
    FMOD_RESULT setLoopCount(int loopcount);
    FMOD_RESULT getLoopCount(int* loopcount);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    FMOD_RESULT getIndex(int* index);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    Channel() = default;
    ~Channel() = default;
};

class ChannelGroup
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT setVolume(float volume);
    FMOD_RESULT getVolume(float* volume);
    FMOD_RESULT setPitch(float pitch);
    FMOD_RESULT getPitch(float* pitch);
    FMOD_RESULT setPaused(bool paused);
    FMOD_RESULT getPaused(bool* paused);
    FMOD_RESULT setMute(bool mute);
    FMOD_RESULT getMute(bool* mute);
    FMOD_RESULT stop();
    FMOD_RESULT addGroup(ChannelGroup* group);
    FMOD_RESULT getNumGroups(int* numgroups);
    FMOD_RESULT getGroup(int index, ChannelGroup** group);
    FMOD_RESULT getParentGroup(ChannelGroup** group);
    FMOD_RESULT addDSP(DSP* dsp, DSPConnection** connection);
    // The group's head unit, owned by the group (never released by callers).
    // Only its active state counts: switched off, a group whose units give it
    // a sub-mix adds nothing to its parent and runs none of its units.
    FMOD_RESULT getDSPHead(DSP** dsp);
    FMOD_RESULT getName(char* name, int namelen);
    FMOD_RESULT getNumChannels(int* numchannels);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class DSP
{
public:
    FMOD_RESULT release();
    FMOD_RESULT getSystemObject(System** system);
    FMOD_RESULT remove();
    FMOD_RESULT setBypass(bool bypass);
    FMOD_RESULT getBypass(bool* bypass);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);
    FMOD_RESULT setParameter(int index, float value);
    FMOD_RESULT getParameter(int index, float* value, char* valuestr, int valuestrlen);
    FMOD_RESULT getNumParameters(int* numparams);
    FMOD_RESULT getInfo(char* name, unsigned int* version, int* channels, int* configwidth, int* configheight);
    FMOD_RESULT getType(FMOD_DSP_TYPE* type);
    // Layer extensions for wet/dry mixes (the layer runs units as a chain):
    // the unit's connection to what follows it, whose mix scales what the unit
    // made, and a second path from its input around it (mix 0 when made), so
    // the unit passes wet mix × processed + dry mix × input.
    FMOD_RESULT getOutputConnection(DSPConnection** connection);
    FMOD_RESULT addDryPath(DSPConnection** connection);
    FMOD_RESULT setUserData(void* userdata);
    FMOD_RESULT getUserData(void** userdata);

protected:
    DSP() = default;
    ~DSP() = default;
};

class DSPConnection
{
public:
    FMOD_RESULT getInput(DSP** input);
    FMOD_RESULT getOutput(DSP** output);
    FMOD_RESULT setMix(float volume);
    FMOD_RESULT getMix(float* volume);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};

class Reverb
{
public:
    FMOD_RESULT release();
    FMOD_RESULT set3DAttributes(const FMOD_VECTOR* position, float mindistance, float maxdistance);
    FMOD_RESULT get3DAttributes(FMOD_VECTOR* position, float* mindistance, float* maxdistance);
    FMOD_RESULT setProperties(const FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT getProperties(FMOD_REVERB_PROPERTIES* properties);
    FMOD_RESULT setActive(bool active);
    FMOD_RESULT getActive(bool* active);

protected:
    Reverb() = default;
    ~Reverb() = default;
};
} // namespace FMOD
