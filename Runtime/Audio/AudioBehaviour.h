#pragma once
// AudioBehaviour (class 180): the abstract common base of AudioSource and
// AudioListener. It adds nothing to Behaviour; its stored form is
// Behaviour's (m_Enabled, then a 4-byte alignment).
// Threading: main thread only.
#include "Runtime/Scene/Behaviour.h"

class AudioBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, ObjectCreationMode mode) : Behaviour(label, mode) {}

protected:
    ~AudioBehaviour() override = default;
};

void RegisterClass_AudioBehaviour();
