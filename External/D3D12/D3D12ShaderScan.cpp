// The register scan of shader bytecode over vkd3d-shader. Real: the scan of
// every declaration of the program chunk.
#include <algorithm>

#include "External/D3D12/D3D12.h"

#include <vkd3d_shader.h>

namespace
{
// Maps a descriptor type to its counter inside counts; null tells the scan to skip the type.
uint32_t* CountOf(D3D12ShaderRegisterCounts& counts, vkd3d_shader_descriptor_type type)
{
    switch (type)
    {
    case VKD3D_SHADER_DESCRIPTOR_TYPE_SRV: return &counts.srvs;
    case VKD3D_SHADER_DESCRIPTOR_TYPE_CBV: return &counts.cbvs;
    case VKD3D_SHADER_DESCRIPTOR_TYPE_SAMPLER: return &counts.samplers;
    case VKD3D_SHADER_DESCRIPTOR_TYPE_UAV: return &counts.uavs;
    default: return nullptr;
    }
}
} // namespace

// Each count is the highest register used in space 0 plus one, not the number of declarations: a
// shader that reads only t5 gives srvs = 6. The counts are cleared first, so a failed scan leaves
// them at zero.
int D3D12LayerScanShaderRegisters(const void* bytecode, size_t size, D3D12ShaderRegisterCounts& counts) noexcept
{
    counts = D3D12ShaderRegisterCounts();
    if (bytecode == nullptr || size == 0)
        return VKD3D_ERROR_INVALID_ARGUMENT;

    vkd3d_shader_scan_descriptor_info descriptors = {};
    descriptors.type = VKD3D_SHADER_STRUCTURE_TYPE_SCAN_DESCRIPTOR_INFO;
    vkd3d_shader_compile_info info = {};
    info.type = VKD3D_SHADER_STRUCTURE_TYPE_COMPILE_INFO;
    // The scan writes its descriptor list into this chained structure.
    info.next = &descriptors;
    info.source.code = bytecode;
    info.source.size = size;
    info.source_type = VKD3D_SHADER_SOURCE_DXBC_TPF;
    // This vkd3d refuses a scan without a target it could compile to.
    info.target_type = VKD3D_SHADER_TARGET_SPIRV_BINARY;
    info.log_level = VKD3D_SHADER_LOG_NONE;
    const int result = vkd3d_shader_scan(&info, nullptr);
    if (result < 0)
        return result;

    constexpr uint32_t kUnboundedCount = 255;
    for (unsigned i = 0; i < descriptors.descriptor_count; ++i)
    {
        const vkd3d_shader_descriptor_info& d = descriptors.descriptors[i];
        uint32_t* count = CountOf(counts, d.type);
        if (count == nullptr || d.register_space != 0)
            continue;
        // A range at register 3 with count 2 ends at 5. An unbounded range counts as 255 wherever
        // it starts. The sum is made in 64 bits so that a high register cannot wrap to a small
        // end.
        const uint64_t end = d.count == ~0u ? kUnboundedCount : uint64_t(d.register_index) + d.count;
        *count = std::max<uint32_t>(*count, static_cast<uint32_t>(std::min<uint64_t>(end, kUnboundedCount)));
    }
    // Frees the array that d refers to, so it has to follow the loop.
    vkd3d_shader_free_scan_descriptor_info(&descriptors);
    return 0;
}
