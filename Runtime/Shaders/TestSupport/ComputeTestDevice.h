#pragma once
// A recording device that logs the compute operations as lines: programs
// are numbered in creation order ("P1"), constant buffers "C1"…, and the
// binding tables a dispatch hands over are printed whole. Resolving a
// program fills the kernel's loose uniforms from a table the test sets.
// Main thread; never linked into the engine.
#include <map>
#include <string>
#include <vector>

#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

namespace ShaderTest
{
class ComputeTestDevice : public RecordingGfxDevice
{
public:
    ComputeTestDevice() { SetRenderer(static_cast<GfxDeviceRenderer>(2)); }
    ~ComputeTestDevice() override;

    // The number of a program handle ("P3" is 3); 0 for none.
    static int ProgramNumber(const ComputeProgramHandle& program);

    ComputeProgramHandle* CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize) override;
    void DestroyComputeProgram(ComputeProgramHandle& program) override;
    void ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                        dynamic_array<ComputeShaderCB>& constantBuffers, dynamic_array<ComputeShaderParam>& looseUniforms,
                                        bool resourcesResolved) override;
    void CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out) override;
    void DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers) override;
    void SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t byteCount, const void* data) override;
    void UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers, uint32_t dirtyMask, size_t dataSize,
                                      const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints) override;
    void UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues, const uint32_t* textureSlots,
                                int samplerCount, const uint32_t* samplers, int inputBufferCount, const ComputeBufferID* inputBuffers,
                                const int* inputBufferSlots, const uint64_t* inputBufferValues, int outputCount,
                                const ComputeBufferID* outputBuffers, const TextureID* outputTextures, const uint32_t* outputValues,
                                const int* outputSlots, const uint64_t* outputPairs) override;
    void DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z) override;
    void CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags) override;
    void DestroyComputeBuffer(ComputeBufferID buffer) override;
    void FreeComputeBufferID(ComputeBufferID buffer) override;
    void SetComputeBufferData(ComputeBufferID buffer, const void* data, size_t size) override;
    void GetComputeBufferData(ComputeBufferID buffer, void* destination, size_t size) override;
    void CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset) override;

    // Loose uniforms handed out by kernel name (a property number).
    std::map<int, std::vector<ComputeShaderParam>> m_LooseUniforms;
    int m_LivePrograms = 0;

private:
    std::vector<int*> m_Programs;
    int m_NextProgram = 1;
    int m_NextConstantBuffer = 1;
};
} // namespace ShaderTest
