/*
 * Stands in for an OpenGL driver: every resolved entry point is a generated stub that logs its
 * call as text and gives a scripted answer. The constructor installs a resolver, which hands out
 * stubs from a table built from the engine's own entry point lists. A stub packs its arguments
 * into a uniform array and passes them to Dispatch, which first records the call and then looks up
 * an answer by function name. Answers come from the fields a test fills in and from state that
 * earlier calls left behind, such as bindings, shader sources and live object names.
 */
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGL.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLProcResolver.h"
#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGLCalls.h"

namespace
{
// The instance that the static stubs and the resolver reach, since a plain GL function pointer
// carries no context. Null outside a fake's lifetime, in which case Dispatch answers 0 without
// logging.
FakeGL* gFakeGL = nullptr;

// Passed to the stubs by address as a template argument, so its objects need static storage.
struct StubName
{
    const char* name;
    // One letter per argument, in order, telling Record how to print it: e, x, u, f, p or s; any
    // other letter prints a signed decimal.
    const char* kinds;
};

// Left undefined for anything but a function pointer, so an entry of another type fails to
// compile.
template<typename F>
struct StubFor;
// Splits an entry point's pointer type into result and arguments, so that each stub has exactly
// the signature and calling convention its callers expect.
template<typename R, typename... A>
struct StubFor<R(GLAPIENTRY*)(A...)>
{
    // Name is a template argument because two entry points with the same signature still need two
    // distinct functions to tell them apart in the log.
    template<const StubName* Name>
    static R GLAPIENTRY Call(A... args)
    {
        // The extra zero element keeps the array from having length 0 when a function takes no
        // arguments. The count passed on leaves it out.
        const FakeGL::Arg values[sizeof...(A) + 1] = {FakeGLArgOf(args)..., FakeGL::Arg{0, 0.0}};
        return FakeGLResultOf<R>(FakeGL::Dispatch(Name->name, Name->kinds, values, sizeof...(A)));
    }
};

#define VELKA_FAKE_NAME(name, ret, params, args, kinds) constexpr StubName kStub_##name = {#name, kinds};
// Must expand before the other names below, which copy their kinds from the constants made here.
VELKA_GLES_ENTRY_POINTS(VELKA_FAKE_NAME)
#undef VELKA_FAKE_NAME
#define VELKA_FAKE_OTHER_NAME(other, slot) constexpr StubName kStub_##other = {#other, kStub_##slot.kinds};
VELKA_GLES_OTHER_NAMES(VELKA_FAKE_OTHER_NAME)
#undef VELKA_FAKE_OTHER_NAME

struct StubEntry
{
    const char* name;
    void* function;
};
// The signature is taken from the member of the entry point table, so a stub follows a changed
// declaration by itself.
#define VELKA_FAKE_ENTRY(name, ret, params, args, kinds) \
    {#name, reinterpret_cast<void*>(&StubFor<decltype(GLESEntryPointTable::name)>::Call<&kStub_##name>)},
// Another name uses the signature of its slot but logs under its own name, so a test can see which
// of the names the code resolved.
#define VELKA_FAKE_OTHER_ENTRY(other, slot) \
    {#other, reinterpret_cast<void*>(&StubFor<decltype(GLESEntryPointTable::slot)>::Call<&kStub_##other>)},
const StubEntry kStubs[] = {VELKA_GLES_ENTRY_POINTS(VELKA_FAKE_ENTRY) VELKA_GLES_OTHER_NAMES(VELKA_FAKE_OTHER_ENTRY)};
#undef VELKA_FAKE_ENTRY
#undef VELKA_FAKE_OTHER_ENTRY

// Turns an argument's bits back into the pointer the caller passed. Null stays null, and T is
// taken on trust, so it has to match the GL parameter at that position.
template<typename T>
T* Out(const FakeGL::Arg& arg)
{
    return reinterpret_cast<T*>(static_cast<uintptr_t>(arg.bits));
}

// Follows GL's rule for text queries: the capacity counts the terminator, the reported length does
// not. For "abcdef" and a capacity of 4, the buffer gets "abc" plus the terminator and the length
// is 3.
void CopyText(const std::string& text, const FakeGL::Arg& size, const FakeGL::Arg& length, const FakeGL::Arg& buffer)
{
    const GLsizei capacity = static_cast<GLsizei>(size.bits);
    char* out = Out<char>(buffer);
    GLsizei written = 0;
    // Without the capacity test, capacity - 1 would turn into a huge size_t for 0, and the copy
    // would run past the buffer.
    if (out && capacity > 0)
    {
        written = static_cast<GLsizei>(std::min<size_t>(text.size(), static_cast<size_t>(capacity - 1)));
        std::memcpy(out, text.data(), static_cast<size_t>(written));
        out[written] = '\0';
    }
    // Reported even when nothing was copied, as 0.
    if (GLsizei* len = Out<GLsizei>(length))
        *len = written;
}
} // namespace

FakeGL::FakeGL()
{
    // Set before the resolver is installed, because Resolve returns null while there is no
    // instance. There is one pointer, so one fake is meant to live at a time.
    gFakeGL = this;
    SetGLProcResolver(&FakeGL::Resolve);
}

FakeGL::~FakeGL()
{
    // Stubs resolved earlier may still be held and called after this; they find no instance and
    // return 0.
    SetGLProcResolver(nullptr);
    gFakeGL = nullptr;
}

// Ends the export-everything mode and replaces any earlier list; names are not added up over
// several calls.
void FakeGL::Export(const std::set<std::string>& names)
{
    m_ExportAll = false;
    m_Exported = names;
}

bool FakeGL::Exports(const std::string& name) const
{
    // Hiding wins over both export modes, so a single function can be taken away from a full set.
    if (m_Hidden.count(name))
        return false;
    return m_ExportAll || m_Exported.count(name) != 0;
}

// The opening bracket has to follow the name directly, so asking for glBindBuffer does not also
// return calls of glBindBufferBase.
std::vector<std::string> FakeGL::CallsOf(const std::string& function) const
{
    std::vector<std::string> result;
    for (const std::string& call : m_Calls)
        if (call.compare(0, function.size(), function) == 0 && call.size() > function.size() && call[function.size()] == '(')
            result.push_back(call);
    return result;
}

// Returns null for a name that is not exported and also for an exported one without a stub, just
// as for a function the driver lacks.
void* FakeGL::Resolve(const char* name)
{
    if (!gFakeGL || !name || !gFakeGL->Exports(name))
        return nullptr;
    for (const StubEntry& stub : kStubs)
        if (std::strcmp(stub.name, name) == 0)
            return stub.function;
    return nullptr;
}

unsigned long long FakeGL::Dispatch(const char* name, const char* kinds, const Arg* args, size_t count)
{
    if (!gFakeGL)
        return 0;
    // Recorded first, so the log shows the arguments as the caller passed them, before an answer
    // writes through any output pointer.
    gFakeGL->Record(name, kinds, args, count);
    return gFakeGL->Answer(name, args);
}

// Builds one line per call. With kinds "eu" and the values 0x8892 and 3, the line reads
// name(0x8892, 3).
void FakeGL::Record(const char* name, const char* kinds, const Arg* args, size_t count)
{
    std::string line = name;
    line += '(';
    char text[64];
    for (size_t i = 0; i < count; ++i)
    {
        if (i)
            line += ", ";
        const Arg& a = args[i];
        switch (kinds[i])
        {
        case 'e':
            // Padded to four digits, so 0xDE1 is logged as 0x0DE1.
            std::snprintf(text, sizeof(text), "0x%04X", static_cast<unsigned>(a.bits));
            line += text;
            break;
        case 'x':
            std::snprintf(text, sizeof(text), "0x%X", static_cast<unsigned>(a.bits));
            line += text;
            break;
        case 'u':
            std::snprintf(text, sizeof(text), "%llu", a.bits);
            line += text;
            break;
        // Reads the real member, where the other kinds use bits. The %g form drops trailing zeros:
        // 1.0 is logged as 1.
        case 'f':
            std::snprintf(text, sizeof(text), "%g", a.real);
            line += text;
            break;
        case 'p':
            if (a.bits == 0)
                line += "null";
            else
            {
                std::snprintf(text, sizeof(text), "0x%llx", a.bits);
                line += text;
            }
            break;
        // Copies the text at the time of the call, so it must be null-terminated; it bypasses the
        // fixed buffer and may be of any length.
        case 's':
            if (a.bits == 0)
                line += "null";
            else
                line += '"' + std::string(Out<const char>(a)) + '"';
            break;
        default:
            // Signed values arrive sign-extended; 32-bit ones print as such.
            std::snprintf(text, sizeof(text), "%lld", static_cast<long long>(a.bits));
            line += text;
            break;
        }
    }
    line += ')';
    m_Calls.push_back(line);
}

// The first matching branch wins, so scripted overrides and exact names stand before the prefix
// matches at the end. Results that GL returns through pointers are written through the arguments;
// the return value carries names, status values or addresses as bits. Calls without a branch
// return 0.
unsigned long long FakeGL::Answer(const std::string& name, const Arg* args)
{
    // GLSL programs: the source a shader was given, and program binaries
    // ("binary of <program>" in programBinaryFormat) that link again only
    // when handed back unchanged.
    if (name == "glShaderSource")
    {
        const GLsizei count = static_cast<GLsizei>(args[1].bits);
        const char* const* texts = Out<const char* const>(args[2]);
        std::string& source = shaders[static_cast<GLuint>(args[0].bits)].source;
        source.clear();
        // Joins the pieces in order, so "a" and "b" give "ab". The lengths argument is not read,
        // so each piece must be null-terminated; null pieces are skipped.
        for (GLsizei i = 0; texts && i < count; ++i)
            source += texts[i] ? texts[i] : "";
        return 0;
    }
    // Measures the same text that glGetProgramBinary copies, so a buffer of this size holds it in
    // full.
    if (name == "glGetProgramiv" && static_cast<GLenum>(args[1].bits) == GL_PROGRAM_BINARY_LENGTH)
    {
        if (GLint* out = Out<GLint>(args[2]))
            *out = static_cast<GLint>(ProgramBinaryOf(static_cast<GLuint>(args[0].bits)).size());
        return 0;
    }
    // Stands before the other program queries, so a value set here overrides the active uniform
    // count and the per-program link status.
    if (name == "glGetProgramiv" && programIntegers.count(static_cast<GLenum>(args[1].bits)))
    {
        if (GLint* out = Out<GLint>(args[2]))
            *out = programIntegers[static_cast<GLenum>(args[1].bits)];
        return 0;
    }
    // An empty list falls through to the general glGetProgramiv branch, which leaves the output as
    // it was for this query.
    if (name == "glGetProgramiv" && static_cast<GLenum>(args[1].bits) == GL_ACTIVE_UNIFORMS && !activeUniforms.empty())
    {
        if (GLint* out = Out<GLint>(args[2]))
            *out = static_cast<GLint>(activeUniforms.size());
        return 0;
    }
    if (name == "glGetActiveUniform")
    {
        const size_t index = static_cast<size_t>(args[1].bits);
        // Past the end nothing is written, so the caller's variables keep their values.
        if (index >= activeUniforms.size())
            return 0;
        const ActiveUniform& u = activeUniforms[index];
        CopyText(u.name, args[2], args[3], args[6]);
        if (GLint* size = Out<GLint>(args[4]))
            *size = u.size;
        if (GLenum* type = Out<GLenum>(args[5]))
            *type = u.type;
        return 0;
    }
    if (name == "glGetActiveUniformsiv")
    {
        const GLsizei count = static_cast<GLsizei>(args[1].bits);
        const GLuint* indices = Out<const GLuint>(args[2]);
        const GLenum pname = static_cast<GLenum>(args[3].bits);
        GLint* out = Out<GLint>(args[4]);
        // Answers go to the position of the index in the request, not to the uniform's own index:
        // for indices {2, 0}, out[0] describes uniform 2. Unknown indices and properties leave
        // their slot alone.
        for (GLsizei i = 0; indices && out && i < count; ++i)
        {
            if (indices[i] >= activeUniforms.size())
                continue;
            const ActiveUniform& u = activeUniforms[indices[i]];
            if (pname == GL_UNIFORM_BLOCK_INDEX)
                out[i] = u.block;
            else if (pname == GL_UNIFORM_OFFSET)
                out[i] = u.offset;
            else if (pname == GL_UNIFORM_ATOMIC_COUNTER_BUFFER_INDEX)
                out[i] = u.counterBuffer;
        }
        return 0;
    }
    if (name == "glGetUniformiv")
    {
        // Looked up by location alone, whichever program is named; a location without a value
        // reads as 0.
        auto found = uniformValues.find(static_cast<GLint>(args[1].bits));
        if (GLint* out = Out<GLint>(args[2]))
            *out = found == uniformValues.end() ? 0 : found->second;
        return 0;
    }
    if (name == "glGetProgramInterfaceiv" || name == "glGetProgramResourceName" || name == "glGetProgramResourceiv")
    {
        const GLenum programInterface = static_cast<GLenum>(args[1].bits);
        // Gives the plain binding numbers the same shape as storage blocks, so one path serves
        // both. Declared at this level because resources may point to it until the branch returns.
        std::vector<BufferResource> counterBuffers;
        for (GLint binding : atomicCounterBufferBindings)
            counterBuffers.push_back({"", binding});
        // Null for any other interface, which then reports 0 resources and no details.
        const std::vector<BufferResource>* resources = programInterface == GL_SHADER_STORAGE_BLOCK    ? &storageBlocks
                                                       : programInterface == GL_ATOMIC_COUNTER_BUFFER ? &counterBuffers
                                                                                                      : nullptr;
        if (name == "glGetProgramInterfaceiv")
        {
            GLint* out = Out<GLint>(args[3]);
            if (out && static_cast<GLenum>(args[2].bits) == GL_ACTIVE_RESOURCES)
                *out = resources ? static_cast<GLint>(resources->size()) : 0;
            return 0;
        }
        const size_t index = static_cast<size_t>(args[2].bits);
        if (resources == nullptr || index >= resources->size())
            return 0;
        if (name == "glGetProgramResourceName")
        {
            CopyText((*resources)[index].name, args[3], args[4], args[5]);
            return 0;
        }
        const GLsizei properties = static_cast<GLsizei>(args[3].bits);
        const GLenum* props = Out<const GLenum>(args[4]);
        const GLsizei capacity = static_cast<GLsizei>(args[5].bits);
        GLint* out = Out<GLint>(args[7]);
        // Bounded by both the number of properties and the room in the output. Each value lands at
        // its property's position.
        for (GLsizei i = 0; props && out && i < properties && i < capacity; ++i)
            if (props[i] == GL_BUFFER_BINDING)
                out[i] = (*resources)[index].binding;
        return 0;
    }
    if (name == "glGetUniformLocation")
    {
        const char* text = Out<const char>(args[1]);
        auto found = text ? uniformLocations.find(text) : uniformLocations.end();
        // An unknown name gives -1, as in GL. Widening it as a signed value keeps its low 32 bits
        // equal to -1.
        return static_cast<unsigned long long>(static_cast<long long>(found == uniformLocations.end() ? -1 : found->second));
    }
    if (name == "glGetProgramBinary")
    {
        const std::string binary = ProgramBinaryOf(static_cast<GLuint>(args[0].bits));
        const size_t capacity = static_cast<size_t>(args[1].bits);
        // A short buffer gets a cut-off copy, but the full text is remembered below, so the
        // cut-off copy will not link again.
        const size_t written = std::min(binary.size(), capacity);
        if (void* out = Out<void>(args[4]))
            std::memcpy(out, binary.data(), written);
        if (GLsizei* length = Out<GLsizei>(args[2]))
            *length = static_cast<GLsizei>(written);
        if (GLenum* format = Out<GLenum>(args[3]))
            *format = programBinaryFormat;
        m_HandedOutBinaries.insert(binary);
        return 0;
    }
    if (name == "glProgramBinary")
    {
        const GLsizei length = static_cast<GLsizei>(args[3].bits);
        const char* bytes = Out<const char>(args[2]);
        const std::string binary = bytes && length > 0 ? std::string(bytes, static_cast<size_t>(length)) : std::string();
        // Needs the current format and exactly the bytes handed out before. Which program they
        // came from does not matter, so another program may load them.
        const bool known = static_cast<GLenum>(args[1].bits) == programBinaryFormat && m_HandedOutBinaries.count(binary) != 0;
        // Sets the link status either way, so a refused binary also undoes an earlier good status.
        // Clearing acceptProgramBinaries imitates a driver that rejects its own binaries.
        programs[static_cast<GLuint>(args[0].bits)].linkStatus = known && acceptProgramBinaries ? 1 : 0;
        return 0;
    }
    // An integer set by the test or left by a bind comes first, then values derived from other
    // state, then 0.
    auto integerOf = [&](GLenum pname) -> GLint {
        auto found = integers.find(pname);
        if (found != integers.end())
            return found->second;
        if (pname == GL_NUM_EXTENSIONS)
            return static_cast<GLint>(extensions.size());
        if (pname == GL_SAMPLES)
        {
            // Follows the framebuffer bound for drawing: after binding framebuffer 5 with a sample
            // count of 4, GL_SAMPLES reads 4. With no binding recorded it uses framebuffer 0.
            auto fb = integers.find(GL_FRAMEBUFFER_BINDING);
            auto samples = framebufferSamples.find(fb == integers.end() ? 0u : static_cast<GLuint>(fb->second));
            return samples == framebufferSamples.end() ? 0 : samples->second;
        }
        return 0;
    };

    // Uploads are stored in there but return false; they then match no branch below and end with
    // 0.
    if (AnswerTextureCall(name, args))
        return 0;
    if (name == "glGetIntegerv")
    {
        if (GLint* out = Out<GLint>(args[1]))
            *out = integerOf(static_cast<GLenum>(args[0].bits));
        return 0;
    }
    if (name == "glGetString")
    {
        const GLenum which = static_cast<GLenum>(args[0].bits);
        auto found = strings.find(which);
        // A scripted string wins, even for GL_EXTENSIONS. The pointer refers to the stored string,
        // so changing that entry may invalidate it.
        if (found != strings.end())
            return reinterpret_cast<uintptr_t>(found->second.c_str());
        if (which == GL_EXTENSIONS)
        {
            // Kept in a member because the caller receives a pointer into it; the next query
            // rebuilds the list. Extensions A and B give "A B".
            m_ExtensionList.clear();
            for (const std::string& e : extensions)
                m_ExtensionList += (m_ExtensionList.empty() ? "" : " ") + e;
            return reinterpret_cast<uintptr_t>(m_ExtensionList.c_str());
        }
        return 0;
    }
    if (name == "glGetStringi")
    {
        const size_t index = static_cast<size_t>(args[1].bits);
        // An index past the end gives null.
        if (static_cast<GLenum>(args[0].bits) == GL_EXTENSIONS && index < extensions.size())
            return reinterpret_cast<uintptr_t>(extensions[index].c_str());
        return 0;
    }
    if (name == "glBindFramebuffer")
    {
        const GLenum target = static_cast<GLenum>(args[0].bits);
        const GLint framebuffer = static_cast<GLint>(args[1].bits);
        // Stored among the integers, so later glGetIntegerv and GL_SAMPLES queries see the
        // binding. GL_FRAMEBUFFER sets both the draw and the read binding.
        if (target == GL_FRAMEBUFFER || target == GL_DRAW_FRAMEBUFFER)
            integers[GL_FRAMEBUFFER_BINDING] = framebuffer;
        if (target == GL_FRAMEBUFFER || target == GL_READ_FRAMEBUFFER)
            integers[GL_READ_FRAMEBUFFER_BINDING] = framebuffer;
        return 0;
    }
    if (name == "glCreateShader")
    {
        // Shaders, programs and generated objects share one counter, so a name handed out for one
        // kind is not reused for another. This branch must come before the glCreate prefix match,
        // which would take the shader type for a count.
        const GLuint shader = nextName++;
        shaders[shader].type = static_cast<GLenum>(args[0].bits);
        return shader;
    }
    if (name == "glCreateProgram")
    {
        const GLuint program = nextName++;
        // Makes the entry with its default script, so the program is known before any query.
        programs[program];
        return program;
    }
    if (name == "glGetShaderiv")
    {
        const ShaderScript& s = shaders[static_cast<GLuint>(args[0].bits)];
        GLint* out = Out<GLint>(args[2]);
        const GLenum pname = static_cast<GLenum>(args[1].bits);
        if (!out)
            return 0;
        if (pname == GL_COMPILE_STATUS)
            *out = s.compileStatus;
        else if (pname == GL_INFO_LOG_LENGTH)
            *out = s.log.empty() ? 0 : static_cast<GLint>(s.log.size() + 1);
        else if (pname == GL_SHADER_SOURCE_LENGTH)
            *out = s.source.empty() ? 0 : static_cast<GLint>(s.source.size() + 1);
        else if (pname == GL_SHADER_TYPE)
            *out = static_cast<GLint>(s.type);
        return 0;
    }
    if (name == "glGetShaderInfoLog")
    {
        CopyText(shaders[static_cast<GLuint>(args[0].bits)].log, args[1], args[2], args[3]);
        return 0;
    }
    if (name == "glGetShaderSource")
    {
        CopyText(shaders[static_cast<GLuint>(args[0].bits)].source, args[1], args[2], args[3]);
        return 0;
    }
    if (name == "glGetProgramiv")
    {
        // Reached by the program queries that no branch above has taken. Those it does not know
        // leave the output untouched.
        const ProgramScript& p = programs[static_cast<GLuint>(args[0].bits)];
        GLint* out = Out<GLint>(args[2]);
        const GLenum pname = static_cast<GLenum>(args[1].bits);
        if (out && pname == GL_LINK_STATUS)
            *out = p.linkStatus;
        else if (out && pname == GL_INFO_LOG_LENGTH)
            *out = p.log.empty() ? 0 : static_cast<GLint>(p.log.size() + 1);
        return 0;
    }
    if (name == "glGetProgramInfoLog")
    {
        CopyText(programs[static_cast<GLuint>(args[0].bits)].log, args[1], args[2], args[3]);
        return 0;
    }
    // One status serves all framebuffers; the name and target are not looked at.
    if (name == "glCheckFramebufferStatus" || name == "glCheckNamedFramebufferStatus" || name == "glCheckNamedFramebufferStatusEXT")
        return framebufferStatus;
    if (name == "glGetNamedFramebufferParameteriv" || name == "glGetNamedFramebufferParameterivEXT")
    {
        if (GLint* out = Out<GLint>(args[2]))
        {
            // The sample count is the answer whatever parameter was asked for, and 0 for a
            // framebuffer without an entry.
            auto found = framebufferSamples.find(static_cast<GLuint>(args[0].bits));
            *out = found == framebufferSamples.end() ? 0 : found->second;
        }
        return 0;
    }
    if (name == "glMapBufferRange" || name == "glMapNamedBufferRange" || name == "glMapBufferRangeEXT" ||
        name == "glMapNamedBufferRangeEXT")
    {
        m_Mapped.assign(static_cast<size_t>(name.find("Named") != std::string::npos ? args[2].bits : args[2].bits), 0);
        // The memory is zeroed and belongs to the fake. The next map call refills the same
        // storage, so a pointer should not be used beyond that point.
        return reinterpret_cast<uintptr_t>(m_Mapped.data());
    }
    // glGen*/glCreate* (count, names) and glCreateTextures (target, count, names).
    const bool gen = name.compare(0, 5, "glGen") == 0 && name != "glGenerateMipmap" && name != "glGenerateTextureMipmap" &&
                     name.compare(0, 15, "glGenerateMipma") != 0;
    const bool create = name.compare(0, 8, "glCreate") == 0;
    // Mipmap generation shares the glGen prefix but takes a target or a texture, not a count,
    // which is why it is kept out.
    if (gen || create)
    {
        // These two take a target first, which moves the count and the output array one place
        // along.
        const bool withTarget = name == "glCreateTextures" || name == "glCreateQueries";
        const GLsizei n = static_cast<GLsizei>(args[withTarget ? 1 : 0].bits);
        // Keyed by the rest of the function name, so glGenBuffers and glCreateBuffers both count
        // under "Buffers". An extension suffix stays part of the key.
        std::set<GLuint>& live = m_Live[name.substr(gen ? 5 : 8)];
        if (GLuint* out = Out<GLuint>(args[withTarget ? 2 : 1]))
            for (GLsizei i = 0; i < n; ++i)
            {
                out[i] = nextName++;
                live.insert(out[i]);
            }
        return 0;
    }
    // glDelete* (count, names) of the kinds made above.
    if (name.compare(0, 8, "glDelete") == 0)
    {
        // Looked up without creating an entry. glDeleteShader and glDeleteProgram take a name
        // instead of a count and an array, and as their kinds are not in the map, their arguments
        // are not misread here. Erasing 0 or a name already gone does nothing.
        auto live = m_Live.find(name.substr(8));
        if (live != m_Live.end())
            if (const GLuint* names = Out<GLuint>(args[1]))
                for (GLsizei i = 0; i < static_cast<GLsizei>(args[0].bits); ++i)
                    live->second.erase(names[i]);
    }
    return 0;
}

// Takes the plural used in GL's function names, such as "Buffers". A kind that was never generated
// counts as 0, so a test can check for leaks with one call.
size_t FakeGL::LiveNames(const std::string& kind) const
{
    auto found = m_Live.find(kind);
    return found == m_Live.end() ? 0 : found->second.size();
}

// Texture formats, uploads and read-back.
namespace
{
// Bytes per pixel in client memory, or 0 for a pair it does not know. A 0 makes an upload store no
// bytes and a read-back write none.
size_t FakePixelBytes(GLenum format, GLenum type)
{
    if (format == GL_RGBA && type == GL_FLOAT)
        return 16;
    if (format == GL_RGBA && (type == GL_HALF_FLOAT || type == 0x8D61))
        return 8;
    // Packed types hold the whole pixel in 16 bits, so the format plays no part.
    if (type == GL_UNSIGNED_SHORT_4_4_4_4 || type == GL_UNSIGNED_SHORT_5_5_5_1 || type == GL_UNSIGNED_SHORT_5_6_5)
        return 2;
    // From here on each channel takes one byte, so the size is the channel count.
    if (type != GL_UNSIGNED_BYTE)
        return 0;
    switch (format)
    {
    case GL_RGBA:
    case GL_BGRA: return 4;
    case GL_RGB: return 3;
    case GL_RED:
    case GL_ALPHA: return 1;
    default: return 0;
    }
}
} // namespace

// True means the call is fully answered and Answer stops there; false lets it go on.
bool FakeGL::AnswerTextureCall(const std::string& name, const Arg* args)
{
    if (name == "glGetTexParameteriv" && static_cast<GLenum>(args[1].bits) == GL_TEXTURE_IMMUTABLE_FORMAT)
    {
        if (GLint* out = Out<GLint>(args[2]))
            *out = textureImmutableFormat;
        return true;
    }
    // Without scripted pixels the call falls through and the caller's buffer stays as it was.
    if (name == "glReadPixels" && !readPixels.empty())
    {
        unsigned char* out = Out<unsigned char>(args[6]);
        const size_t bytes = static_cast<size_t>(args[2].bits) * static_cast<size_t>(args[3].bits) *
                             FakePixelBytes(static_cast<GLenum>(args[4].bits), static_cast<GLenum>(args[5].bits));
        // Repeats the scripted bytes until the area is full: a 2 x 1 RGBA byte read needs 8 bytes,
        // so a 4-byte pattern appears twice. Rows are packed tightly, with no alignment padding.
        for (size_t i = 0; out && i < bytes; ++i)
            out[i] = readPixels[i % readPixels.size()];
        return true;
    }
    // Adds one entry per upload, in call order. Null data, which just allocates storage, adds an
    // empty entry, so the positions still match the calls.
    auto keep = [this](const Arg& data, size_t bytes) {
        const unsigned char* from = Out<const unsigned char>(data);
        uploadedPixels.emplace_back(from ? std::vector<unsigned char>(from, from + bytes) : std::vector<unsigned char>());
    };
    // Width times height times pixel size, so a 4 x 2 RGBA byte image keeps 32 bytes. The
    // sub-image call has its size one argument later, because two offsets replace the internal
    // format. Compressed uploads state their byte count themselves.
    if (name == "glTexImage2D")
        keep(args[8], static_cast<size_t>(args[3].bits) * static_cast<size_t>(args[4].bits) *
                          FakePixelBytes(static_cast<GLenum>(args[6].bits), static_cast<GLenum>(args[7].bits)));
    else if (name == "glTexSubImage2D")
        keep(args[8], static_cast<size_t>(args[4].bits) * static_cast<size_t>(args[5].bits) *
                          FakePixelBytes(static_cast<GLenum>(args[6].bits), static_cast<GLenum>(args[7].bits)));
    else if (name == "glCompressedTexImage2D")
        keep(args[7], static_cast<size_t>(args[6].bits));
    else if (name == "glCompressedTexSubImage2D")
        keep(args[8], static_cast<size_t>(args[7].bits));
    return false;
}
