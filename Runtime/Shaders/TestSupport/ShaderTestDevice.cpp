/*
 * Records shader work as lines in which programs appear by label, taken from the first text line
 * of their source. CreateGpuProgram stores the label in a TestGpuProgram, and both SetShaders
 * calls print it again through Labels. Tests steer the device through its members: which labels
 * are rejected or unsupported, whether property values are logged, and a note added to the
 * SetShaders lines.
 */
#include "Runtime/Shaders/TestSupport/ShaderTestDevice.h"

#include <cstdio>
#include <cstring>

#include "Runtime/Core/Allocator/MemoryMacros.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ShaderProgram.h"

namespace ShaderTest
{
ShaderTestDevice::ShaderTestDevice() { SetRenderer(GfxDeviceRenderer(17)); }

// Skips the prefix length reported by GetGpuProgramSource, then leading blanks and line breaks,
// and keeps the rest of that line. A remaining text of a line break, a blank, "V" and further
// lines gives "V"; one with nothing but blanks gives an empty label.
std::string ShaderTestDevice::LabelOf(const VelkaStr& source)
{
    size_t prefix = 0;
    GetGpuProgramSource(source.c_str(), source.size(), &prefix);
    std::string text(source.c_str() + prefix, source.size() - prefix);
    const size_t start = text.find_first_not_of(" \n");
    if (start == std::string::npos)
        return "";
    text = text.substr(start);
    return text.substr(0, text.find('\n'));
}

GpuProgram* ShaderTestDevice::CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput&)
{
    const std::string label = LabelOf(source);
    // A rejected label is logged and returns null without raising m_LivePrograms. An unsupported
    // one below is still created and counted, and merely carries a flag.
    const bool rejected = m_Rejected.count(label) != 0;
    Log("CreateGpuProgram " + label + (rejected ? " rejected" : ""));
    if (rejected)
        return nullptr;
    TestGpuProgram* program = VELKA_NEW(TestGpuProgram, kMemGfxDevice)();
    program->m_Label = label;
    program->m_NotSupported = m_Unsupported.count(label) != 0;
    program->m_ImplementationID = m_ProgramKind;
    ++m_LivePrograms;
    return program;
}

// Leaves no line in the log; m_LivePrograms is how a test notices a program that was not released.
// Null changes nothing.
void ShaderTestDevice::DestroyGpuProgram(GpuProgram* program)
{
    if (program == nullptr)
        return;
    --m_LivePrograms;
    VELKA_DELETE(program, kMemGfxDevice);
}

namespace
{
std::string Labels(GpuProgram* const programs[kShaderTypeCount])
{
    std::string line;
    // Index 0 is left out. A missing program prints as "-", so a label keeps its position whatever
    // the other stages hold. The cast requires programs made by this device.
    for (int i = 1; i < kShaderTypeCount; ++i)
        line += " " + (programs[i] != nullptr ? static_cast<TestGpuProgram*>(programs[i])->m_Label : std::string("-"));
    return line;
}
} // namespace

void ShaderTestDevice::SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet*,
                                            Corvex::ShaderPassContext&)
{
    // Sub-programs are reduced to their GPU programs so that both SetShaders forms share Labels.
    GpuProgram* gpu[kShaderTypeCount] = {};
    for (int i = 0; i < kShaderTypeCount; ++i)
        gpu[i] = programs[i] != nullptr ? programs[i]->GetGpuProgram() : nullptr;
    Log("SetShadersMainThread" + Labels(gpu) + (m_SetShadersNote ? m_SetShadersNote() : std::string()));
}

void ShaderTestDevice::SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount],
                                            const GpuProgramParameters* const params[kShaderTypeCount],
                                            const uint8_t* const paramBuffers[kShaderTypeCount])
{
    std::string line = "SetShadersThreadable" + Labels(programs);
    // Stage 1 with 64 bytes of values adds " buffer1=64"; if no buffer was passed for them it adds
    // " buffer1=64(none)". Stages without values add nothing.
    for (int i = 1; i < kShaderTypeCount; ++i)
        if (params[i] != nullptr && params[i]->GetValuesSize() > 0)
            line += " buffer" + std::to_string(i) + "=" + std::to_string(params[i]->GetValuesSize()) +
                    (paramBuffers[i] != nullptr ? "" : "(none)");
    if (m_SetShadersNote)
        line += m_SetShadersNote();
    Log(line);
}

void ShaderTestDevice::SetPassStencilRef(int stencilRef)
{
    RecordingGfxDevice::SetPassStencilRef(stencilRef);
    Logf("SetPassStencilRef %d", stencilRef);
}

void ShaderTestDevice::SetShaderProperties(const MaterialPropertyBlock& properties)
{
    // Without value logging the base class handles the call; with it, the line below replaces the
    // base call.
    if (!m_LogPropertyValues)
    {
        RecordingGfxDevice::SetShaderProperties(properties);
        return;
    }
    std::string line = "SetShaderProperties";
    const float* values = properties.GetBufferBegin();
    for (const MaterialPropertyBlock::Property* p = properties.GetPropertiesBegin(); p != properties.GetPropertiesEnd(); ++p)
    {
        line += std::string(" ") + p->name.GetName() + "=";
        if (p->texDim != 0)
        {
            TextureID id;
            // The ID lies bit for bit in the float array, so its bytes are copied; converting the
            // float would give another number. A cube texture with ID 5 prints as "tex:cube:5".
            std::memcpy(&id, values + p->offset, sizeof(id));
            line += "tex:" + std::string(p->texDim == kTexDimCube ? "cube" : std::to_string(int(p->texDim))) + ":" + std::to_string(id);
            continue;
        }
        // A 4 by 4 matrix in an array of 2 prints 32 values. Nine significant digits are enough to
        // tell any two floats apart.
        for (uint32_t i = 0; i < uint32_t(p->rows) * p->cols * p->arraySize; ++i)
        {
            char number[32];
            std::snprintf(number, sizeof(number), "%s%.9g", i == 0 ? "" : ",", double(values[p->offset + i]));
            line += number;
        }
    }
    Log(line);
}

void ShaderTestDevice::RegisterConstantBuffer(int nameIndex, int size) { Logf("RegisterConstantBuffer %d %d", nameIndex, size); }
} // namespace ShaderTest
