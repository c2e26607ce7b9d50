#pragma once
// File callbacks over stdio for tests that hand the sound layer their own
// file access: they open, seek and close as the default access would, so a
// test writes only the read it wants to control.
#include <cstdio>

#include "External/FMOD/SoundLayer.h"

inline FMOD_RESULT OpenStdioSoundFile(const char* name, int, unsigned* size, void** handle, void**)
{
    FILE* file = fopen(name, "rb");
    if (file == nullptr)
        return FMOD_ERR_FILE_NOTFOUND;
    fseek(file, 0, SEEK_END);
    *size = unsigned(ftell(file));
    fseek(file, 0, SEEK_SET);
    *handle = file;
    return FMOD_OK;
}

inline FMOD_RESULT CloseStdioSoundFile(void* handle, void*)
{
    fclose(static_cast<FILE*>(handle));
    return FMOD_OK;
}

inline FMOD_RESULT SeekStdioSoundFile(void* handle, unsigned position, void*)
{
    return fseek(static_cast<FILE*>(handle), long(position), SEEK_SET) == 0 ? FMOD_OK : FMOD_ERR_FILE_COULDNOTSEEK;
}
