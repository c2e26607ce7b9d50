#pragma once
// The programs GenerateMips draws with, assembled by the build (see
// Fixtures/WriteD3D11MipShaders.cpp). Constant data; any thread.
#include <cstddef>
#include <cstdint>

struct D3D11MipShaderBlob
{
    const uint8_t* bytes;
    size_t size;
};

extern const D3D11MipShaderBlob kD3D11MipVertexShader;
extern const D3D11MipShaderBlob kD3D11MipPixelShader;
