#pragma once
// The binding lists of a compute kernel and the value layout of its constant
// buffers, as the compute shader stores them and the device reads and (on
// OpenGL, where the linker places the bindings) rewrites them. They live
// below the shader library because the device fills them in.
//
// Threading: main thread, like the compute shader that owns them.
// Ownership: plain records; the lists allocate under kMemShader.
// Errors: none here; every number is asset data, checked where it is used.
#include <cstdint>

#include "Runtime/Core/Containers/dynamic_array.h"

// Names are interned property names (-1 unset).
struct ComputeShaderParam
{
    int32_t name = -1;
    int32_t type = 0;   // 0 float, 1 integer, other unsigned (the GL setter's reading)
    int32_t offset = 0; // byte offset in the constant buffer; a loose uniform's GL location
    int32_t arraySize = 0;
    int32_t rowCount = 0;
    int32_t colCount = 0;
};

struct ComputeShaderCB
{
    int32_t name = -1;
    int32_t byteSize = 0;
    dynamic_array<ComputeShaderParam> params{kMemShader};
};

struct ComputeBufferCounter
{
    int32_t bindpoint = 0;
    int32_t offset = 0;
};

struct ComputeShaderResource
{
    int32_t name = -1;
    int32_t generatedName = -1;
    int32_t bindPoint = 0;
    ComputeBufferCounter counter;
};

struct ComputeShaderBuiltinSampler
{
    int32_t sampler = 0;
    int32_t bindPoint = 0;
};

struct ComputeShaderKernel
{
    int32_t name = -1;
    dynamic_array<ComputeShaderResource> cbs{kMemShader};
    dynamic_array<ComputeShaderResource> textures{kMemShader};
    dynamic_array<ComputeShaderBuiltinSampler> builtinSamplers{kMemShader};
    dynamic_array<ComputeShaderResource> inBuffers{kMemShader};
    dynamic_array<ComputeShaderResource> outBuffers{kMemShader};
    dynamic_array<uint8_t> code{kMemShader};
};
