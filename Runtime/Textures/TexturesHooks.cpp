/*
 * Keeps the one hook table, copied in and out by value.
 */
#include "Runtime/Textures/TexturesHooks.h"

namespace
{
TexturesHooks s_TexturesHooks;
}

TexturesHooks GetTexturesHooks() { return s_TexturesHooks; }
void SetTexturesHooks(const TexturesHooks& hooks) { s_TexturesHooks = hooks; }
