/*
 * Replaces the legacy GL dispatch table with generated stubs that record each call and answer from
 * scripted data. A stub packs its arguments into a uniform array and hands them, with its entry's
 * name, to one dispatch function. That function passes the call to the shared recorder and then
 * supplies the answers that the ARB entry points need. The stubs are static functions, so they
 * find their script through a single pointer to the active fake, which the constructor sets and
 * the destructor clears.
 */
#include "Runtime/GfxDevice/OpenGL/GL/Tests/FakeLegacyGL.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/OpenGL/GLES/TestSupport/FakeGLCalls.h"

namespace
{
// Not owned. Only one fake can be active at a time, and the one constructed last wins.
FakeLegacyGL* gFakeLegacyGL = nullptr;

// Arguments arrive as raw bits and are cast back by position, so each branch relies on the
// parameter order of its GL entry point. Branches before the general forward record the call and
// ignore the recorder's answer; those after it add to that answer or replace it.
unsigned long long LegacyDispatch(const char* name, const char* kinds, const FakeGL::Arg* args, size_t count)
{
    FakeLegacyGL* fake = gFakeLegacyGL;
    // With no active fake a stub returns 0 and the call isn't recorded.
    if (fake == nullptr)
        return 0;
    if (std::strcmp(name, "glGetObjectParameterivARB") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        const GLuint object = static_cast<GLuint>(args[0].bits);
        const GLenum pname = static_cast<GLenum>(args[1].bits);
        GLint* out = reinterpret_cast<GLint*>(static_cast<uintptr_t>(args[2].bits));
        if (out == nullptr)
            return 0;
        // Shaders and programs are queried through the same entry point. A name not known as a
        // shader is treated as a program.
        const bool shader = fake->shaders.count(object) != 0;
        if (pname == GL_OBJECT_COMPILE_STATUS_ARB)
            *out = shader ? fake->shaders[object].compileStatus : 0;
        else if (pname == GL_OBJECT_LINK_STATUS_ARB)
            *out = fake->programs[object].linkStatus;
        else if (pname == GL_OBJECT_INFO_LOG_LENGTH_ARB)
        {
            // As in GL, the length counts the terminator: a log of "abc" reports 4, while an empty
            // log reports 0.
            const std::string& log = shader ? fake->shaders[object].log : fake->programs[object].log;
            *out = log.empty() ? 0 : static_cast<GLint>(log.size() + 1);
        }
        else if (pname == GL_OBJECT_ACTIVE_UNIFORMS_ARB)
            *out = static_cast<GLint>(fake->activeUniforms.size());
        else if (pname == GL_OBJECT_ACTIVE_ATTRIBUTES_ARB)
            *out = static_cast<GLint>(fake->activeAttributes.size());
        return 0;
    }
    // Only the format list is answered here. Other integer queries, the number of formats among
    // them, go on to the shared recorder.
    if (std::strcmp(name, "glGetIntegerv") == 0 && static_cast<GLenum>(args[0].bits) == GL_COMPRESSED_TEXTURE_FORMATS)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        // The query carries no buffer size, so the whole list is written and the caller must have
        // room for it.
        if (GLint* out = reinterpret_cast<GLint*>(static_cast<uintptr_t>(args[1].bits)))
            std::copy(fake->compressedFormats.begin(), fake->compressedFormats.end(), out);
        return 0;
    }
    if (std::strcmp(name, "glGetInternalformativ") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        const GLenum pname = static_cast<GLenum>(args[2].bits);
        // A query for anything else, or a page size the test left empty, gives no value, and the
        // caller's variable then keeps what it held.
        const std::optional<GLint> value = pname == GL_VIRTUAL_PAGE_SIZE_X_ARB   ? fake->pageSizeX
                                           : pname == GL_VIRTUAL_PAGE_SIZE_Y_ARB ? fake->pageSizeY
                                                                                 : std::nullopt;
        if (GLint* out = reinterpret_cast<GLint*>(static_cast<uintptr_t>(args[4].bits)); out != nullptr && value)
            *out = *value;
        return 0;
    }
    if (std::strcmp(name, "glGetTexParameteriv") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        if (GLint* out = reinterpret_cast<GLint*>(static_cast<uintptr_t>(args[2].bits));
            out != nullptr && static_cast<GLenum>(args[1].bits) == GL_NUM_SPARSE_LEVELS_ARB && fake->sparseLevels)
            *out = *fake->sparseLevels;
        return 0;
    }
    if (std::strcmp(name, "glGetError") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        // Each scripted error is handed out once, oldest first: with two queued, the third call
        // returns GL_NO_ERROR. This lets a loop that drains errors come to an end.
        if (fake->errors.empty())
            return GL_NO_ERROR;
        const GLenum error = fake->errors.front();
        fake->errors.erase(fake->errors.begin());
        return error;
    }
    if (std::strcmp(name, "glGetInfoLogARB") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        const GLuint object = static_cast<GLuint>(args[0].bits);
        const std::string log = fake->shaders.count(object) ? fake->shaders[object].log : fake->programs[object].log;
        char* out = reinterpret_cast<char*>(static_cast<uintptr_t>(args[3].bits));
        const size_t capacity = static_cast<size_t>(args[1].bits);
        // One byte is reserved for the terminator: a capacity of 4 turns "abcdef" into "abc". A
        // capacity of 0 writes nothing, which also keeps the subtraction from wrapping around.
        if (out && capacity > 0)
        {
            const size_t n = std::min(log.size(), capacity - 1);
            std::memcpy(out, log.data(), n);
            out[n] = '\0';
        }
        return 0;
    }
    if (std::strcmp(name, "glGetActiveAttribARB") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        const size_t index = static_cast<size_t>(args[1].bits);
        char* out = reinterpret_cast<char*>(static_cast<uintptr_t>(args[6].bits));
        // An index past the end leaves the caller's buffer untouched. Otherwise only the name is
        // written, cut to the buffer size the caller passed.
        if (index < fake->activeAttributes.size() && out)
            std::snprintf(out, static_cast<size_t>(args[2].bits), "%s", fake->activeAttributes[index].name.c_str());
        return 0;
    }
    if (std::strcmp(name, "glGetAttribLocationARB") == 0)
    {
        FakeGL::Dispatch(name, kinds, args, count);
        const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(args[1].bits));
        // The location is widened as a signed number, so -1 survives the trip through the unsigned
        // result. A null or unlisted name also yields -1.
        for (const FakeLegacyGL::Attribute& a : fake->activeAttributes)
            if (text && a.name == text)
                return static_cast<unsigned long long>(static_cast<long long>(a.location));
        return static_cast<unsigned long long>(-1LL);
    }
    // From here on the call is already recorded, so the branches below must not forward it again.
    // An entry with no branch returns the recorder's own answer.
    const unsigned long long answer = FakeGL::Dispatch(name, kinds, args, count);
    if (std::strcmp(name, "glCreateShaderObjectARB") == 0)
    {
        // Shaders and programs draw from the same counter and so get different names, which the
        // lookups that tell them apart by name depend on.
        const GLuint shader = fake->nextName++;
        fake->shaders[shader].type = static_cast<GLenum>(args[0].bits);
        return shader;
    }
    if (std::strcmp(name, "glCreateProgramObjectARB") == 0)
    {
        const GLuint program = fake->nextName++;
        // Indexing is enough to create the entry, so the program exists with its default script
        // before anything is attached or linked.
        fake->programs[program];
        return program;
    }
    if (std::strcmp(name, "glShaderSourceARB") == 0)
    {
        const char* const* texts = reinterpret_cast<const char* const*>(static_cast<uintptr_t>(args[2].bits));
        std::string& source = fake->shaders[static_cast<GLuint>(args[0].bits)].source;
        // New source replaces the old instead of adding to it. The strings are then joined in
        // order, with a null one counting as empty. The lengths argument isn't read, so every
        // string has to be null-terminated.
        source.clear();
        for (size_t i = 0; texts && i < static_cast<size_t>(args[1].bits); ++i)
            source += texts[i] ? texts[i] : "";
        return 0;
    }
    if (std::strcmp(name, "glGetActiveUniformARB") == 0)
    {
        const size_t index = static_cast<size_t>(args[1].bits);
        // The uniform list belongs to the fake, not to one program, so the program argument plays
        // no part. An index out of range leaves all outputs as they were.
        if (index >= fake->activeUniforms.size())
            return 0;
        const FakeGL::ActiveUniform& u = fake->activeUniforms[index];
        if (char* out = reinterpret_cast<char*>(static_cast<uintptr_t>(args[6].bits)))
            std::snprintf(out, static_cast<size_t>(args[2].bits), "%s", u.name.c_str());
        if (GLint* size = reinterpret_cast<GLint*>(static_cast<uintptr_t>(args[4].bits)))
            *size = u.size;
        if (GLenum* type = reinterpret_cast<GLenum*>(static_cast<uintptr_t>(args[5].bits)))
            *type = u.type;
        return 0;
    }
    if (std::strcmp(name, "glGetUniformLocationARB") == 0)
    {
        const char* text = reinterpret_cast<const char*>(static_cast<uintptr_t>(args[1].bits));
        auto found = text ? fake->uniformLocations.find(text) : fake->uniformLocations.end();
        return static_cast<unsigned long long>(static_cast<long long>(found == fake->uniformLocations.end() ? -1 : found->second));
    }
    return answer;
}

// Left undefined, so a table entry that isn't a GL function pointer fails to compile instead of
// getting a wrong stub.
template<typename F>
struct LegacyStubFor;
// Splits the pointer type into result and parameters, which gives each stub exactly the signature
// and calling convention of its table entry.
template<typename R, typename... A>
struct LegacyStubFor<R(GLAPIENTRY*)(A...)>
{
    // Name and kinds are template arguments, so entries with equal signatures still get separate
    // functions, and each knows its own name without any stored state.
    template<const char* Name, const char* Kinds>
    static R GLAPIENTRY Call(A... args)
    {
        // Zero padding: the shared answers look at argument slots by name
        // pattern (glCreate* reads a names pointer the ARB calls lack).
        const FakeGL::Arg values[sizeof...(A) + 4] = {FakeGLArgOf(args)..., FakeGL::Arg{0, 0.0}};
        // The count passed on is that of the real arguments, so the padding slots can be read but
        // aren't counted as part of the call.
        return FakeGLResultOf<R>(LegacyDispatch(Name, Kinds, values, sizeof...(A)));
    }
};

// A string literal can't be a template argument, so each entry gets named constant arrays for its
// name and argument kinds. Both entry lists must be expanded here before the constructor can refer
// to the arrays.
#define VELKA_LEGACY_STUB_NAME(name, ret, params, args, kinds) \
    constexpr char kLegacyName_##name[] = #name;               \
    constexpr char kLegacyKinds_##name[] = kinds;
VELKA_GL_LEGACY_CORE(VELKA_LEGACY_STUB_NAME)
VELKA_GL_LEGACY_LOADED(VELKA_LEGACY_STUB_NAME)
#undef VELKA_LEGACY_STUB_NAME
} // namespace

FakeLegacyGL::FakeLegacyGL(const std::set<std::string>& hidden)
{
    // The copy must be taken before the table is filled, as it is what the destructor puts back.
    m_Saved = gGL;
    gFakeLegacyGL = this;
// The field's declared type selects the stub's signature, so a changed entry type is picked up by
// itself. A hidden name must match the entry's spelling exactly; one that matches nothing has no
// effect.
#define VELKA_LEGACY_STUB_FILL(name, ret, params, args, kinds) \
    gGL.name =                                                 \
        hidden.count(#name) ? nullptr : &LegacyStubFor<decltype(GLLegacyDispatch::name)>::Call<kLegacyName_##name, kLegacyKinds_##name>;
    VELKA_GL_LEGACY_CORE(VELKA_LEGACY_STUB_FILL)
    VELKA_GL_LEGACY_LOADED(VELKA_LEGACY_STUB_FILL)
#undef VELKA_LEGACY_STUB_FILL
}

// Fakes that overlap must end in reverse order, as each restores the table it found. The active
// pointer is cleared and not handed back to an outer fake, whose stubs then return 0 and record
// nothing.
FakeLegacyGL::~FakeLegacyGL()
{
    gGL = m_Saved;
    gFakeLegacyGL = nullptr;
}
