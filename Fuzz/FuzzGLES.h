#pragma once
// The recording GL and an API on it at the core 4.5 level, made on a fuzz
// target's first input and kept for the life of the process.
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

struct FuzzGLES
{
    FakeGL* fake;
    // The API object keeps pointing at its capability record.
    GraphicsCapsGLES* caps;
    ApiGLES* api;
};

inline FuzzGLES MakeFuzzGLES()
{
    FuzzGLES made;
    made.fake = new FakeGL;
    made.caps = new GraphicsCapsGLES;
    made.caps->level = 13;
    made.api = new ApiGLES;
    made.api->InitWithCaps(*made.caps);
    return made;
}
