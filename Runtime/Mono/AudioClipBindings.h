#pragma once
// The managed side of script-made clips: the PCM reader and position
// callbacks a clip calls into its scripts (the clip's internal calls are in
// the audio module's table).
// Threading: as the sound layer calls the clip's reader. Errors: an exception of the reader is logged
// against the clip and the piece reads as silence.
// The clip's PCM reader and position callbacks into scripts (a step of
// InstallMonoSteps).
void InstallAudioClipScriptCallbacks();
void UninstallAudioClipScriptCallbacks();
