#pragma once
// VelkaEngine.Texture, Texture2D, Cubemap, Texture3D and SparseTexture: the
// sampler settings and class-wide limits of textures, creation from scripts,
// Apply, LoadImage, cubemap edge smoothing and sparse tiles, over the texture
// library. Registered with the engine's own internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a failed creation destroys the object and raises VelkaException
// "Failed to create texture because of invalid parameters." (its sparse
// form for sparse textures); a destroyed texture raises the null-reference
// exception; the texture library logs the rest.
struct InternalCallTable;
extern const InternalCallTable kTextureBindings;
extern const InternalCallTable kTextureApplicationBindings;
