// The GL functions the legacy device calls, one line each:
// X(name, return type, (parameters), (arguments), argument kinds).
// Kinds as the call recorder prints them: e enum, x bit field, i signed,
// u unsigned, f floating point, p pointer, s text.
// VELKA_GL_LEGACY_CORE: OpenGL 1.1, called in the system library directly.
// VELKA_GL_LEGACY_LOADED: everything newer, through the loader's pointers.
// Expanded, not included on its own: no include guard and no includes, so the
// loader's own header may come before it.

// Left to their own layout: clang-format reads the parameter lists in the
// macro arguments as products and would write `GLint * data`.
// clang-format off
#define VELKA_GL_LEGACY_CORE(X) \
    X(glGetString, const GLubyte*, (GLenum name), (name), "e") \
    X(glGetIntegerv, void, (GLenum pname, GLint* data), (pname, data), "ep") \
    X(glGetFloatv, void, (GLenum pname, GLfloat* data), (pname, data), "ep") \
    X(glGetError, GLenum, (), (), "") \
    X(glEnable, void, (GLenum cap), (cap), "e") \
    X(glDisable, void, (GLenum cap), (cap), "e") \
    X(glEnableClientState, void, (GLenum array), (array), "e") \
    X(glDisableClientState, void, (GLenum array), (array), "e") \
    X(glColorMask, void, (GLboolean r, GLboolean g, GLboolean b, GLboolean a), (r, g, b, a), "iiii") \
    X(glBlendFunc, void, (GLenum s, GLenum d), (s, d), "ee") \
    X(glDepthFunc, void, (GLenum func), (func), "e") \
    X(glDepthMask, void, (GLboolean flag), (flag), "i") \
    X(glStencilMask, void, (GLuint mask), (mask), "u") \
    X(glCullFace, void, (GLenum mode), (mode), "e") \
    X(glFrontFace, void, (GLenum mode), (mode), "e") \
    X(glPolygonOffset, void, (GLfloat factor, GLfloat units), (factor, units), "ff") \
    X(glPolygonMode, void, (GLenum face, GLenum mode), (face, mode), "ee") \
    X(glClearColor, void, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a), "ffff") \
    X(glClearDepth, void, (GLdouble depth), (depth), "f") \
    X(glClearStencil, void, (GLint s), (s), "i") \
    X(glClear, void, (GLbitfield mask), (mask), "x") \
    X(glMatrixMode, void, (GLenum mode), (mode), "e") \
    X(glLoadMatrixf, void, (const GLfloat* m), (m), "p") \
    X(glMultMatrixf, void, (const GLfloat* m), (m), "p") \
    X(glLoadIdentity, void, (), (), "") \
    X(glViewport, void, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), "iiii") \
    X(glScissor, void, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), "iiii") \
    X(glFinish, void, (), (), "") \
    X(glFlush, void, (), (), "") \
    X(glColor4f, void, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a), "ffff") \
    X(glVertexPointer, void, (GLint size, GLenum type, GLsizei stride, const void* pointer), (size, type, stride, pointer), "ieip") \
    X(glColorPointer, void, (GLint size, GLenum type, GLsizei stride, const void* pointer), (size, type, stride, pointer), "ieip") \
    X(glNormalPointer, void, (GLenum type, GLsizei stride, const void* pointer), (type, stride, pointer), "eip") \
    X(glTexCoordPointer, void, (GLint size, GLenum type, GLsizei stride, const void* pointer), (size, type, stride, pointer), "ieip") \
    X(glDrawArrays, void, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "eii") \
    X(glDrawElements, void, (GLenum mode, GLsizei count, GLenum type, const void* indices), (mode, count, type, indices), "eiep") \
    X(glGenTextures, void, (GLsizei n, GLuint* textures), (n, textures), "ip") \
    X(glDeleteTextures, void, (GLsizei n, const GLuint* textures), (n, textures), "ip") \
    X(glBindTexture, void, (GLenum target, GLuint texture), (target, texture), "eu") \
    X(glTexParameteri, void, (GLenum target, GLenum pname, GLint param), (target, pname, param), "eei") \
    X(glTexParameterf, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "eef") \
    X(glTexEnvf, void, (GLenum target, GLenum pname, GLfloat param), (target, pname, param), "eef") \
    X(glTexImage2D, void, (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLint border, GLenum format, GLenum type, const void* pixels), (target, level, internalformat, w, h, border, format, type, pixels), "eiiiiieep") \
    X(glGetTexParameteriv, void, (GLenum target, GLenum pname, GLint* params), (target, pname, params), "eep") \
    X(glTexSubImage2D, void, (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, const void* pixels), (target, level, x, y, w, h, format, type, pixels), "eiiiiieep") \
    X(glCopyTexSubImage2D, void, (GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x, GLint y, GLsizei w, GLsizei h), (target, level, xoffset, yoffset, x, y, w, h), "eiiiiiii") \
    X(glPixelStorei, void, (GLenum pname, GLint param), (pname, param), "ei") \
    X(glReadPixels, void, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type, void* pixels), (x, y, w, h, format, type, pixels), "iiiieep") \
    X(glReadBuffer, void, (GLenum mode), (mode), "e") \
    X(glDrawBuffer, void, (GLenum mode), (mode), "e")

// These entries follow the core ones in the table, so adding or moving a line shifts the indices
// after it. The kinds string needs one letter per parameter: glMapBufferRange takes an enum, two
// signed sizes and a bit field, hence "eiix"; booleans count as i, object handles as u. Names with
// and without a suffix are separate entries, as with glUseProgramObjectARB and glUseProgram, and
// either may be null on its own. Each line but the last must end in a backslash, and a // comment
// inside would swallow the lines after it.
#define VELKA_GL_LEGACY_LOADED(X) \
    X(glActiveTextureARB, void, (GLenum texture), (texture), "e") \
    X(glClientActiveTextureARB, void, (GLenum texture), (texture), "e") \
    X(glBlendFuncSeparateEXT, void, (GLenum s, GLenum d, GLenum sa, GLenum da), (s, d, sa, da), "eeee") \
    X(glBlendEquation, void, (GLenum mode), (mode), "e") \
    X(glBlendEquationSeparateEXT, void, (GLenum rgb, GLenum alpha), (rgb, alpha), "ee") \
    X(glStencilFuncSeparate, void, (GLenum face, GLenum func, GLint ref, GLuint mask), (face, func, ref, mask), "eeiu") \
    X(glStencilOpSeparate, void, (GLenum face, GLenum sfail, GLenum dpfail, GLenum dppass), (face, sfail, dpfail, dppass), "eeee") \
    X(glTexImage3D, void, (GLenum target, GLint level, GLint internalformat, GLsizei w, GLsizei h, GLsizei d, GLint border, GLenum format, GLenum type, const void* pixels), (target, level, internalformat, w, h, d, border, format, type, pixels), "eiiiiiieep") \
    X(glCompressedTexImage2D, void, (GLenum target, GLint level, GLenum internalformat, GLsizei w, GLsizei h, GLint border, GLsizei size, const void* data), (target, level, internalformat, w, h, border, size, data), "eieiiiip") \
    X(glCompressedTexSubImage2D, void, (GLenum target, GLint level, GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLsizei size, const void* data), (target, level, x, y, w, h, format, size, data), "eiiiiieip") \
    X(glDebugMessageControlARB, void, (GLenum source, GLenum type, GLenum severity, GLsizei count, const GLuint* ids, GLboolean enabled), (source, type, severity, count, ids, enabled), "eeeipi") \
    X(glDebugMessageCallbackARB, void, (GLDEBUGPROCARB callback, const void* user), (callback, user), "pp") \
    X(glCreateShaderObjectARB, GLhandleARB, (GLenum type), (type), "e") \
    X(glShaderSourceARB, void, (GLhandleARB shader, GLsizei count, const GLcharARB** text, const GLint* length), (shader, count, text, length), "uipp") \
    X(glCompileShaderARB, void, (GLhandleARB shader), (shader), "u") \
    X(glCreateProgramObjectARB, GLhandleARB, (), (), "") \
    X(glAttachObjectARB, void, (GLhandleARB program, GLhandleARB shader), (program, shader), "uu") \
    X(glLinkProgramARB, void, (GLhandleARB program), (program), "u") \
    X(glGetObjectParameterivARB, void, (GLhandleARB object, GLenum pname, GLint* params), (object, pname, params), "uep") \
    X(glGetInfoLogARB, void, (GLhandleARB object, GLsizei size, GLsizei* length, GLcharARB* log), (object, size, length, log), "uipp") \
    X(glDeleteObjectARB, void, (GLhandleARB object), (object), "u") \
    X(glUseProgramObjectARB, void, (GLhandleARB program), (program), "u") \
    X(glUseProgram, void, (GLuint program), (program), "u") \
    X(glGetActiveUniformARB, void, (GLhandleARB program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLcharARB* name), (program, index, size, length, count, type, name), "uuipppp") \
    X(glGetUniformLocationARB, GLint, (GLhandleARB program, const GLcharARB* name), (program, name), "us") \
    X(glGetActiveAttribARB, void, (GLhandleARB program, GLuint index, GLsizei size, GLsizei* length, GLint* count, GLenum* type, GLcharARB* name), (program, index, size, length, count, type, name), "uuipppp") \
    X(glGetAttribLocationARB, GLint, (GLhandleARB program, const GLcharARB* name), (program, name), "us") \
    X(glUniform1iARB, void, (GLint location, GLint v), (location, v), "ii") \
    X(glUniform1fvARB, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v), "iip") \
    X(glUniform2fvARB, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v), "iip") \
    X(glUniform3fvARB, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v), "iip") \
    X(glUniform4fvARB, void, (GLint location, GLsizei count, const GLfloat* v), (location, count, v), "iip") \
    X(glUniform1ivARB, void, (GLint location, GLsizei count, const GLint* v), (location, count, v), "iip") \
    X(glUniform2ivARB, void, (GLint location, GLsizei count, const GLint* v), (location, count, v), "iip") \
    X(glUniform3ivARB, void, (GLint location, GLsizei count, const GLint* v), (location, count, v), "iip") \
    X(glUniform4ivARB, void, (GLint location, GLsizei count, const GLint* v), (location, count, v), "iip") \
    X(glUniformMatrix4fvARB, void, (GLint location, GLsizei count, GLboolean transpose, const GLfloat* v), (location, count, transpose, v), "iiip") \
    X(glGenBuffersARB, void, (GLsizei n, GLuint* buffers), (n, buffers), "ip") \
    X(glDeleteBuffersARB, void, (GLsizei n, const GLuint* buffers), (n, buffers), "ip") \
    X(glBindBufferARB, void, (GLenum target, GLuint buffer), (target, buffer), "eu") \
    X(glBufferDataARB, void, (GLenum target, GLsizeiptrARB size, const void* data, GLenum usage), (target, size, data, usage), "eipe") \
    X(glMapBufferARB, void*, (GLenum target, GLenum access), (target, access), "ee") \
    X(glUnmapBufferARB, GLboolean, (GLenum target), (target), "e") \
    X(glMapBufferRange, void*, (GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access), (target, offset, length, access), "eiix") \
    X(glFlushMappedBufferRange, void, (GLenum target, GLintptr offset, GLsizeiptr length), (target, offset, length), "eii") \
    X(glInvalidateBufferData, void, (GLuint buffer), (buffer), "u") \
    X(glInvalidateBufferSubData, void, (GLuint buffer, GLintptr offset, GLsizeiptr length), (buffer, offset, length), "uii") \
    X(glVertexAttribPointerARB, void, (GLuint index, GLint size, GLenum type, GLboolean normalized, GLsizei stride, const void* pointer), (index, size, type, normalized, stride, pointer), "uieiip") \
    X(glEnableVertexAttribArrayARB, void, (GLuint index), (index), "u") \
    X(glDisableVertexAttribArrayARB, void, (GLuint index), (index), "u") \
    X(glGenFramebuffersEXT, void, (GLsizei n, GLuint* framebuffers), (n, framebuffers), "ip") \
    X(glDeleteFramebuffersEXT, void, (GLsizei n, const GLuint* framebuffers), (n, framebuffers), "ip") \
    X(glBindFramebufferEXT, void, (GLenum target, GLuint framebuffer), (target, framebuffer), "eu") \
    X(glFramebufferTexture2DEXT, void, (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level), (target, attachment, textarget, texture, level), "eeeui") \
    X(glFramebufferRenderbufferEXT, void, (GLenum target, GLenum attachment, GLenum rbtarget, GLuint renderbuffer), (target, attachment, rbtarget, renderbuffer), "eeeu") \
    X(glCheckFramebufferStatusEXT, GLenum, (GLenum target), (target), "e") \
    X(glGenRenderbuffersEXT, void, (GLsizei n, GLuint* renderbuffers), (n, renderbuffers), "ip") \
    X(glDeleteRenderbuffersEXT, void, (GLsizei n, const GLuint* renderbuffers), (n, renderbuffers), "ip") \
    X(glBindRenderbufferEXT, void, (GLenum target, GLuint renderbuffer), (target, renderbuffer), "eu") \
    X(glRenderbufferStorageEXT, void, (GLenum target, GLenum internalformat, GLsizei w, GLsizei h), (target, internalformat, w, h), "eeii") \
    X(glRenderbufferStorageMultisampleEXT, void, (GLenum target, GLsizei samples, GLenum internalformat, GLsizei w, GLsizei h), (target, samples, internalformat, w, h), "eieii") \
    X(glBlitFramebufferEXT, void, (GLint sx0, GLint sy0, GLint sx1, GLint sy1, GLint dx0, GLint dy0, GLint dx1, GLint dy1, GLbitfield mask, GLenum filter), (sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter), "iiiiiiiixe") \
    X(glGenerateMipmapEXT, void, (GLenum target), (target), "e") \
    X(glDrawBuffersARB, void, (GLsizei n, const GLenum* buffers), (n, buffers), "ip") \
    X(glTexStorage2D, void, (GLenum target, GLsizei levels, GLenum internalformat, GLsizei w, GLsizei h), (target, levels, internalformat, w, h), "eieii") \
    X(glGetInternalformativ, void, (GLenum target, GLenum internalformat, GLenum pname, GLsizei count, GLint* params), (target, internalformat, pname, count, params), "eeeip") \
    X(glTexPageCommitmentARB, void, (GLenum target, GLint level, GLint x, GLint y, GLint z, GLsizei w, GLsizei h, GLsizei d, GLboolean commit), (target, level, x, y, z, w, h, d, commit), "eiiiiiiii")
// clang-format on
