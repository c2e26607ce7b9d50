#pragma once
// "!!GLSL" programs of the legacy OpenGL device: one text compiled twice
// (VERTEX and FRAGMENT defined) and linked through the ARB shader objects,
// its uniforms read into program parameters, its attributes bound to vertex
// components, and a uniform value cache that only ATI drivers compare with.
//
// Threading: main thread with the device's context current. Ownership:
// made by GfxDeviceGL::CreateGpuProgram (kMemGfxDevice), deleted through
// GfxDevice::DestroyGpuProgram. Errors: compile and link logs are warnings;
// a failed program is flagged not supported.
#include <cstdint>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/Core/Containers/dynamic_array.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/OpenGL/GL/GLLegacyDispatch.h"

class GfxDeviceGL;
class GpuProgramParameters;
struct ChannelAssigns;

constexpr int kGpuProgramKindLegacyGLSL = 6;
constexpr int kGLSLMaxArrayElements = 99;

// The two stage texts of one program text: the precision defines and the
// stage define after the first "#version " line (its newline), or at the start.
void PrepareGLSLStageTexts(const char* text, size_t length, VelkaStr& vertex, VelkaStr& fragment);

class GpuProgramGLSL : public GpuProgram
{
public:
    GpuProgramGLSL(GfxDeviceGL& device, const VelkaStr& text, CreateGpuProgramOutput& output);
    ~GpuProgramGLSL() override;
    GpuProgramGLSL(const GpuProgramGLSL&) = delete;
    GpuProgramGLSL& operator=(const GpuProgramGLSL&) = delete;

    void ApplyGpuProgram(const GpuProgramParameters& params, const uint8_t* buffer) override;
    // The end of the consumed buffer.
    const uint8_t* ApplyValues(const GpuProgramParameters& params, const uint8_t* buffer);
    void SendMatrix(int location, const float* values);
    void SendVector(int location, int type, int columns, const float* values);

    GLhandleARB GetProgram() const { return m_Program; }
    GLhandleARB GetVertexShader() const { return m_VertexShader; }
    GLhandleARB GetFragmentShader() const { return m_FragmentShader; }
    size_t GetCacheFloats() const { return m_Cache.size(); }

private:
    bool CompileAndLinkGLSL(const VelkaStr& text);
    void ReadGLSLUniforms(GpuProgramParameters& params);
    void ReadGLSLAttributes(ChannelAssigns& channels);
    void SizeUniformCache(const GpuProgramParameters& params);

    GfxDeviceGL& m_Device;
    GLhandleARB m_VertexShader = 0;
    GLhandleARB m_FragmentShader = 0;
    GLhandleARB m_Program = 0;
    dynamic_array<float> m_Cache{kMemGfxDevice};
};

// True when it failed (the log reported, the object deleted and cleared).
bool CheckGLSLShader(GLhandleARB& shader, int stage);
bool CheckGLSLProgram(GLhandleARB& program);
GLhandleARB CompileGLSLShader(GLenum stage, const char* text);
