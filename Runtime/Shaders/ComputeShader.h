#pragma once
// ComputeShader (class 72): compute programs compiled ahead of time, one
// variant per target renderer (and GL level), each with its kernels, their
// binding lists and the variant's constant-buffer layout. Woken, it picks
// the variant of the running device, makes one device program per kernel
// and keeps per kernel the textures and buffers scripts assign; a dispatch
// uploads the changed constant buffers, binds and runs the kernel.
// Threading: main thread only.
// Ownership: the run-time data (kernel states, one block of constant
// buffers) is the shader's, allocated under kMemShader.
// Errors: bad kernel indices, unknown names and values that do not fit are
// ignored silently; asset data beyond the 16 slots of a kernel state is
// logged and its kernel (or, for constant buffers, the variant) dropped.
#include <cstdint>
#include <vector>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/ComputeShaderTypes.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/BaseClasses/NamedObject.h"
#include "Runtime/Serialize/Transfer/SerializeTraits.h"
#include "Runtime/Shaders/PropertyNames.h"

// Asks for the variant of the running device.
inline constexpr int kRendererRunningDevice = 21;
// Slots of each list of a kernel state, and constant buffers of a variant.
inline constexpr int kMaxComputeSlots = 16;
// Bit 31 of an output bind point: the slot holds a texture.
inline constexpr uint32_t kComputeOutputIsTexture = 0x80000000u;

struct ComputeShaderVariant
{
    int32_t targetRenderer = 0;
    int32_t targetLevel = 0;
    std::vector<ComputeShaderKernel> kernels;
    dynamic_array<ComputeShaderCB> constantBuffers{kMemShader};
    bool resourcesResolved = false;
};

struct ComputeShaderKernelState
{
    ComputeProgramHandle program;
    int cbBindPoints[kMaxComputeSlots];
    uint32_t textureBindPoints[kMaxComputeSlots];
    TextureID textureIDs[kMaxComputeSlots];
    uint32_t textureDimensions[kMaxComputeSlots];
    uint32_t builtinSamplerCodes[kMaxComputeSlots];
    int inBufferBindPoints[kMaxComputeSlots];
    uint64_t inBufferCounters[kMaxComputeSlots]; // counter bind point low, offset high
    ComputeBufferID inBufferHandles[kMaxComputeSlots];
    int outBindPoints[kMaxComputeSlots];
    uint64_t outCounters[kMaxComputeSlots];
    ComputeBufferID outBufferHandles[kMaxComputeSlots];
    TextureID outTextureIDs[kMaxComputeSlots];
    uint32_t outTextureDimensions[kMaxComputeSlots];
    dynamic_array<ComputeShaderParam> looseUniforms{kMemShader};

    ComputeShaderKernelState();
};

class ComputeShader : public NamedObject
{
    REGISTER_DERIVED_CLASS(ComputeShader, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    ComputeShader(MemLabelId label, ObjectCreationMode mode);
    ~ComputeShader() override;

    void MainThreadCleanup() override;
    void AwakeFromLoad(AwakeFromLoadMode mode) override;

    // The variant for the renderer (kRendererRunningDevice: the running
    // device, with the fallback to lower GL levels of the same family).
    // Without one, a run-time empty variant outside the stored list.
    ComputeShaderVariant& GetCompatibleVariant(int renderer, int level);

    void CreateRuntimeData();
    void DestroyRuntimeData();
    void ReleaseDeviceResources();

    int FindKernel(int name) const;
    void SetValueParam(int name, size_t byteCount, const void* data);
    void SetTextureParam(unsigned kernel, int name, TextureID texture, int dimension);
    void SetBufferParam(unsigned kernel, int name, ComputeBufferID buffer);
    void Dispatch(unsigned kernel, int x, int y, int z);

    std::vector<ComputeShaderVariant>& GetVariants() { return m_Variants; }
    const std::vector<ComputeShaderVariant>& GetVariants() const { return m_Variants; }
    int GetKernelCount() const { return m_KernelCount; }
    const ComputeShaderKernelState* GetKernelState(int kernel) const { return m_KernelStates + kernel; }
    uint32_t GetConstantBufferDirtyMask() const { return m_CBDirtyMask; }
    const uint8_t* GetConstantBufferData() const { return m_CBData; }
    int GetConstantBufferDataSize() const { return m_CBDataSize; }
    uint32_t GetConstantBufferOffset(int i) const { return m_CBOffsets[i]; }

private:
    ComputeShaderVariant& ActiveVariant() { return m_Active != nullptr ? *m_Active : GetCompatibleVariant(kRendererRunningDevice, 0); }
    bool KernelFitsSlots(const ComputeShaderKernel& kernel) const;

    std::vector<ComputeShaderVariant> m_Variants;
    // Answered when no stored variant fits; never part of the asset.
    ComputeShaderVariant m_EmptyVariant;
    ComputeShaderVariant* m_Active = nullptr;

    ComputeShaderKernelState* m_KernelStates = nullptr;
    int m_KernelCount = 0;
    uint8_t* m_CBData = nullptr;
    int m_CBDataSize = 0;
    int m_CBCount = 0;
    uint32_t m_CBDirtyMask = 0;
    uint32_t m_CBOffsets[kMaxComputeSlots] = {};
    uint32_t m_CBSizes[kMaxComputeSlots] = {};
    ConstantBufferHandle m_CBHandles[kMaxComputeSlots];
};

// The stored form: names as "FastPropertyName" texts, interned when read
// (a field the reader does not find keeps its value); the device-side
// records' engine arrays are visited as vectors.
namespace computeshader_detail
{
struct ComputeNameField
{
    int32_t* name;
};

template<class TransferFunction>
void TransferComputeName(int32_t& name, const char* field, TransferFunction& transfer)
{
    ComputeNameField value{&name};
    transfer.Transfer(value, field);
}

template<class T, class TransferFunction>
void TransferComputeList(dynamic_array<T>& list, const char* field, TransferFunction& transfer, TransferMetaFlags flags = kNoTransferFlags)
{
    std::vector<T> items(list.begin(), list.end());
    transfer.Transfer(items, field, flags);
    if (transfer.IsReading())
    {
        list.clear();
        for (T& item : items)
            list.push_back(item);
    }
}
} // namespace computeshader_detail

template<>
struct SerializeTraits<computeshader_detail::ComputeNameField>
{
    static const char* GetTypeString(const void* = nullptr) { return "FastPropertyName"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(computeshader_detail::ComputeNameField& data, TransferFunction& transfer)
    {
        VelkaStr text;
        if (!transfer.IsReading() && *data.name != -1)
        {
            Corvex::FastPropertyName name;
            name.index = *data.name;
            text = name.GetName();
        }
        transfer.Transfer(text, "name");
        if (transfer.IsReading() && (!transfer.IsReadingBackwardsCompatible() || transfer.DidReadLastProperty()))
        {
            Corvex::FastPropertyName name;
            name.Init(text.c_str());
            *data.name = name.index;
        }
    }
};

template<>
struct SerializeTraits<ComputeBufferCounter>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeBufferCounter"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeBufferCounter& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.bindpoint, "bindpoint");
        transfer.Transfer(data.offset, "offset");
    }
};

template<>
struct SerializeTraits<ComputeShaderResource>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeShaderResource"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeShaderResource& data, TransferFunction& transfer)
    {
        computeshader_detail::TransferComputeName(data.name, "name", transfer);
        computeshader_detail::TransferComputeName(data.generatedName, "generatedName", transfer);
        transfer.Transfer(data.bindPoint, "bindPoint");
        transfer.Transfer(data.counter, "counter");
    }
};

template<>
struct SerializeTraits<ComputeShaderBuiltinSampler>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeShaderBuiltinSampler"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeShaderBuiltinSampler& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.sampler, "sampler");
        transfer.Transfer(data.bindPoint, "bindPoint");
    }
};

template<>
struct SerializeTraits<ComputeShaderParam>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeShaderParam"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeShaderParam& data, TransferFunction& transfer)
    {
        computeshader_detail::TransferComputeName(data.name, "name", transfer);
        transfer.Transfer(data.type, "type");
        transfer.Transfer(data.offset, "offset");
        transfer.Transfer(data.arraySize, "arraySize");
        transfer.Transfer(data.rowCount, "rowCount");
        transfer.Transfer(data.colCount, "colCount");
    }
};

template<>
struct SerializeTraits<ComputeShaderCB>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeShaderCB"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeShaderCB& data, TransferFunction& transfer)
    {
        computeshader_detail::TransferComputeName(data.name, "name", transfer);
        transfer.Transfer(data.byteSize, "byteSize");
        computeshader_detail::TransferComputeList(data.params, "params", transfer);
    }
};

template<>
struct SerializeTraits<ComputeShaderKernel>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeShaderKernel"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeShaderKernel& data, TransferFunction& transfer)
    {
        computeshader_detail::TransferComputeName(data.name, "name", transfer);
        computeshader_detail::TransferComputeList(data.cbs, "cbs", transfer);
        computeshader_detail::TransferComputeList(data.textures, "textures", transfer);
        computeshader_detail::TransferComputeList(data.builtinSamplers, "builtinSamplers", transfer);
        computeshader_detail::TransferComputeList(data.inBuffers, "inBuffers", transfer);
        computeshader_detail::TransferComputeList(data.outBuffers, "outBuffers", transfer);
        computeshader_detail::TransferComputeList(data.code, "code", transfer, kHideInEditorMask);
        transfer.Align();
    }
};

template<>
struct SerializeTraits<ComputeShaderVariant>
{
    static const char* GetTypeString(const void* = nullptr) { return "ComputeShaderVariant"; }
    static constexpr bool IsBasicType() { return false; }
    static constexpr bool IsContainer() { return false; }
    static constexpr bool NoTypeCheck() { return false; }
    template<class TransferFunction>
    static void Transfer(ComputeShaderVariant& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.targetRenderer, "targetRenderer");
        transfer.Transfer(data.targetLevel, "targetLevel");
        transfer.Transfer(data.kernels, "kernels");
        computeshader_detail::TransferComputeList(data.constantBuffers, "constantBuffers", transfer);
        transfer.Transfer(data.resourcesResolved, "resourcesResolved");
        transfer.Align();
    }
};

template<class TransferFunction>
void ComputeShader::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The asset holds no references.
    if (transfer.IsRemapPPtrTransfer())
        return;
    transfer.Transfer(m_Variants, "variants");
}


void RegisterClass_ComputeShader();
