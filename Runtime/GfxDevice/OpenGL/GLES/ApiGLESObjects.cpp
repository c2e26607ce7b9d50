/*
 * Creates, fills, copies, draws with and deletes GL objects on top of the cached binds. DsaMode
 * decides the route for buffers, textures and renderbuffers: mode 0 binds and works on a target,
 * mode 1 generates a name but uses the named calls, and mode 2 also creates the object without a
 * bind. Methods that must bind a texture or framebuffer take the previous one from the shadow
 * state and put it back. Deletion first removes the name from the shadow, since GL may hand the
 * same number out again, and then overwrites the caller's variable.
 */
#include <algorithm>

#include "Runtime/GfxDevice/OpenGL/GLES/ApiGLES.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESConstants.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// Zero is GL's default object or no object, and kGLUnknown marks a name already deleted. Testing
// for both makes a second delete of the same variable harmless.
bool IsLiveName(GLuint name) { return name != 0 && name != kGLUnknown; }
} // namespace

// The compile result is not looked at here; CheckShader reads it. The source must be
// null-terminated, because no length is passed.
GLuint ApiGLES::CreateShader(int stage, const char* source)
{
    const GLuint shader = gl.glCreateShader(ShaderStageGLES(stage));
    gl.glShaderSource(shader, 1, &source, nullptr);
    gl.glCompileShader(shader);
    return shader;
}

void ApiGLES::DeleteShader(GLuint& shader)
{
    if (!IsLiveName(shader))
        return;
    gl.glDeleteShader(shader);
    shader = kGLUnknown;
}

// Attaches the stages but does not link: LinkProgram has to follow, and then CheckProgram.
GLuint ApiGLES::CreateGraphicsProgram(GLuint vertex, GLuint control, GLuint evaluation, GLuint geometry, GLuint fragment)
{
    const GLuint program = gl.glCreateProgram();
    // The hint takes effect at link time, so it has to be set before LinkProgram.
    if (m_Caps->hasRetrievableBinary && gl.glProgramParameteri)
        gl.glProgramParameteri(program, GL_PROGRAM_BINARY_RETRIEVABLE_HINT, 1);
    // A stage of 0 is absent, for example control, evaluation and geometry in a plain vertex and
    // fragment program.
    for (GLuint shader : {vertex, control, evaluation, geometry, fragment})
        if (shader != 0)
            gl.glAttachShader(program, shader);
    return program;
}

// With a single stage there is nothing left to add, so the program is linked at once, unlike a
// graphics program.
GLuint ApiGLES::CreateComputeProgram(GLuint compute)
{
    const GLuint program = gl.glCreateProgram();
    gl.glAttachShader(program, compute);
    gl.glLinkProgram(program);
    return program;
}

void ApiGLES::LinkProgram(GLuint program) { gl.glLinkProgram(program); }

void ApiGLES::DeleteProgram(GLuint& program)
{
    if (!IsLiveName(program))
        return;
    // GL keeps a current program alive until it is replaced. Binding 0 first lets the deletion
    // happen now and keeps a later program with the same number from looking already bound.
    if (m_Program == program)
        BindProgram(0, false);
    gl.glDeleteProgram(program);
    program = kGLUnknown;
}

// Returns a buffer that already has its storage; data may be null to leave the contents undefined.
GLuint ApiGLES::CreateBuffer(int targetIndex, GLsizeiptr size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    if (DsaMode() == 2)
        gl.glCreateBuffers(1, &buffer);
    else
        gl.glGenBuffers(1, &buffer);
    // A generated name becomes a buffer object only when first bound, and the named upload below
    // needs an existing object.
    if (DsaMode() == 1)
        BindBuffer(buffer, targetIndex);
    if (DsaMode() != 0)
        gl.glNamedBufferData(buffer, size, data, usage);
    else
        gl.glBufferData(BindBuffer(buffer, targetIndex), size, data, usage);
    return buffer;
}

// Replaces the whole storage, so the old contents and size are gone. In mode 0 the buffer stays
// bound to the target BindBuffer chose.
void ApiGLES::UploadBufferData(GLuint buffer, int targetIndex, GLsizeiptr size, const void* data, GLenum usage)
{
    if (DsaMode() != 0)
        gl.glNamedBufferData(buffer, size, data, usage);
    else
        gl.glBufferData(BindBuffer(buffer, targetIndex), size, data, usage);
}

// Writes into existing storage; offset plus size must stay within the size given at the last full
// upload.
void ApiGLES::UploadBufferSubData(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr size, const void* data)
{
    if (DsaMode() != 0)
        gl.glNamedBufferSubData(buffer, offset, size, data);
    else
        gl.glBufferSubData(BindBuffer(buffer, targetIndex), offset, size, data);
}

// Returns null if the entry point is missing or the driver refuses the mapping, so callers must
// test the pointer before writing.
void* ApiGLES::MapBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length, GLbitfield access)
{
    if (DsaMode() != 0)
        return gl.glMapNamedBufferRange ? gl.glMapNamedBufferRange(buffer, offset, length, access) : nullptr;
    const GLenum target = BindBuffer(buffer, targetIndex);
    return gl.glMapBufferRange ? gl.glMapBufferRange(target, offset, length, access) : nullptr;
}

void ApiGLES::UnmapBuffer(GLuint buffer, int targetIndex)
{
    if (DsaMode() != 0)
    {
        if (gl.glUnmapNamedBuffer)
            gl.glUnmapNamedBuffer(buffer);
        return;
    }
    // Binds again, because other work may have moved the target to another buffer since the
    // mapping was made.
    const GLenum target = BindBuffer(buffer, targetIndex);
    if (gl.glUnmapBuffer)
        gl.glUnmapBuffer(target);
}

// The offset counts from the start of the mapped range, not of the buffer. With a mapping at 256,
// flushing buffer bytes 320 to 383 takes offset 64 and length 64. GL requires the range to have
// been mapped for explicit flushing.
void ApiGLES::FlushMappedBufferRange(GLuint buffer, int targetIndex, GLintptr offset, GLsizeiptr length)
{
    if (DsaMode() != 0)
    {
        if (gl.glFlushMappedNamedBufferRange)
            gl.glFlushMappedNamedBufferRange(buffer, offset, length);
        return;
    }
    const GLenum target = BindBuffer(buffer, targetIndex);
    if (gl.glFlushMappedBufferRange)
        gl.glFlushMappedBufferRange(target, offset, length);
}

void ApiGLES::CopyBufferSubData(GLuint readBuffer, GLuint writeBuffer, GLintptr readOffset, GLintptr writeOffset, GLsizeiptr size)
{
    if (!gl.glCopyBufferSubData)
        return;
    BindBuffer(writeBuffer, kGLESCopyWrite);
    // Source and destination sit on two different targets, so the copy disturbs no vertex or index
    // binding.
    BindBufferSlot(kGLESCopyRead, GL_COPY_READ_BUFFER, readBuffer);
    gl.glCopyBufferSubData(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, readOffset, writeOffset, size);
}

// Clears the buffer from the slots that hold it before deleting it. GL drops the bindings of a
// deleted buffer itself, and a shadow still holding the number would skip the bind of a new buffer
// that receives the same name.
void ApiGLES::DeleteBuffer(GLuint& buffer)
{
    if (!IsLiveName(buffer))
        return;
    const GraphicsCapsGLES& caps = *m_Caps;
    // An attribute may read the buffer, and its name may come back for another.
    ++m_VertexInputSerial;
    // Does nothing unless the slot holds this buffer, so unrelated bindings survive.
    auto clear = [&](int slot, GLenum target) {
        if (m_Buffers[slot] == buffer)
            BindBufferSlot(slot, target, 0);
    };
    clear(kGLESArray, GL_ARRAY_BUFFER);
    // Uses its own method instead of the lambda, so that the vertex input dirty mask is set as
    // well.
    if (m_Buffers[kGLESElementArray] == buffer)
        BindElementArrayBuffer(0);
    // Targets are touched only where the context supports them.
    if (caps.hasQueryBuffer)
        clear(kGLESQuery, GL_QUERY_BUFFER);
    if (caps.hasIndirectParameter)
        clear(kGLESParameter, GL_PARAMETER_BUFFER_ARB);
    if (caps.hasCopyBuffer)
    {
        clear(kGLESCopyRead, GL_COPY_READ_BUFFER);
        clear(kGLESCopyWrite, GL_COPY_WRITE_BUFFER);
    }
    if (caps.hasCompute)
        clear(kGLESDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER);
    if (caps.hasIndirectDraw)
        clear(kGLESDrawIndirect, GL_DRAW_INDIRECT_BUFFER);
    if (gl.glBindBufferBase)
    {
        struct IndexedRange
        {
            int firstSlot;
            int count;
            GLenum target;
        };
        // The counts repeat the limits in the indexed bind methods and must be kept equal to them;
        // a slot left out would keep the dead name.
        const IndexedRange ranges[] = {{kGLESUniformSlot, 64, GL_UNIFORM_BUFFER},
                                       {kGLESTransformFeedbackSlot, 4, GL_TRANSFORM_FEEDBACK_BUFFER},
                                       {kGLESShaderStorageSlot, 24, GL_SHADER_STORAGE_BUFFER},
                                       {kGLESAtomicCounterSlot, 8, GL_ATOMIC_COUNTER_BUFFER}};
        for (const IndexedRange& range : ranges)
            for (int i = 0; i < range.count; ++i)
                if (m_Buffers[range.firstSlot + i] == buffer)
                    BindIndexedBuffer(range.firstSlot, range.target, i, 0);
    }
    gl.glDeleteBuffers(1, &buffer);
    buffer = kGLUnknown;
}

// Returns 0 where vertex arrays are unsupported, which is also the name of the default array.
GLuint ApiGLES::CreateVertexArray()
{
    GLuint vertexArray = 0;
    if (gl.glGenVertexArrays)
        gl.glGenVertexArrays(1, &vertexArray);
    return vertexArray;
}

void ApiGLES::DeleteVertexArray(GLuint& vertexArray)
{
    if (gl.glDeleteVertexArrays)
        gl.glDeleteVertexArrays(1, &vertexArray);
    // GL falls back to array 0 when the bound one is deleted. Marking the shadow unknown makes the
    // next BindVertexArray go through whatever it asks for.
    if (m_VertexArray == vertexArray)
        m_VertexArray = kGLUnknown;
    ++m_VertexInputSerial;
    // Becomes 0 and not kGLUnknown; GL silently ignores a delete of 0.
    vertexArray = 0;
}

GLuint ApiGLES::CreateSampler(int filter, int wrap, int anisotropy)
{
    GLuint sampler = 0;
    // A result of 0 means no sampler object; binding 0 lets the texture's own parameters apply.
    if (!gl.glGenSamplers || !gl.glSamplerParameteri)
        return 0;
    gl.glGenSamplers(1, &sampler);
    const GLint wrapMode = static_cast<GLint>(WrapModeGLES(wrap));
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_T, wrapMode);
    if (m_Caps->has3DTextures)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_WRAP_R, wrapMode);
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(MagFilterGLES(filter)));
    // The second argument asks for a minification filter without mipmaps.
    gl.glSamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilterGLES(filter, false)));
    // The request is capped at the device limit: 16 on a device with a maximum of 8 gives 8. Zero
    // or less leaves GL's default.
    if (m_Caps->hasAnisotropic && anisotropy > 0)
        gl.glSamplerParameteri(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, static_cast<int>(m_Caps->maxAnisotropy)));
    return sampler;
}

void ApiGLES::DeleteSampler(GLuint& sampler)
{
    if (!IsLiveName(sampler))
        return;
    if (gl.glDeleteSamplers)
        gl.glDeleteSamplers(1, &sampler);
    // One sampler may sit on several units, so the whole table is searched. The units are only
    // marked unknown, as GL has already reset them, and the next BindSampler on each goes through.
    for (GLuint& bound : m_Samplers)
        if (bound == sampler)
            bound = kGLUnknown;
    sampler = kGLUnknown;
}

GLuint ApiGLES::CreateTextureName(int dimension)
{
    GLuint texture = 0;
    // Direct creation fixes the texture's target now; a generated name gets it at the first bind.
    if (DsaMode() == 2)
        gl.glCreateTextures(m_Translation->TextureTarget(dimension), 1, &texture);
    else
        gl.glGenTextures(1, &texture);
    return texture;
}

// The returned texture has storage for its levels but no image data.
GLuint ApiGLES::CreateTexture(int dimension, int mipCount, int format, bool sRGB, int width, int height, int depth, bool generateMips)
{
    const GLuint texture = CreateTextureName(dimension);
    AllocateTextureStorage(texture, dimension, mipCount, format, sRGB, width, height, depth, generateMips);
    return texture;
}

// Reserves the levels and sets initial sampling parameters. The named route touches no binding;
// the other borrows the active unit and restores it.
void ApiGLES::AllocateTextureStorage(GLuint texture, int dimension, int mipCount, int format, bool sRGB, int width, int height, int depth,
                                     bool generateMips)
{
    (void)depth;
    const TextureFormatGLES& row = m_Translation->TextureFormat(format);
    const GLenum internal = sRGB ? row.sRGBFormat : row.uploadFormat;
    const GraphicsCapsGLES& caps = *m_Caps;
    if (DsaMode() != 0)
    {
        gl.glTextureStorage2D(texture, mipCount, internal, width, height);
        if (caps.hasBaseLevel)
            gl.glTextureParameteri(texture, GL_TEXTURE_BASE_LEVEL, 0);
        // Limits sampling to the levels that exist, for example a maximum of 4 for 5 mips. GL's
        // default of 1000 would leave a shorter chain in mutable storage incomplete.
        if (caps.hasMaxLevel)
            gl.glTextureParameteri(texture, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
        gl.glTextureParameteri(texture, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST);
        gl.glTextureParameteri(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (caps.has3DTextures)
            gl.glTextureParameteri(texture, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        if (generateMips && gl.glGenerateTextureMipmap)
            gl.glGenerateTextureMipmap(texture);
        return;
    }

    // The same slot choice as in BindTexture, so the saved pair is exactly what the bind below
    // overwrites.
    const int unit = m_ActiveUnit >= 0 && m_ActiveUnit < kGLESTextureUnits ? m_ActiveUnit : 0;
    const GLuint previous = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(texture, dimension);
    const GLenum target = m_Translation->TextureTarget(dimension);
    if (caps.hasTextureStorage && gl.glTexStorage2D)
    {
        gl.glTexStorage2D(target, mipCount, internal, width, height);
    }
    else
    {
        for (int level = 0; level < mipCount; ++level)
        {
            // A side stops at 1 while the other goes on shrinking: 16 by 4 gives 8 by 2, 4 by 1, 2
            // by 1 and 1 by 1.
            const int w = std::max(1, width >> level);
            const int h = std::max(1, height >> level);
            // Compressed levels need their byte size stated, even with a null pointer that only
            // reserves memory.
            if (row.flags & kTexFormatGLESCompressed)
                gl.glCompressedTexImage2D(target, level, internal, w, h, 0, CalculateImageSize(w, h, format), nullptr);
            else
                gl.glTexImage2D(target, level, static_cast<GLint>(internal), w, h, 0, row.format, row.type, nullptr);
        }
    }
    if (caps.hasBaseLevel)
        gl.glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    if (caps.hasMaxLevel)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    if (generateMips)
        gl.glGenerateMipmap(target);
    // Has to run before the previous texture comes back, since it changes whatever is bound.
    SetTextureParams(texture, dimension, 0, 1, 0, 0.0f, false);
    BindTexture(previous, previousDimension);
}

// Acts on the texture bound to the dimension's target on the active unit; the name passed in is
// not used. The caller must bind first, or another texture gets the parameters.
void ApiGLES::SetTextureParams(GLuint texture, int dimension, int filter, int wrap, int anisotropy, float mipBias, bool hasMipMaps)
{
    (void)texture;
    const GLenum target = m_Translation->TextureTarget(dimension);
    const GLint wrapMode = static_cast<GLint>(WrapModeGLES(wrap));
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, wrapMode);
    if (m_Caps->has3DTextures)
        gl.glTexParameteri(target, GL_TEXTURE_WRAP_R, wrapMode);
    gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(MagFilterGLES(filter)));
    gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(MinFilterGLES(filter, hasMipMaps)));
    if (m_Caps->hasAnisotropic && anisotropy > 0)
        gl.glTexParameteri(target, GL_TEXTURE_MAX_ANISOTROPY_EXT, std::min(anisotropy, static_cast<int>(m_Caps->maxAnisotropy)));
    if (m_Caps->hasMipBias)
        gl.glTexParameterf(target, GL_TEXTURE_LOD_BIAS, mipBias);
}

// Like SetTextureParams, changes the texture currently bound. The row supplies four sources, in
// the order red, green, blue, alpha.
void ApiGLES::SetTextureSwizzle(int dimension, int swizzleRow)
{
    const GLenum target = m_Translation->TextureTarget(dimension);
    const uint32_t* row = SwizzleRowGLES(swizzleRow);
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        gl.glTexParameteri(target, names[i], static_cast<GLint>(row[i]));
}

// Uploads into the texture already bound to the target. The target is given separately from the
// dimension, so a caller can name a single image of a texture, such as one cube face.
void ApiGLES::UploadTextureImage(int dimension, GLenum target, int format, bool sRGB, int level, int x, int y, int z, int width, int height,
                                 int depth, const void* data)
{
    const TextureFormatGLES& row = m_Translation->TextureFormat(format);
    const GLenum internal = sRGB ? row.sRGBFormat : row.uploadFormat;
    const bool compressed = (row.flags & kTexFormatGLESCompressed) != 0;
    const int imageSize = compressed ? CalculateImageSize(width, height, format) : 0;
    // Immutable storage cannot be defined anew, so only its contents are replaced. This condition
    // must agree with how the storage was made.
    if (m_Caps->hasTextureStorage && (row.flags & kTexFormatGLESImmutable))
    {
        if (compressed)
            gl.glCompressedTexSubImage2D(target, level, x, y, width, height, internal, imageSize, data);
        else if (dimension == 2 || dimension == 4)
            gl.glTexSubImage2D(target, level, x, y, width, height, row.format, row.type, data);
        else if (gl.glTexSubImage3D)
            gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, row.format, row.type, data);
        return;
    }
    // From here the call defines the whole level, so x, y and z play no part and the sizes are
    // those of the level.
    if (compressed)
        gl.glCompressedTexImage2D(target, level, internal, width, height, 0, imageSize, data);
    else if (dimension == 2 || dimension == 4)
        gl.glTexImage2D(target, level, static_cast<GLint>(internal), width, height, 0, row.format, row.type, data);
    else if (m_Caps->has3DTextures && gl.glTexImage3D)
        gl.glTexImage3D(target, level, static_cast<GLint>(internal), width, height, depth, 0, row.format, row.type, data);
}

// Replaces a region of an existing level. The texture is bound on the active unit for the upload,
// and the earlier one returns afterwards, so callers see no change of binding.
void ApiGLES::UploadTextureSubImage(GLuint texture, int dimension, int level, int format, bool sRGB, int x, int y, int z, int width,
                                    int height, int depth, int compressedSize, const void* data)
{
    const TextureFormatGLES& row = m_Translation->TextureFormat(format);
    const int unit = m_ActiveUnit >= 0 && m_ActiveUnit < kGLESTextureUnits ? m_ActiveUnit : 0;
    const GLuint previous = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(texture, dimension);
    const GLenum target = m_Translation->TextureTarget(dimension);
    // The caller supplies the byte size of compressed data. GL accepts such regions only on block
    // boundaries, except where they reach the edge of the level.
    if (IsAnyCompressedTextureFormat(format))
        gl.glCompressedTexSubImage2D(target, level, x, y, width, height, sRGB ? row.sRGBFormat : row.uploadFormat, compressedSize, data);
    else if (dimension != 3)
        gl.glTexSubImage2D(target, level, x, y, width, height, row.format, row.type, data);
    else if (m_Caps->has3DTextures && gl.glTexSubImage3D)
        gl.glTexSubImage3D(target, level, x, y, z, width, height, depth, row.format, row.type, data);
    BindTexture(previous, previousDimension);
}

// Fills the smaller levels from the base level, so it has to follow the upload of that level.
void ApiGLES::GenerateMipmaps(GLuint texture, int dimension)
{
    const int unit = m_ActiveUnit >= 0 && m_ActiveUnit < kGLESTextureUnits ? m_ActiveUnit : 0;
    const GLuint previous = m_Textures[unit];
    const int previousDimension = m_TextureDimensions[unit];
    BindTexture(texture, dimension);
    gl.glGenerateMipmap(m_Translation->TextureTarget(dimension));
    BindTexture(previous, previousDimension);
}

// Unbinds the texture from each unit recorded as holding it, then deletes it. With texture 9 on
// units 1 and 4 and unit 0 active, it visits 1 and 4 and returns to 0.
void ApiGLES::DeleteTexture(GLuint& texture)
{
    if (!IsLiveName(texture))
        return;
    const int activeBefore = m_ActiveUnit;
    bool switched = false;
    for (int unit = 0; unit < kGLESTextureUnits; ++unit)
    {
        if (m_Textures[unit] != texture)
            continue;
        ActivateTextureUnit(unit);
        // The recorded dimension selects the target the texture was bound to; another one would
        // clear the wrong binding.
        BindTexture(0, m_TextureDimensions[unit]);
        switched = true;
    }
    // If the active unit was unknown before, there is nothing to return to and the last visited
    // unit stays active.
    if (switched && activeBefore >= 0)
        ActivateTextureUnit(activeBefore);
    gl.glDeleteTextures(1, &texture);
    texture = kGLUnknown;
}

// Allocates the storage right away. Renderbuffer bindings have no shadow, so outside mode 2 the
// binding ends at 0 and an earlier one is not restored.
GLuint ApiGLES::CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height)
{
    GLuint renderbuffer = 0;
    const bool fullDsa = DsaMode() == 2;
    if (fullDsa)
        gl.glCreateRenderbuffers(1, &renderbuffer);
    else
    {
        gl.glGenRenderbuffers(1, &renderbuffer);
        // Needed in mode 1 too, as the bind turns the generated name into an object.
        gl.glBindRenderbuffer(GL_RENDERBUFFER, renderbuffer);
    }
    // One sample or fewer means ordinary storage, as does a device without multisampled
    // renderbuffers.
    const bool multisampled = samples > 1 && m_Caps->hasMultisampleRenderbuffer;
    if (DsaMode() != 0)
    {
        if (multisampled && gl.glNamedRenderbufferStorageMultisample)
            gl.glNamedRenderbufferStorageMultisample(renderbuffer, samples, internalFormat, width, height);
        else
            gl.glNamedRenderbufferStorage(renderbuffer, internalFormat, width, height);
    }
    else if (multisampled && gl.glRenderbufferStorageMultisample)
        gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        gl.glRenderbufferStorage(GL_RENDERBUFFER, internalFormat, width, height);
    if (!fullDsa)
        gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void ApiGLES::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (!IsLiveName(renderbuffer))
        return;
    gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
    gl.glDeleteRenderbuffers(1, &renderbuffer);
    renderbuffer = kGLUnknown;
}

void ApiGLES::DeleteFramebuffer(GLuint& framebuffer)
{
    if (!IsLiveName(framebuffer))
        return;
    // Where both bindings share one target, this resets both shadows and the read test below no
    // longer matches. Otherwise each binding is released on its own.
    if (m_DrawFramebuffer == framebuffer)
        BindFramebuffer(0, 0);
    if (m_ReadFramebuffer == framebuffer)
        BindFramebuffer(1, 0);
    gl.glDeleteFramebuffers(1, &framebuffer);
    framebuffer = kGLUnknown;
}

// Copies a rectangle between framebuffers, with scaling, multisample resolve or both. Full named
// support needs no binds; otherwise the source, intermediate and destination are bound in turn and
// the caller's two bindings are put back.
void ApiGLES::BlitFramebuffer(const BlitFramebufferParamsGLES& p)
{
    if (!gl.glBlitFramebuffer && !gl.glBlitNamedFramebuffer)
        return;
    const bool scaled = p.dstWidth != p.srcWidth || p.dstHeight != p.srcHeight;
    const bool fullDsa = DsaMode() == 2 && gl.glBlitNamedFramebuffer && gl.glGetNamedFramebufferParameteriv;
    // Remembered before the sample-count read moves the draw binding, so the
    // caller's binding is the one restored.
    const GLuint previousDraw = m_DrawFramebuffer;
    const GLuint previousRead = m_ReadFramebuffer;
    GLint samples = 0;
    if (fullDsa)
        gl.glGetNamedFramebufferParameteriv(p.source, GL_SAMPLES, &samples);
    else
    {
        // GL reports GL_SAMPLES for the draw framebuffer, so the source is bound there for a
        // moment.
        BindFramebuffer(0, p.source);
        samples = GetInteger(GL_SAMPLES);
    }
    const bool multisampled = samples > 1;
    // A plain multisample resolve may not change the size. Scaling from 1920 by 1080 with 4
    // samples to 960 by 540 therefore first resolves at full size into the intermediate and then
    // scales that. The intermediate must be single-sampled and large enough for the source
    // rectangle at its original position.
    const bool twoSteps = scaled && !m_Caps->hasBlitScaled && multisampled;
    // Used for the single-step blit only. Equal sizes take nearest, which copies pixels exactly.
    const GLenum filter = scaled && multisampled ? GL_SCALED_RESOLVE_FASTEST_EXT : scaled ? GL_LINEAR : GL_NEAREST;
    const GLbitfield mask = BlitMaskGLES(p.mask);
    // GL wants corners, not sizes: x 10 with width 100 becomes 10 and 110.
    const GLint sx0 = p.srcX, sy0 = p.srcY, sx1 = p.srcX + p.srcWidth, sy1 = p.srcY + p.srcHeight;
    const GLint dx0 = p.dstX, dy0 = p.dstY, dx1 = p.dstX + p.dstWidth, dy1 = p.dstY + p.dstHeight;
    // The default framebuffer has no colour attachments, so its back buffer is read.
    const GLenum readBuffer = p.source == 0 ? GL_BACK : DrawBufferGLES(p.readBuffer);

    if (fullDsa)
    {
        // A readBuffer of 1 leaves the framebuffer's own selection in place.
        if (p.readBuffer != 1 && gl.glNamedFramebufferReadBuffer)
            gl.glNamedFramebufferReadBuffer(p.source, readBuffer);
        if (twoSteps)
        {
            gl.glBlitNamedFramebuffer(p.source, p.intermediate, sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
            gl.glBlitNamedFramebuffer(p.intermediate, p.destination, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
        }
        else
            gl.glBlitNamedFramebuffer(p.source, p.destination, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
        return;
    }

    // The read buffer belongs to the framebuffer, so with separate targets it is queried before
    // the source takes the read binding.
    const GLint previousReadBuffer = GetInteger(GL_READ_BUFFER);
    BindFramebuffer(1, p.source);
    if (p.readBuffer != 1 && gl.glReadBuffer)
        gl.glReadBuffer(readBuffer);
    if (twoSteps)
    {
        BindFramebuffer(0, p.intermediate);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        // The intermediate changes from destination to source between the two blits.
        BindFramebuffer(1, p.intermediate);
        BindFramebuffer(0, p.destination);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, p.destination);
        gl.glBlitFramebuffer(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    // The read framebuffer returns before its read buffer is set, or the value would go to the
    // source. The draw binding comes last, so on a shared target it is the one that remains.
    BindFramebuffer(1, previousRead);
    if (p.readBuffer != 1 && gl.glReadBuffer)
        gl.glReadBuffer(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(0, previousDraw);
}

// Copies from corner to corner without scaling, so the intermediate is never needed. The offsets
// keep the defaults of the parameter struct.
void ApiGLES::BlitFramebufferRect(GLuint source, int readBuffer, GLuint destination, int width, int height, int mask)
{
    if (!m_Caps->hasFramebufferBlit)
        return;
    BlitFramebufferParamsGLES p;
    p.source = source;
    p.readBuffer = readBuffer;
    p.destination = destination;
    p.srcWidth = p.dstWidth = width;
    p.srcHeight = p.dstHeight = height;
    p.mask = mask;
    BlitFramebuffer(p);
}

void ApiGLES::SetDrawBuffers(int count, const GLenum* buffers)
{
    // Zero buffers select GL_NONE, in which case the array is not read and may be null.
    if (count <= 1 && m_Caps->level >= 6 && gl.glDrawBuffer)
        gl.glDrawBuffer(count > 0 ? buffers[0] : GL_NONE);
    else if (gl.glDrawBuffers)
        gl.glDrawBuffers(count, buffers);
}

// Describes the framebuffer bound at the time of the call. Values the context cannot report keep
// the defaults of the struct.
FramebufferInfoGLES ApiGLES::GetFramebufferInfo() const
{
    FramebufferInfoGLES info;
    info.redBits = GetInteger(GL_RED_BITS);
    info.greenBits = GetInteger(GL_GREEN_BITS);
    info.blueBits = GetInteger(GL_BLUE_BITS);
    info.alphaBits = GetInteger(GL_ALPHA_BITS);
    info.depthBits = GetInteger(GL_DEPTH_BITS);
    if (m_Caps->hasPackedDepthStencil)
        info.stencilBits = GetInteger(GL_STENCIL_BITS);
    if (m_Caps->hasMultisample)
    {
        info.samples = GetInteger(GL_SAMPLES);
        info.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_Caps->hasCoverageSampling)
    {
        info.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
        info.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
    }
    return info;
}

// GL accepts only patches while a tessellation program is active, so the requested topology is
// then ignored. The answer depends on the last BindProgram.
GLenum ApiGLES::DrawMode(int topology) const { return m_ProgramUsesTessellation ? GL_PATCHES : TopologyGLES(topology); }

// Sets only the clear values whose bit is given, so color may be null without the colour bit. GL
// applies the write masks and the scissor rectangle to clears: after Invalidate, depth stays
// untouched until depth writes are enabled.
void ApiGLES::Clear(GLbitfield bits, const float color[4], float depth, int stencil)
{
    if (bits & GL_COLOR_BUFFER_BIT)
        gl.glClearColor(color[0], color[1], color[2], color[3]);
    if (bits & GL_DEPTH_BUFFER_BIT)
    {
        // The float version is preferred where available; the double version does not exist in
        // OpenGL ES.
        if (m_Caps->hasClearDepthf && gl.glClearDepthf)
            gl.glClearDepthf(depth);
        else
            gl.glClearDepth(static_cast<double>(depth));
    }
    if (bits & GL_STENCIL_BUFFER_BIT)
        gl.glClearStencil(stencil);
    gl.glClear(bits);
}

void ApiGLES::DrawArrays(int topology, int first, int count, int instances)
{
    const GLenum mode = DrawMode(topology);
    // A count of 0 or 1 takes the plain call and draws once.
    if (m_Caps->hasInstancing && instances > 1 && gl.glDrawArraysInstanced)
        gl.glDrawArraysInstanced(mode, first, count, instances);
    else
        gl.glDrawArrays(mode, first, count);
}

// Indices are 16 bits wide. The start is a byte offset into the bound element-array buffer, so
// index 30 is byte 60.
void ApiGLES::DrawElements(int topology, size_t firstByte, int count, int baseVertex, int instances)
{
    const GLenum mode = DrawMode(topology);
    const void* indices = reinterpret_cast<const void*>(firstByte);
    const bool instanced = m_Caps->hasInstancing && instances > 1;
    // A base vertex of 0 changes no index, so the plain calls below give the same result.
    if (m_Caps->hasBaseVertex && baseVertex != 0)
    {
        if (instanced && gl.glDrawElementsInstancedBaseVertex)
        {
            gl.glDrawElementsInstancedBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, instances, baseVertex);
            return;
        }
        if (!instanced && gl.glDrawElementsBaseVertex)
        {
            gl.glDrawElementsBaseVertex(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
            return;
        }
    }
    if (instanced && gl.glDrawElementsInstanced)
        gl.glDrawElementsInstanced(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        gl.glDrawElements(mode, count, GL_UNSIGNED_SHORT, indices);
}

// Draws while the vertex output is recorded into the transform feedback buffers, which must be
// bound beforehand. The topology given at the start is the primitive type recorded.
void ApiGLES::DrawCapture(int topology, int count)
{
    if (!gl.glBeginTransformFeedback || !gl.glEndTransformFeedback)
        return;
    gl.glBeginTransformFeedback(TopologyGLES(topology));
    gl.glDrawArrays(DrawMode(topology), 0, count);
    gl.glEndTransformFeedback();
}

// The draw parameters come from the buffer bound by BindDrawIndirectBuffer, and the offset is in
// bytes from its start.
void ApiGLES::DrawArraysIndirect(int topology, size_t offset)
{
    if (gl.glDrawArraysIndirect)
        gl.glDrawArraysIndirect(TopologyGLES(topology), reinterpret_cast<const void*>(offset));
}
