/*
 * Checks the outcome of shader compiles, program links and framebuffer setups, and attaches or
 * reads debug labels. The two compile and link checks share a contract: on success the name is
 * untouched, and on failure the log is reported, the object is deleted and the caller's name
 * becomes kGLUnknown. Labels depend on the debug label extension and are skipped without it.
 */
#include <cstring>
#include <string>

#include "Runtime/Core/Logging/LogAssert.h"
#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"

bool ApiGLES::CheckShader(GLuint& shader)
{
    GLint status = 0;
    gl.glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    gl.glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        // The reported length includes the terminating null, so the string is cut back to the text
        // after the driver has filled it.
        std::string log(static_cast<size_t>(logLength), '\0');
        gl.glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        GLint sourceLength = 0;
        gl.glGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &sourceLength);
        // The source is read back from the driver, so the caller need not keep its text for the
        // report.
        if (sourceLength > 0)
        {
            std::string source(static_cast<size_t>(sourceLength), '\0');
            gl.glGetShaderSource(shader, sourceLength, nullptr, source.data());
            source.resize(std::strlen(source.c_str()));
            GLint type = 0;
            gl.glGetShaderiv(shader, GL_SHADER_TYPE, &type);
            const char* stageName = ShaderStageNameGLES(ShaderStageFromGLES(static_cast<uint32_t>(type)));
            printf_console("-------- Shader compilation failed\n");
            PrintLongTextToConsole(source.c_str());
            printf_console("-------- failed compiling:\n");
            if (stageName)
                PrintLongTextToConsole(stageName);
        }
        printf_console("-------- GLSL error:\n\n");
        PrintLongTextToConsole(log.c_str());
    }
    else
    {
        ErrorString("GLSL compilation failed, no infolog provided");
    }
    DeleteShader(shader);
    // DeleteShader already does this for a live name; the assignment also covers a name of 0,
    // which it leaves as it is.
    shader = kGLUnknown;
    return false;
}

bool ApiGLES::CheckProgram(GLuint& program)
{
    GLint status = 0;
    gl.glGetProgramiv(program, GL_LINK_STATUS, &status);
    if (status == 1)
        return true;

    GLint logLength = 0;
    gl.glGetProgramiv(program, GL_INFO_LOG_LENGTH, &logLength);
    if (logLength > 0)
    {
        std::string log(static_cast<size_t>(logLength), '\0');
        gl.glGetProgramInfoLog(program, logLength, nullptr, log.data());
        log.resize(std::strlen(log.c_str()));
        const TempString message = FormatTempString("-------- GLSL link error: %s\n\n", log.c_str());
        ErrorString(message.c_str());
    }
    else
    {
        ErrorString("-------- GLSL link failed, no info log provided.");
    }
    if (program != 0 && program != kGLUnknown)
    {
        // A program in use is only flagged for deletion by GL, so it is released first, and the
        // shadow is reset with it.
        if (m_Program == program)
        {
            m_Program = 0;
            m_ProgramUsesTessellation = 0;
            gl.glUseProgram(0);
        }
        gl.glDeleteProgram(program);
    }
    program = kGLUnknown;
    return false;
}

bool ApiGLES::CheckFramebufferStatus(GLuint framebuffer)
{
    // The named query needs no binding. Otherwise the framebuffer is bound for the check and the
    // earlier draw binding is put back.
    if (DsaMode() != 0 && gl.glCheckNamedFramebufferStatus)
        return gl.glCheckNamedFramebufferStatus(framebuffer, GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    const GLuint previous = m_DrawFramebuffer;
    BindFramebuffer(0, framebuffer);
    const GLenum status = gl.glCheckFramebufferStatus(GL_FRAMEBUFFER);
    // A context with only GL_FRAMEBUFFER moved the read binding too; the
    // draw binding is what callers rely on.
    BindFramebuffer(0, previous);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

void ApiGLES::SetObjectLabel(int kind, GLuint name, GLsizei length, const char* label)
{
    // A null label is ignored, so an existing label is not removed this way.
    if (!m_Caps->hasDebugLabel || !gl.glLabelObjectEXT || !label)
        return;
    gl.glLabelObjectEXT(m_Translation->ObjectLabel(kind), name, length, label);
}

void ApiGLES::GetObjectLabel(int kind, GLuint name, GLsizei bufferSize, GLsizei* length, char* label)
{
    if (!m_Caps->hasDebugLabel || !gl.glGetObjectLabelEXT)
        return;
    gl.glGetObjectLabelEXT(m_Translation->ObjectLabel(kind), name, bufferSize, length, label);
}
