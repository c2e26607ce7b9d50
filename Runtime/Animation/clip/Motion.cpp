/*
 * Registers Motion with the engine's class system; its code is inline.
 */
#include "Runtime/Animation/clip/Motion.h"

IMPLEMENT_REGISTER_CLASS(Motion)
