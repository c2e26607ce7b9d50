#pragma once
// VelkaEngine.Sprite, VelkaEngine.SpriteRenderer, VelkaEngine.Sprites.DataUtility
// and Texture2D.PackTextures over the sprite library. Registered with the
// core internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a destroyed sprite or renderer raises the null-reference
// exception; Sprite.Create raises the argument exception for a rectangle
// past its texture and returns null without a texture; the packing queries
// of a sprite that is not packed raise the engine's exception.
struct InternalCallTable;
extern const InternalCallTable kSpriteTextureBindings;
extern const InternalCallTable kSpriteBindings;
