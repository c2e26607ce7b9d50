#pragma once
// VelkaEngine.AssetBundle, AssetBundleCreateRequest and AssetBundleManifest
// over the engine's bundle services: opening from a file or from bytes (at
// once or through a create request), loads by name and managed type (an
// object matches when its wrapper's class is the type or derives from it),
// synchronously or through an AssetBundleRequest, the bundle's name lists,
// unloading, and the manifest's lists, hashes and dependencies.
//
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed bundle or manifest raises NullReferenceException
// in every instance method; bytes without a complete bundle header log the
// engine's error (the create request is then done with no bundle); a null
// array, path or type answers null, false or an empty array.

// The two tables of the core list's asset-bundle slots.
struct InternalCallTable;
extern const InternalCallTable kAssetBundleBindings;
extern const InternalCallTable kAssetBundleManifestBindings;
