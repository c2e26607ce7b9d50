#pragma once
// VelkaEngine.RenderTexture, RenderBuffer, RenderBufferHelper and the
// render-target entries of VelkaEngine.Graphics: render textures made by
// scripts, their buffers, the temporary pool, the pending load and store
// actions of a buffer and binding up to 8 colour buffers with a depth buffer.
// Registered with the engine's own internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed render texture raises the null-reference exception; a
// buffer whose surface its render texture no longer owns is ignored by the
// action setters and binds as a null entry; action arrays shorter than the
// colour buffers raise an argument exception; the texture library logs the
// rest (refused settings, failed creation, foreign temporaries).
struct InternalCallTable;
extern const InternalCallTable kRenderTextureGraphicsBindings;
extern const InternalCallTable kRenderTextureTextureBindings;
