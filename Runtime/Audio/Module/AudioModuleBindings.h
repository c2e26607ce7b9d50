/*
 * Declares the mixer and video-texture registrars that the audio module calls.
 */
#pragma once

void RegisterAudioMixerBindings();
void RegisterAudioMixerSnapshotBindings();
void RegisterAudioMixerGroupBindings();
void RegisterWebCamTextureBindings();
void RegisterMovieTextureBindings();
