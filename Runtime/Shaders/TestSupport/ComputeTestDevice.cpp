/*
 * Implements the compute half of the device as a log: a call writes one line of its arguments, and
 * no GPU work is done. Handles carry the numbers the lines show, in two ways: a program handle
 * points to an allocated int, while a constant buffer handle holds its number as the pointer
 * value. The Join helpers give the arrays a fixed text form that tests can compare. The uniforms a
 * test stores in m_LooseUniforms come back when a program is resolved.
 */
#include "Runtime/Shaders/TestSupport/ComputeTestDevice.h"

#include "Runtime/Core/Allocator/MemoryMacros.h"

namespace ShaderTest
{
namespace
{
// The values 4, 8, 16 give "[4 8 16]". A count of 0 gives "[]" without touching the pointer.
std::string JoinComputeValues(int count, const uint32_t* values)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::to_string(values[i]);
    return out + "]";
}

// The signed form, so a slot or bind point of -1 prints as -1 and not as 4294967295.
std::string JoinComputeSigned(int count, const int* values)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::to_string(values[i]);
    return out + "]";
}

// Splits a 64-bit value into its low half, then its high half, both printed signed:
// 0xFFFFFFFF00000002 gives "2:-1".
std::string JoinComputePairs(int count, const uint64_t* values)
{
    std::string out = "[";
    for (int i = 0; i < count; ++i)
        out += (i ? " " : "") + std::to_string(int32_t(uint32_t(values[i]))) + ":" + std::to_string(int32_t(uint32_t(values[i] >> 32)));
    return out + "]";
}

// Reads the number back from the pointer value itself. Such a handle must never be dereferenced.
int ConstantBufferNumber(const ConstantBufferHandle& handle) { return int(reinterpret_cast<intptr_t>(handle.object)); }
} // namespace

// Frees the number of each program created, destroyed or not, since DestroyComputeProgram resets
// the handle but keeps the int. Another copy of a handle can therefore still be printed until the
// device itself goes.
ComputeTestDevice::~ComputeTestDevice()
{
    for (int* word : m_Programs)
        VELKA_DELETE(word, kMemGfxDevice);
}

int ComputeTestDevice::ProgramNumber(const ComputeProgramHandle& program)
{
    // The number is read through the pointer, so the handle must come from a device of this class
    // that is still alive.
    return program.IsValid() ? *static_cast<const int*>(program.object) : 0;
}

ComputeProgramHandle* ComputeTestDevice::CreateComputeProgram(ComputeProgramHandle* out, const uint8_t* code, size_t codeSize)
{
    // Numbers go up and are not reused after a destroy, so P2 in a log means the same program
    // throughout. m_Programs owns the int; the handle only borrows it.
    int* word = VELKA_NEW(int, kMemGfxDevice)(m_NextProgram++);
    m_Programs.push_back(word);
    out->object = word;
    ++m_LivePrograms;
    // The code need not end in a zero byte, so it is first copied into a string by its size.
    Logf("CreateComputeProgram P%d code=%s", *word, std::string(reinterpret_cast<const char*>(code), codeSize).c_str());
    return out;
}

// An invalid handle leaves no line and does not change m_LivePrograms, which therefore counts real
// create and destroy pairs.
void ComputeTestDevice::DestroyComputeProgram(ComputeProgramHandle& program)
{
    if (!program.IsValid())
        return;
    // Logged before Reset, because the number is read through the handle.
    Logf("DestroyComputeProgram P%d", ProgramNumber(program));
    --m_LivePrograms;
    program.Reset();
}

void ComputeTestDevice::ResolveComputeProgramResources(ComputeProgramHandle& program, ComputeShaderKernel& kernel,
                                                       dynamic_array<ComputeShaderCB>& constantBuffers,
                                                       dynamic_array<ComputeShaderParam>& looseUniforms, bool resourcesResolved)
{
    Logf("ResolveComputeProgramResources P%d cbs=%zu resolved=%d", ProgramNumber(program), constantBuffers.size(), int(resourcesResolved));
    // Uses find and not the index operator, so resolving an unknown kernel does not add an empty
    // entry to the test's table. What is found is appended to the uniforms already in the list;
    // the constant buffers and the kernel are left as they came.
    auto found = m_LooseUniforms.find(kernel.name);
    if (found != m_LooseUniforms.end())
        for (const ComputeShaderParam& p : found->second)
            looseUniforms.push_back(p);
}

void ComputeTestDevice::CreateComputeConstantBuffers(unsigned count, const uint32_t* sizes, ConstantBufferHandle* out)
{
    std::string line = "CreateComputeConstantBuffers " + std::to_string(count) + " sizes=" + JoinComputeValues(int(count), sizes);
    // The counter starts at 1, so a created buffer never has a null object. A first call for two
    // buffers hands out C1 and C2, and the next call starts at C3.
    for (unsigned i = 0; i < count; ++i)
        out[i].object = reinterpret_cast<void*>(intptr_t(m_NextConstantBuffer++));
    Log(line);
}

void ComputeTestDevice::DestroyComputeConstantBuffers(unsigned count, ConstantBufferHandle* buffers)
{
    std::string line = "DestroyComputeConstantBuffers " + std::to_string(count);
    for (unsigned i = 0; i < count; ++i)
    {
        // The number has to be taken before Reset on the next line. One call makes one line, such
        // as "DestroyComputeConstantBuffers 2 C1 C2".
        line += " C" + std::to_string(ConstantBufferNumber(buffers[i]));
        buffers[i].Reset();
    }
    Log(line);
}

void ComputeTestDevice::SetComputeUniform(ComputeProgramHandle program, const ComputeShaderParam& parameter, size_t byteCount, const void*)
{
    // The parameter's offset is what the line calls location. The uniform's data is not read, so a
    // test sees its size but not its value.
    Logf("SetComputeUniform P%d location=%d bytes=%zu", ProgramNumber(program), parameter.offset, byteCount);
}

void ComputeTestDevice::UpdateComputeConstantBuffers(unsigned count, ConstantBufferHandle*, uint32_t dirtyMask, size_t dataSize,
                                                     const uint8_t*, const uint32_t* sizes, const uint32_t* offsets, const int* bindPoints)
{
    // The mask is printed in decimal, so binary 101 shows as 5. Buffer handles and data bytes are
    // left out of the line.
    Logf("UpdateComputeConstantBuffers %u dirty=%u size=%zu sizes=%s offsets=%s binds=%s", count, dirtyMask, dataSize,
         JoinComputeValues(int(count), sizes).c_str(), JoinComputeValues(int(count), offsets).c_str(),
         JoinComputeSigned(int(count), bindPoints).c_str());
}

void ComputeTestDevice::UpdateComputeResources(int textureCount, const TextureID* textures, const uint32_t* textureValues,
                                               const uint32_t* textureSlots, int samplerCount, const uint32_t* samplers,
                                               int inputBufferCount, const ComputeBufferID* inputBuffers, const int* inputBufferSlots,
                                               const uint64_t* inputBufferValues, int outputCount, const ComputeBufferID* outputBuffers,
                                               const TextureID* outputTextures, const uint32_t* outputValues, const int* outputSlots,
                                               const uint64_t* outputPairs)
{
    // Arrays are read by the count of their group: textureCount covers textures, dims and slots,
    // and the input and output counts do the same for theirs. A group with count 0 prints "[]" for
    // each of its lists, and its pointers are not read.
    Logf("UpdateComputeResources textures=%s dims=%s slots=%s samplers=%s in=%s inSlots=%s inCounters=%s out=%s outTextures=%s "
         "outDims=%s outSlots=%s outCounters=%s",
         JoinComputeValues(textureCount, textures).c_str(), JoinComputeValues(textureCount, textureValues).c_str(),
         JoinComputeValues(textureCount, textureSlots).c_str(), JoinComputeValues(samplerCount, samplers).c_str(),
         JoinComputeValues(inputBufferCount, inputBuffers).c_str(), JoinComputeSigned(inputBufferCount, inputBufferSlots).c_str(),
         JoinComputePairs(inputBufferCount, inputBufferValues).c_str(), JoinComputeValues(outputCount, outputBuffers).c_str(),
         JoinComputeValues(outputCount, outputTextures).c_str(), JoinComputeValues(outputCount, outputValues).c_str(),
         JoinComputeValues(outputCount, reinterpret_cast<const uint32_t*>(outputSlots)).c_str(),
         JoinComputePairs(outputCount, outputPairs).c_str());
}

void ComputeTestDevice::DispatchComputeProgram(ComputeProgramHandle program, int x, int y, int z)
{
    Logf("DispatchComputeProgram P%d %d %d %d", ProgramNumber(program), x, y, z);
}

void ComputeTestDevice::CreateComputeBuffer(ComputeBufferID buffer, size_t count, size_t stride, uint32_t flags)
{
    // The ID is the caller's and is only printed; no storage is made behind it.
    Logf("CreateComputeBuffer %u count=%zu stride=%zu flags=%u", buffer, count, stride, flags);
}

void ComputeTestDevice::DestroyComputeBuffer(ComputeBufferID buffer) { Logf("DestroyComputeBuffer %u", buffer); }

void ComputeTestDevice::FreeComputeBufferID(ComputeBufferID buffer) { Logf("FreeComputeBufferID %u", buffer); }

void ComputeTestDevice::SetComputeBufferData(ComputeBufferID buffer, const void*, size_t size)
{
    Logf("SetComputeBufferData %u size=%zu", buffer, size);
}

void ComputeTestDevice::GetComputeBufferData(ComputeBufferID buffer, void*, size_t size)
{
    // The destination is not written, so a test that reads it afterwards finds what it put there
    // itself.
    Logf("GetComputeBufferData %u size=%zu", buffer, size);
}

void ComputeTestDevice::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t destinationOffset)
{
    Logf("CopyComputeBufferCount %u %u offset=%u", source, destination, destinationOffset);
}
} // namespace ShaderTest
