/*
 * Hands the container to vkd3d-shader for SPIR-V and keeps the result code, the messages and the
 * output size, but not the SPIR-V itself.
 */
#include "Runtime/GfxDevice/D3D/TestSupport/Vkd3dShaderCompile.h"

#include <vkd3d_shader.h>

Vkd3dCompileResult CompileDXBCWithVkd3d(const void* container, size_t size)
{
    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    info.source.code = container;
    info.source.size = size;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_INFO;

    vkd3d_shader_code spirv = {};
    char* messages = nullptr;
    Vkd3dCompileResult result;
    result.result = vkd3d_shader_compile(&info, &spirv, &messages);
    // The text is copied before the library's buffer is freed, and a null is never assigned to the
    // string.
    if (messages != nullptr)
        result.messages = messages;
    vkd3d_shader_free_messages(messages);
    if (result.result == 0)
    {
        result.spirvSize = spirv.size;
        vkd3d_shader_free_shader_code(&spirv);
    }
    return result;
}
