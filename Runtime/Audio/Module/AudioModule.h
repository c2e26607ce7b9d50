#pragma once
// The optional "Audio" module: its registration function (class and
// internal-call registration, set-up installing IAudio, clean-up), and the
// steps the player shell and the scene replacement call into it.
// Threading: main thread.

// Adds the module's four callbacks to the module manager's lists.
void RegisterModule_Audio();

// The player's steps: each does nothing while GetIAudio answers null.
void AudioModuleFixedUpdate();
void AudioModuleUpdate();
// Every video texture's frame, before rendering.
void AudioModuleMovieUpdate();
void AudioModuleSetPause(bool paused);
void AudioModuleOnApplicationQuit();
void AudioModuleSceneChange();
// No application interface of this player holds audio paused on resume.
bool AudioModuleApplicationKeepsAudioPaused();
