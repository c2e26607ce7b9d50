/*
 * Picks the variant of a compute shader that suits the running device, builds the runtime state
 * for its kernels and constant buffers, and dispatches kernels with that state. Loading releases
 * the old state and rebuilds it. The setters mostly record values in m_KernelStates and in the CPU
 * copy m_CBData, and Dispatch hands them to the device; only loose uniforms go to the device at
 * once. A kernel index addresses both the variant's kernel list and m_KernelStates, so the two
 * must keep the same order.
 */
#include "Runtime/Shaders/ComputeShader.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Core/Logging/ErrorTiers.h"
#include "Runtime/Core/Strings/StringUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialize/Transfer/TransferFunctions.h"
#include "Runtime/Shaders/PropertyNames.h"

IMPLEMENT_REGISTER_CLASS(ComputeShader)
IMPLEMENT_OBJECT_SERIALIZE(ComputeShader)

namespace
{
constexpr int kTexDim2DCompute = 2;

bool IsGLRendererCompute(int renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

// Levels 1 to 4 form one family and 6 to 13 the other; a variant is never borrowed across them.
bool IsInGLFamilyCompute(int level, bool es) { return es ? (level >= 1 && level <= 4) : (level >= 6 && level <= 13); }

int RunningRendererCompute() { return IsGfxDeviceCreated() ? int(GetGfxDevice().GetRenderer()) : -1; }

// Bind point in the low half, offset in the high half: 3 and 4 give 0x0000000400000003. The step
// through uint32_t keeps a negative bind point from filling the high half with ones.
uint64_t CounterPairCompute(const ComputeBufferCounter& counter)
{
    return uint64_t(uint32_t(counter.bindpoint)) | (uint64_t(uint32_t(counter.offset)) << 32);
}

} // namespace

ComputeShaderKernelState::ComputeShaderKernelState()
{
    for (int i = 0; i < kMaxComputeSlots; ++i)
    {
        cbBindPoints[i] = -1;
        textureBindPoints[i] = 0;
        textureIDs[i] = 0;
        textureDimensions[i] = kTexDim2DCompute;
        builtinSamplerCodes[i] = 0;
        inBufferBindPoints[i] = 0;
        inBufferCounters[i] = 0;
        inBufferHandles[i] = 0;
        outBindPoints[i] = 0;
        outCounters[i] = 0;
        outBufferHandles[i] = 0;
        outTextureIDs[i] = 0;
        outTextureDimensions[i] = kTexDim2DCompute;
    }
}

ComputeShader::ComputeShader(MemLabelId label, ObjectCreationMode mode) : NamedObject(label, mode) {}

// Frees memory only. The device objects go in MainThreadCleanup, which has to run first because
// their handles are lost here.
ComputeShader::~ComputeShader() { DestroyRuntimeData(); }

void ComputeShader::MainThreadCleanup()
{
    ReleaseDeviceResources();
    Super::MainThreadCleanup();
}

void ComputeShader::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    // Release walks the kernel states that DestroyRuntimeData frees, so it comes first; the
    // rebuild needs the zeroed counts and pointers.
    ReleaseDeviceResources();
    DestroyRuntimeData();
    CreateRuntimeData();
}

// An exact renderer match wins, on GL with an exact level too. Only a request for the running
// device may fall back, to the highest level below its own in the same family: at level 10,
// variants for 7, 9 and 12 yield 9. A miss returns m_EmptyVariant, which the next miss overwrites.
ComputeShaderVariant& ComputeShader::GetCompatibleVariant(int renderer, int level)
{
    bool fallback = false;
    if (renderer == kRendererRunningDevice)
    {
        renderer = RunningRendererCompute();
        if (IsGLRendererCompute(renderer))
        {
            level = GetGfxDevice().GetOpenGLLevel();
            fallback = true;
        }
    }
    if (IsGLRendererCompute(renderer))
    {
        const bool es = level >= 1 && level <= 4;
        ComputeShaderVariant* best = nullptr;
        for (ComputeShaderVariant& v : m_Variants)
        {
            if (v.targetRenderer != renderer)
                continue;
            if (v.targetLevel == level)
                return v;
            if (fallback && IsInGLFamilyCompute(v.targetLevel, es) && v.targetLevel < level &&
                (best == nullptr || v.targetLevel > best->targetLevel))
                best = &v;
        }
        if (best != nullptr)
            return *best;
    }
    else
    {
        for (ComputeShaderVariant& v : m_Variants)
            if (v.targetRenderer == renderer)
                return v;
    }
    // Kept apart from the stored list: appending there would change the
    // asset and move the variants references point into.
    m_EmptyVariant.targetRenderer = renderer;
    m_EmptyVariant.targetLevel = level;
    m_EmptyVariant.kernels.clear();
    m_EmptyVariant.constantBuffers.clear();
    m_EmptyVariant.resourcesResolved = false;
    return m_EmptyVariant;
}

bool ComputeShader::KernelFitsSlots(const ComputeShaderKernel& kernel) const
{
    return kernel.textures.size() <= size_t(kMaxComputeSlots) && kernel.builtinSamplers.size() <= size_t(kMaxComputeSlots) &&
           kernel.inBuffers.size() <= size_t(kMaxComputeSlots) && kernel.outBuffers.size() <= size_t(kMaxComputeSlots);
}

// Expects DestroyRuntimeData to have run, since it overwrites the pointers without freeing them.
// Without a device it only picks the variant and sets m_Active, and the kernel count stays 0.
void ComputeShader::CreateRuntimeData()
{
    ComputeShaderVariant* variant = &GetCompatibleVariant(kRendererRunningDevice, 0);
    // On GL the stored list is dropped, so entries found after the kernel loop come from
    // ResolveComputeProgramResources.
    if (IsGLRendererCompute(RunningRendererCompute()))
        variant->constantBuffers.clear();
    if (variant->constantBuffers.size() > size_t(kMaxComputeSlots))
    {
        ErrorStringObject(Format("Compute shader %s: a variant has %zu constant buffers, at most %d fit; it is not used", GetName(),
                                 variant->constantBuffers.size(), kMaxComputeSlots)
                              .c_str(),
                          GetInstanceID());
        variant = &GetCompatibleVariant(-1, 0);
    }
    m_Active = variant;
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();

    const size_t stateCount = variant->kernels.size();
    if (stateCount != 0)
    {
        // Raw memory with placement new: the states need explicit destructor calls, here for
        // dropped kernels and in DestroyRuntimeData for the rest.
        m_KernelStates = static_cast<ComputeShaderKernelState*>(VELKA_MALLOC(kMemShader, sizeof(ComputeShaderKernelState) * stateCount));
        for (size_t i = 0; i < stateCount; ++i)
            new (m_KernelStates + i) ComputeShaderKernelState();
    }
    m_KernelCount = int(stateCount);

    // k moves on only when a kernel is kept; after a removal the next kernel already sits at k.
    size_t k = 0;
    while (k < variant->kernels.size())
    {
        ComputeShaderKernel& kernel = variant->kernels[k];
        ComputeShaderKernelState& state = m_KernelStates[k];
        device.CreateComputeProgram(&state.program, kernel.code.data(), kernel.code.size());
        device.ResolveComputeProgramResources(state.program, kernel, variant->constantBuffers, state.looseUniforms,
                                              variant->resourcesResolved);
        if (!KernelFitsSlots(kernel))
        {
            // The state's slots cannot hold the lists: drop the kernel.
            Corvex::FastPropertyName kernelName;
            kernelName.index = kernel.name;
            ErrorStringObject(Format("Compute shader %s: kernel %s binds more than %d textures, samplers or buffers; it is removed",
                                     GetName(), kernelName.GetName(), kMaxComputeSlots)
                                  .c_str(),
                              GetInstanceID());
            // Destroyed here because ReleaseDeviceResources reaches only programs whose state is
            // kept.
            device.DestroyComputeProgram(state.program);
            // The place at k must be raw before a state is constructed in it. Dropping the second
            // of three kernels destroys state 1, moves state 2 into its place and destroys the
            // source, leaving two.
            state.~ComputeShaderKernelState();
            // The states after it move down one place with their kernels.
            for (size_t j = k + 1; j < size_t(m_KernelCount); ++j)
            {
                new (m_KernelStates + j - 1) ComputeShaderKernelState(std::move(m_KernelStates[j]));
                m_KernelStates[j].~ComputeShaderKernelState();
            }
            --m_KernelCount;
            // Erasing here keeps the remaining kernels at the same index as their states, which
            // FindKernel and the setters depend on.
            variant->kernels.erase(variant->kernels.begin() + std::ptrdiff_t(k));
            continue;
        }
        for (int i = 0; i < kMaxComputeSlots; ++i)
            state.cbBindPoints[i] = -1;
        for (const ComputeShaderResource& cb : kernel.cbs)
        {
            // Bind points are stored by the buffer's place in the variant, the order of
            // m_CBHandles, not by its place in the kernel. A buffer the kernel does not name keeps
            // -1, which Dispatch tests for.
            for (size_t i = 0; i < variant->constantBuffers.size() && i < size_t(kMaxComputeSlots); ++i)
                if (variant->constantBuffers[i].name == cb.name)
                {
                    state.cbBindPoints[i] = cb.bindPoint;
                    break;
                }
        }
        for (size_t j = 0; j < kernel.textures.size(); ++j)
        {
            state.textureBindPoints[j] = uint32_t(kernel.textures[j].bindPoint);
            state.textureIDs[j] = 0;
            state.textureDimensions[j] = kTexDim2DCompute;
        }
        // Sampler in the upper 16 bits, bind point in the lower: sampler 2 at bind point 5 gives
        // 0x20005.
        for (size_t j = 0; j < kernel.builtinSamplers.size(); ++j)
            state.builtinSamplerCodes[j] =
                (uint32_t(kernel.builtinSamplers[j].sampler) << 16) | uint32_t(kernel.builtinSamplers[j].bindPoint);
        for (size_t j = 0; j < kernel.inBuffers.size(); ++j)
        {
            state.inBufferBindPoints[j] = kernel.inBuffers[j].bindPoint;
            state.inBufferCounters[j] = CounterPairCompute(kernel.inBuffers[j].counter);
            state.inBufferHandles[j] = 0;
        }
        for (size_t j = 0; j < kernel.outBuffers.size(); ++j)
        {
            // Every output starts as a buffer; SetTextureParam sets the bit and SetBufferParam
            // clears it.
            state.outBindPoints[j] = int(uint32_t(kernel.outBuffers[j].bindPoint) & ~kComputeOutputIsTexture);
            state.outCounters[j] = CounterPairCompute(kernel.outBuffers[j].counter);
            state.outBufferHandles[j] = 0;
            state.outTextureIDs[j] = 0;
            state.outTextureDimensions[j] = kTexDim2DCompute;
        }
        ++k;
    }

    // The device may have rebuilt the constant-buffer list; check what it left.
    int64_t total = 0;
    bool sizesFit = variant->constantBuffers.size() <= size_t(kMaxComputeSlots);
    // The sum is 64-bit and the loop stops at the first bad size, so it cannot wrap before it is
    // compared.
    for (size_t i = 0; sizesFit && i < variant->constantBuffers.size(); ++i)
    {
        const int32_t size = variant->constantBuffers[i].byteSize;
        total += size;
        sizesFit = size >= 0 && total <= INT32_MAX;
    }
    if (!sizesFit)
    {
        ErrorStringObject(Format("Compute shader %s: the constant buffers of its variant do not fit (more than %d, or bad sizes); "
                                 "it is not used",
                                 GetName(), kMaxComputeSlots)
                              .c_str(),
                          GetInstanceID());
        // The programs made above must go before their states are freed; m_CBCount is still 0, so
        // no constant buffer is touched.
        ReleaseDeviceResources();
        DestroyRuntimeData();
        m_Active = &GetCompatibleVariant(-1, 0);
        variant = m_Active;
    }

    m_CBDirtyMask = 0;
    m_CBDataSize = 0;
    m_CBCount = int(variant->constantBuffers.size());
    for (int i = 0; i < m_CBCount; ++i)
    {
        m_CBSizes[i] = uint32_t(variant->constantBuffers[size_t(i)].byteSize);
        // Buffers are packed back to back: sizes 64, 16 and 32 get offsets 0, 64 and 80, and 112
        // bytes in all.
        m_CBOffsets[i] = uint32_t(m_CBDataSize);
        m_CBDataSize += variant->constantBuffers[size_t(i)].byteSize;
    }
    if (m_CBDataSize > 0)
    {
        m_CBData = static_cast<uint8_t*>(VELKA_MALLOC(kMemShader, size_t(m_CBDataSize)));
        std::memset(m_CBData, 0, size_t(m_CBDataSize));
    }
    device.CreateComputeConstantBuffers(unsigned(m_CBCount), m_CBSizes, m_CBHandles);
}

void ComputeShader::ReleaseDeviceResources()
{
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int i = 0; i < m_KernelCount; ++i)
    {
        device.DestroyComputeProgram(m_KernelStates[i].program);
        // Emptied so that SetValueParam finds no uniform to send to a destroyed program.
        m_KernelStates[i].looseUniforms.clear();
    }
    device.DestroyComputeConstantBuffers(unsigned(m_CBCount), m_CBHandles);
}

void ComputeShader::DestroyRuntimeData()
{
    for (int i = 0; i < m_KernelCount; ++i)
        m_KernelStates[i].~ComputeShaderKernelState();
    if (m_KernelStates != nullptr)
        VELKA_FREE(kMemShader, m_KernelStates);
    if (m_CBData != nullptr)
        VELKA_FREE(kMemShader, m_CBData);
    // Null pointers and zero counts make a second call do nothing and keep the setters from
    // reaching freed memory.
    m_KernelStates = nullptr;
    m_CBData = nullptr;
    m_KernelCount = 0;
    m_CBDataSize = 0;
    m_CBDirtyMask = 0;
    m_CBCount = 0;
    m_Active = nullptr;
}

int ComputeShader::FindKernel(int name) const
{
    const ComputeShaderVariant& variant = const_cast<ComputeShader*>(this)->ActiveVariant();
    // The second bound keeps the index valid for m_KernelStates; without a device the count is 0
    // and no kernel is found.
    for (size_t i = 0; i < variant.kernels.size() && i < size_t(m_KernelCount); ++i)
        if (variant.kernels[i].name == name)
            return int(i);
    return -1;
}

// Constant buffers come first and write to the CPU copy for a later Dispatch; the first match ends
// the search even if its data is refused. Otherwise the value goes straight to the device, for
// each kernel with a loose uniform of that name.
void ComputeShader::SetValueParam(int name, size_t byteCount, const void* data)
{
    const ComputeShaderVariant& variant = ActiveVariant();
    for (int i = 0; i < m_CBCount; ++i)
    {
        const ComputeShaderCB& cb = variant.constantBuffers[size_t(i)];
        for (const ComputeShaderParam& param : cb.params)
        {
            if (param.name != name)
                continue;
            // In 64 bits: the count comes from a script's array length.
            if (param.offset < 0 || param.offset >= cb.byteSize || int64_t(param.offset) + int64_t(byteCount) > int64_t(cb.byteSize) ||
                data == nullptr)
                return;
            // Reached only if the whole value fits: in a 64-byte buffer, 16 bytes at offset 48 do,
            // while 20 are refused, not cut. The shift needs i below 32.
            m_CBDirtyMask |= 1u << i;
            std::memcpy(m_CBData + m_CBOffsets[i] + uint32_t(param.offset), data, byteCount);
            return;
        }
    }
    if (!IsGfxDeviceCreated())
        return;
    GfxDevice& device = GetGfxDevice();
    for (int k = 0; k < m_KernelCount; ++k)
        for (const ComputeShaderParam& uniform : m_KernelStates[k].looseUniforms)
            if (uniform.name == name)
                device.SetComputeUniform(m_KernelStates[k].program, uniform, byteCount, data);
}

void ComputeShader::SetTextureParam(unsigned kernel, int name, TextureID texture, int dimension)
{
    // The index is unsigned, so FindKernel's -1 turns into a huge number and is refused here.
    if (kernel >= unsigned(m_KernelCount))
        return;
    const ComputeShaderKernel& k = ActiveVariant().kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    // Each texture entry of that name is set, while the output loop stops at its first match.
    for (size_t j = 0; j < k.textures.size(); ++j)
        if (k.textures[j].name == name)
        {
            state.textureIDs[j] = texture;
            state.textureDimensions[j] = uint32_t(dimension);
        }
    for (size_t j = 0; j < k.outBuffers.size(); ++j)
        if (k.outBuffers[j].name == name)
        {
            state.outTextureIDs[j] = texture;
            state.outBindPoints[j] = int(uint32_t(state.outBindPoints[j]) | kComputeOutputIsTexture);
            state.outTextureDimensions[j] = uint32_t(dimension);
            break;
        }
}

void ComputeShader::SetBufferParam(unsigned kernel, int name, ComputeBufferID buffer)
{
    if (kernel >= unsigned(m_KernelCount))
        return;
    const ComputeShaderKernel& k = ActiveVariant().kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    for (size_t j = 0; j < k.inBuffers.size(); ++j)
        if (k.inBuffers[j].name == name)
        {
            state.inBufferHandles[j] = buffer;
            break;
        }
    for (size_t j = 0; j < k.outBuffers.size(); ++j)
        if (k.outBuffers[j].name == name)
        {
            state.outBufferHandles[j] = buffer;
            state.outBindPoints[j] = int(uint32_t(state.outBindPoints[j]) & ~kComputeOutputIsTexture);
            break;
        }
}

void ComputeShader::Dispatch(unsigned kernel, int x, int y, int z)
{
    if (!gGraphicsCaps.hasComputeShader)
    {
        VELKA_ERROR_RETURN_VOID("Platform does not support compute shaders");
    }
    if (kernel >= unsigned(m_KernelCount) || !IsGfxDeviceCreated())
        return;
    const ComputeShaderKernel& k = ActiveVariant().kernels[kernel];
    ComputeShaderKernelState& state = m_KernelStates[kernel];
    GfxDevice& device = GetGfxDevice();
    // Constants and resources go out before the program runs. The dirty mask is passed whole: with
    // bits 0 and 2 set and a kernel that binds only buffer 0, bit 2 remains set afterwards.
    device.UpdateComputeConstantBuffers(unsigned(m_CBCount), m_CBHandles, m_CBDirtyMask, size_t(m_CBDataSize), m_CBData, m_CBSizes,
                                        m_CBOffsets, state.cbBindPoints);
    device.UpdateComputeResources(int(k.textures.size()), state.textureIDs, state.textureDimensions, state.textureBindPoints,
                                  int(k.builtinSamplers.size()), state.builtinSamplerCodes, int(k.inBuffers.size()), state.inBufferHandles,
                                  state.inBufferBindPoints, state.inBufferCounters, int(k.outBuffers.size()), state.outBufferHandles,
                                  state.outTextureIDs, state.outTextureDimensions, state.outBindPoints, state.outCounters);
    device.DispatchComputeProgram(state.program, x, y, z);
    // Buffers this kernel does not bind stay dirty for the next one that does.
    for (int i = 0; i < m_CBCount; ++i)
        if (state.cbBindPoints[i] >= 0)
            m_CBDirtyMask &= ~(1u << i);
}
