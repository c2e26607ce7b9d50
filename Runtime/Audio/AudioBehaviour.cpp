#include "Runtime/Audio/AudioBehaviour.h"

IMPLEMENT_REGISTER_CLASS(AudioBehaviour)
