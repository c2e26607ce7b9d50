#pragma once
// The internal calls of VelkaEngine.MovieTexture and VelkaEngine.WebCamTexture
// over the video textures of Runtime/Video.
// Threading: main thread (the scripts').
// Errors: a destroyed texture raises the null exception; a pixel read of a
// webcam texture that is not running logs and answers zeros.
void RegisterVideoTextureInternalCalls();
