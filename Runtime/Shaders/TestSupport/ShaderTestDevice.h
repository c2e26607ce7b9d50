#pragma once
// A recording device for shader tests: programs are made from any text and
// logged ("CreateGpuProgram vp:A"), texts can be rejected (no program) or
// made unsupported, the program kind can be set, the device can act as one
// that is not threadable (SetShadersMainThread is then logged), and the
// stencil reference and constant-buffer calls are logged too, as are the
// values of per-draw property blocks when asked.
// Main thread; never linked into the engine.
#include <functional>
#include <set>
#include <string>

#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/TestSupport/RecordingGfxDevice.h"

namespace ShaderTest
{
class TestGpuProgram : public GpuProgram
{
public:
    void ApplyGpuProgram(const GpuProgramParameters&, const uint8_t*) override {}
    std::string m_Label;
};

class ShaderTestDevice : public RecordingGfxDevice
{
public:
    ShaderTestDevice();

    // The text after its kind prefix, first line only, names the program in the log.
    static std::string LabelOf(const VelkaStr& source);

    GpuProgram* CreateGpuProgram(const VelkaStr& source, CreateGpuProgramOutput& output) override;
    void DestroyGpuProgram(GpuProgram* program) override;
    void SetShadersMainThread(Corvex::SubProgram* const programs[kShaderTypeCount], const Corvex::PropertySheet* props,
                              Corvex::ShaderPassContext& context) override;
    void SetShadersThreadable(GpuProgram* const programs[kShaderTypeCount], const GpuProgramParameters* const params[kShaderTypeCount],
                              const uint8_t* const paramBuffers[kShaderTypeCount]) override;
    void SetPassStencilRef(int stencilRef) override;
    void RegisterConstantBuffer(int nameIndex, int size) override;
    // With m_LogPropertyValues the line also lists the block's values in
    // order ("SetShaderProperties _Level=1 _MainTex=tex:cube:5").
    void SetShaderProperties(const MaterialPropertyBlock& properties) override;

    void SetThreadable(bool threadable) { m_IsThreadable = threadable; }

    // Labels whose texts give no program / an unsupported program.
    std::set<std::string> m_Rejected;
    std::set<std::string> m_Unsupported;
    int m_ProgramKind = -1;
    int m_LivePrograms = 0;
    bool m_LogPropertyValues = false;
    // When set, appended to every SetShaders line: the state a test wants
    // to see at pass set-up time.
    std::function<std::string()> m_SetShadersNote;
};
} // namespace ShaderTest
