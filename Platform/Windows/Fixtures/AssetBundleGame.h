#pragma once
// A game whose "BundleLoader" script opens asset bundles: "texts.bundle"
// from the data folder as a file, and "texts-memory.bytes" (the same
// content in a bundle of another name) from its bytes through a create
// request; it loads text assets and the manifest from them at once and
// through load requests, logs each answer ("BundleLoader: …") and quits.
// Each bundle holds the text assets "wall", "floor", "pairA" and "pairB"
// ("<name> text"; the two pairs under one path) and a manifest of the
// bundles "base", "level1" (on base) and "level2.hd" (on level1).
// Threading: one writer per process at a time; the bundle, manifest and text
// asset classes must be registered (PrepareDemoFrameWriter).
#include <cstdint>
#include <string>
#include <vector>

class SceneFileFixture;

std::vector<int64_t> AssetBundleGameScriptIDs();
void AddAssetBundleGame(SceneFileFixture& fixture);
bool WriteAssetBundleGameFiles(const std::string& dataFolder);
