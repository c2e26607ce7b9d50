#pragma once
// Uniform reflection and upload of GLSL programs: the linked program's
// uniforms, uniform blocks, samplers, images, storage blocks and their hidden
// atomic counters entered into GpuProgramParameters under interned property
// names, and uploads through a per-program value cache that skips unchanged
// single vectors (compared bit for bit).
//
// Threading: main thread, with the program's context current. Ownership:
// the value cache belongs to the program; the setter only points at it.
// Errors: array sizes of 100 or more are clamped to 99 with an error; other
// unsupported uniform types are skipped.
#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"

class ApiGLES;
class GfxDevice;
class GfxDeviceGLES;
class GpuProgramParameters;
class GpuProgramGLES;

// The engine's name for a built-in GLSL name, the name without its
// "hlslcc_zcmp" prefix, or null when neither applies.
const char* TranslateBuiltinUniformName(const char* name);

// Reflects the current program into params; samplers get units in order
// (and the uniforms are set to them). Images, storage blocks and atomic
// counters are read where the API object's caps have compute shaders: a
// counter "<block>_counter" lends its binding and offset to the storage
// block of that name.
void ReflectProgramUniformsGLES(ApiGLES& api, GLuint program, GpuProgramParameters& params, bool hasUniformBuffers);

// 16-byte entries filled with 0xFF, one per location up to the highest of a
// global single-row, single-element value parameter. Free with FreeUniformValueCacheGLES.
uint8_t* BuildUniformValueCacheGLES(const GpuProgramParameters& params, uint32_t& entries);
void FreeUniformValueCacheGLES(uint8_t* cache);

// type 0 float, other integer; count 1-4. Locations outside the cache upload uncached.
void SetUniformCached(ApiGLES& api, uint8_t* cache, uint32_t entries, int type, int location, int count, const float values[4]);

// Uploads the packed values (16 bytes per vector, a float count then the
// floats per matrix); with a device, hands it the texture part and binds the
// storage buffers of the buffer part for reading. Returns the position after
// the part it read.
const uint8_t* ApplyParametersGLES(ApiGLES& api, uint8_t* cache, uint32_t entries, const GpuProgramParameters& params,
                                   const uint8_t* buffer, GfxDeviceGLES* device);

// Single named values on the current program, through its value cache.
class UniformSetterGLES
{
public:
    UniformSetterGLES(ApiGLES& api, GfxDevice* device, uint8_t* cache, uint32_t entries)
        : m_Api(api), m_Device(device), m_Cache(cache), m_Entries(entries)
    {
    }
    void SetVector(int type, int location, int count, const float values[4]);
    void SetMatrix4(int location, const float values[16]);
    void SetTexture(ShaderType stage, int unit, TextureID texture);

private:
    ApiGLES& m_Api;
    GfxDevice* m_Device;
    uint8_t* m_Cache;
    uint32_t m_Entries;
};
