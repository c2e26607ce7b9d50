#pragma once
// A call-recording GL for the API object's tests: while a FakeGL lives, the
// GL resolver hands out logging stubs for the names it exports (every name
// of the entry-point table by default), one text line per call with its
// arguments ("glBindTexture(0x0DE1, 5)": enums as 0x%04X, bit fields in hex,
// pointers as hex or null, texts quoted), and scripted answers for the
// queries the API object reads.
//
// Threading: one FakeGL at a time, on the test's thread. Ownership: answers
// handed out (strings, mapped memory) live as long as the FakeGL.
#include <GL/gl.h>

#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

class FakeGL
{
public:
    struct ShaderScript
    {
        GLint compileStatus = 1;
        std::string log;
        std::string source;
        GLenum type = 0;
    };
    struct ProgramScript
    {
        GLint linkStatus = 1;
        std::string log;
    };

    FakeGL();
    ~FakeGL();
    FakeGL(const FakeGL&) = delete;
    FakeGL& operator=(const FakeGL&) = delete;

    // Exported names: all by default; Export replaces the set.
    void Export(const std::set<std::string>& names);
    void Hide(const std::string& name) { m_Hidden.insert(name); }
    void ExportAll()
    {
        m_ExportAll = true;
        m_Hidden.clear();
    }
    bool Exports(const std::string& name) const;

    const std::vector<std::string>& Calls() const { return m_Calls; }
    void ClearCalls() { m_Calls.clear(); }
    // Calls of one function, whole lines.
    std::vector<std::string> CallsOf(const std::string& function) const;
    size_t CountOf(const std::string& function) const { return CallsOf(function).size(); }
    // Names made by glGen<Kind>/glCreate<Kind> and not yet passed to
    // glDelete<Kind> ("Buffers", "Framebuffers", "Textures", "VertexArrays").
    size_t LiveNames(const std::string& kind) const;

    std::map<GLenum, GLint> integers;
    std::map<GLenum, std::string> strings;
    std::vector<std::string> extensions; // glGetStringi, GL_NUM_EXTENSIONS and (unless scripted) glGetString
    std::map<GLuint, ShaderScript> shaders;
    std::map<GLuint, ProgramScript> programs;
    std::map<GLuint, GLint> framebufferSamples; // GL_SAMPLES of a framebuffer
    GLenum framebufferStatus = GL_FRAMEBUFFER_COMPLETE;
    GLuint nextName = 1;

    // For the stubs.
    struct Arg
    {
        unsigned long long bits;
        double real;
    };
    static unsigned long long Dispatch(const char* name, const char* kinds, const Arg* args, size_t count);
    static void* Resolve(const char* name);

private:
    unsigned long long Answer(const std::string& name, const Arg* args);
    void Record(const char* name, const char* kinds, const Arg* args, size_t count);

    std::vector<std::string> m_Calls;
    std::set<std::string> m_Exported;
    bool m_ExportAll = true;
    std::set<std::string> m_Hidden;
    std::string m_ExtensionList;
    std::vector<unsigned char> m_Mapped;
    std::map<std::string, std::set<GLuint>> m_Live;

    // GLSL programs and their binaries.
public:
    GLenum programBinaryFormat = 0x875F;
    bool acceptProgramBinaries = true;
    std::map<GLenum, GLint> programIntegers; // glGetProgramiv answers of every program
    struct ActiveUniform
    {
        std::string name;
        GLint size;
        GLenum type;
        // glGetActiveUniformsiv answers: block members and atomic counters.
        GLint block = -1;
        GLint offset = 0;
        GLint counterBuffer = -1;
    };
    std::vector<ActiveUniform> activeUniforms;     // of every program; GL_ACTIVE_UNIFORMS when not empty
    std::map<std::string, GLint> uniformLocations; // else -1
    std::map<GLint, GLint> uniformValues;          // glGetUniformiv by location, else 0
    // Program-interface answers (GL_ACTIVE_RESOURCES, names, GL_BUFFER_BINDING).
    struct BufferResource
    {
        std::string name;
        GLint binding;
    };
    std::vector<BufferResource> storageBlocks;
    std::vector<GLint> atomicCounterBufferBindings;
    std::map<GLuint, std::string> programBinaries; // scripted; else "binary of <program>"
    std::string ProgramBinaryOf(GLuint program) const
    {
        auto found = programBinaries.find(program);
        return found != programBinaries.end() ? found->second : "binary of " + std::to_string(program);
    }

private:
    std::set<std::string> m_HandedOutBinaries;

    // Texture formats, uploads and read-back.
public:
    GLint textureImmutableFormat = 0; // glGetTexParameteriv(GL_TEXTURE_IMMUTABLE_FORMAT)
    // Pixels handed to glTexImage2D, glTexSubImage2D (RGBA, RGB, RED or ALPHA
    // bytes and 16-bit packed types) and the compressed uploads, in call order.
    std::vector<std::vector<unsigned char>> uploadedPixels;
    // Bytes glReadPixels writes (as many as the rectangle holds), repeated.
    std::vector<unsigned char> readPixels;
    bool AnswerTextureCall(const std::string& name, const Arg* args);
};
