#pragma once
// Packing several Texture2D images into one atlas texture: a binary tree of
// free rectangles places them, the atlas grows in powers of two up to a
// maximum and, past it, every image shrinks by a quarter and packing starts
// again. DXT1/DXT5 sets that need no resampling are copied block by block;
// everything else goes through the image blitter.
// Threading: main thread (it reads and writes texture pixels).
// Errors: logged; a set that cannot be packed leaves the rectangles of its
// textures unwritten and answers false.
#include <memory>

#include "Runtime/Math/Rect.h"

class Texture2D;

// One node of the packing tree: a free rectangle, split in two when an
// image goes in.
struct AtlasPackNode
{
    std::unique_ptr<AtlasPackNode> left, right;
    float x = 0, y = 0, width = 0, height = 0;
    bool used = false;
    // The largest width and height any unused leaf below may offer: whole
    // subtrees that cannot take an image are passed over.
    float freeWidth = 0, freeHeight = 0;

    AtlasPackNode() = default;
    AtlasPackNode(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h), freeWidth(w), freeHeight(h) {}

    // The leaf that received a w x h image, or null.
    AtlasPackNode* Insert(float w, float h, float padding, bool align4);
};

// textures may hold nulls (they get (0, 0, 0, 0)); rects receive one
// rectangle per texture, in the atlas's normalised coordinates.
bool PackTextureAtlasSimple(Texture2D* atlas, int maxAtlasSize, int textureCount, Texture2D* const* textures, Rectf* rects, int padding,
                            bool upload, bool markNoLongerReadable);
