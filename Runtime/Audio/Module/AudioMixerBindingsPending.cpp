// Stand-ins for the mixer, snapshot, group, webcam and movie registrars
// until their own land: today's registrations, unchanged. Those also bind
// the microphone and the source's mixer group, so the audio table's rows for
// them are bound again afterwards.
#include "Runtime/Audio/Module/AudioBindings.h"
#include "Runtime/Audio/Module/AudioMixerBindings.h"
#include "Runtime/Audio/Module/AudioModuleBindings.h"
#include "Runtime/Audio/Module/VideoTextureBindings.h"
#include "Runtime/Mono/InternalCalls.h"

void RegisterAudioMixerBindings()
{
    RegisterAudioMixerInternalCalls();
    RegisterInternalCallTable(kAudioBindings);
}
void RegisterAudioMixerSnapshotBindings() {}
void RegisterAudioMixerGroupBindings() {}
void RegisterWebCamTextureBindings() { RegisterVideoTextureInternalCalls(); }
void RegisterMovieTextureBindings() {}
