#!/usr/bin/env python3
# Writes GLESEntryPoints.h and GLESRegistryNames.inc from the GL registry
# (Debian's khronos-api package: /usr/share/khronos-api/gl.xml). Run it again
# only when the slot list below changes; the outputs are kept in the tree.
import sys
import xml.etree.ElementTree as ET

# Slot order; names after the first are stored in the same slot when the
# first stays empty (see ApiGLES::LoadEntryPoints).
SLOTS = """
glCopyTexImage2D
glCopyTexSubImage2D
glTexSubImage2D
glTexSubImage3D glTexSubImage3DOES
glCompressedTexSubImage2D
glCompressedTexImage2D
glTexImage2D
glTexStorage2D glTexStorage2DEXT
glTexStorage3D glTexStorage3DEXT
glBindAttribLocation
glBlendEquation
glBlendEquationSeparate
glBlendFuncSeparate
glColorMask
glDepthFunc
glDepthMask
glFinish
glFlush
glFramebufferRenderbuffer
glFramebufferTexture2D
glFrontFace
glGenerateMipmap
glGenFramebuffers
glGetActiveAttrib
glGetActiveUniform
glGetAttribLocation
glGetError
glGetFramebufferAttachmentParameteriv
glGetIntegerv
glGetProgramiv
glGetTexParameteriv
glGetUniformiv
glGetUniformLocation
glGetVertexAttribfv
glGetVertexAttribiv
glGetVertexAttribPointerv
glPixelStorei
glPolygonOffset
glReadPixels
glRenderbufferStorage
glScissor
glTexParameteri
glTexParameteriv
glTexParameterf
glUniform1fv
glUniform1i
glUniform1iv
glUniform2fv
glUniform2iv
glUniform3fv
glUniform3iv
glUniform4fv
glUniform4iv
glUniformMatrix3fv
glUniformMatrix4fv
glVertexAttrib4f
glViewport
glReadBuffer glReadBufferNV
glTexImage3D glTexImage3DOES
glGenQueries glGenQueriesEXT
glDeleteQueries glDeleteQueriesEXT
glBeginQuery glBeginQueryEXT
glEndQuery glEndQueryEXT
glGetQueryObjectuiv glGetQueryObjectuivEXT
glRenderbufferStorageMultisample glRenderbufferStorageMultisampleEXT glRenderbufferStorageMultisampleIMG glRenderbufferStorageMultisampleAPPLE glRenderbufferStorageMultisampleNV
glTransformFeedbackVaryings
glGetActiveUniformsiv
glGetUniformBlockIndex
glGetActiveUniformBlockiv
glGetActiveUniformBlockName
glUniformBlockBinding
glGetProgramBinary glGetProgramBinaryOES
glProgramBinary glProgramBinaryOES
glProgramParameteri
glInvalidateFramebuffer glDiscardFramebufferEXT
glDispatchCompute
glMemoryBarrier
glBindImageTexture
glTexStorage2DMultisample
glGetProgramInterfaceiv
glGetProgramResourceName
glGetProgramResourceiv
glProgramUniform1fv
glProgramUniform1iv
glProgramUniform2fv
glProgramUniform2iv
glProgramUniform3fv
glProgramUniform3iv
glProgramUniform4fv
glProgramUniform4iv
glProgramUniformMatrix2fv
glProgramUniformMatrix3fv
glProgramUniformMatrix4fv
glProgramUniformMatrix2x3fv
glProgramUniformMatrix3x2fv
glProgramUniformMatrix2x4fv
glProgramUniformMatrix4x2fv
glProgramUniformMatrix3x4fv
glProgramUniformMatrix4x3fv
glProgramUniform1uiv
glProgramUniform2uiv
glProgramUniform3uiv
glProgramUniform4uiv
glFramebufferTexture2DMultisampleEXT glFramebufferTexture2DMultisampleIMG
glResolveMultisampleFramebufferAPPLE
glAlphaFuncQCOM
glGetQueryObjectui64v glGetQueryObjectui64vEXT glGetQueryObjectui64vNV
glQueryCounter glQueryCounterEXT glQueryCounterNV
glBlendBarrierKHR glBlendBarrierNV
glObjectLabel glObjectLabelKHR
glGetObjectLabel glGetObjectLabelKHR
glPushDebugGroup glPushDebugGroupKHR
glPopDebugGroup glPopDebugGroupKHR
glLabelObjectEXT
glGetObjectLabelEXT
glPushGroupMarkerEXT
glPopGroupMarkerEXT
glDebugMessageControl glDebugMessageControlKHR glDebugMessageControlARB
glDebugMessageCallback glDebugMessageCallbackKHR glDebugMessageCallbackARB
glDebugMessageInsert glDebugMessageInsertKHR glDebugMessageInsertARB
glDrawArrays
glDrawArraysInstanced
glDrawArraysIndirect
glDrawElements
glDrawElementsBaseVertex glDrawElementsBaseVertexOES glDrawElementsBaseVertexEXT
glDrawElementsInstanced
glDrawElementsInstancedBaseVertex glDrawElementsInstancedBaseVertexOES glDrawElementsInstancedBaseVertexEXT
glClear
glClearColor
glClearDepthf
glClearStencil
glCreateShader
glShaderSource
glCompileShader
glDeleteShader
glGetShaderiv
glGetShaderInfoLog
glGetShaderSource
glCreateProgram
glDeleteProgram
glUseProgram
glLinkProgram
glAttachShader
glGetProgramInfoLog
glValidateProgram
glCreateProgramPipelines
glDeleteFramebuffers
glBindFramebuffer
glBlitFramebuffer glBlitFramebufferNV
glCheckFramebufferStatus
glBlitNamedFramebuffer
glClearNamedFramebufferi
glClearNamedFramebufferfv
glClearNamedFramebufferiv
glClearNamedFramebufferuiv
glCheckNamedFramebufferStatus glCheckNamedFramebufferStatusEXT
glGetNamedFramebufferParameteriv glGetNamedFramebufferParameterivEXT
glGetNamedFramebufferAttachmentParameteriv glGetNamedFramebufferAttachmentParameterivEXT
glInvalidateNamedFramebufferData
glInvalidateNamedFramebufferSubData
glNamedFramebufferDrawBuffer
glNamedFramebufferDrawBuffers
glNamedFramebufferParameteri
glNamedFramebufferReadBuffer
glNamedFramebufferRenderbuffer
glNamedFramebufferTexture
glNamedFramebufferTextureLayer
glDrawBuffer
glDrawBuffers glDrawBuffersEXT glDrawBuffersNV
glGenRenderbuffers
glBindRenderbuffer
glDeleteRenderbuffers
glCreateRenderbuffers
glNamedRenderbufferStorage glNamedRenderbufferStorageEXT
glNamedRenderbufferStorageMultisample glNamedRenderbufferStorageMultisampleEXT
glGetNamedRenderbufferParameteriv
glGenBuffers
glDeleteBuffers
glBindBuffer
glBindBufferBase
glBufferData
glBufferSubData
glMapBufferOES
glMapBufferRange glMapBufferRangeEXT
glUnmapBuffer glUnmapBufferOES glUnmapBufferEXT
glFlushMappedBufferRange glFlushMappedBufferRangeEXT
glGetIntegeri_v
glCopyBufferSubData
glCreateBuffers
glClearNamedBufferData
glClearNamedBufferSubData
glNamedBufferStorage
glNamedBufferData glNamedBufferDataEXT
glNamedBufferSubData glNamedBufferSubDataEXT
glCopyNamedBufferSubData
glFlushMappedNamedBufferRange glFlushMappedNamedBufferRangeEXT
glMapNamedBuffer
glMapNamedBufferRange glMapNamedBufferRangeEXT
glUnmapNamedBuffer glUnmapNamedBufferEXT
glGetNamedBufferSubData
glGetNamedBufferParameteri64v
glGetNamedBufferParameteriv
glGetNamedBufferPointerv
glBindVertexArray glBindVertexArrayOES
glVertexAttribPointer
glVertexAttribIPointer
glDisableVertexAttribArray
glEnableVertexAttribArray
glDeleteVertexArrays glDeleteVertexArraysOES
glGenVertexArrays glGenVertexArraysOES
glCreateVertexArrays
glDisableVertexArrayAttrib
glEnableVertexArrayAttrib
glGetVertexArrayIndexed64iv
glGetVertexArrayIndexediv
glGetVertexArrayiv
glVertexArrayAttribBinding
glVertexArrayAttribFormat
glVertexArrayAttribIFormat
glVertexArrayAttribLFormat
glVertexArrayBindingDivisor
glVertexArrayElementBuffer
glVertexArrayVertexBuffer
glVertexArrayVertexBuffers
glBindTransformFeedback
glDeleteTransformFeedbacks
glGenTransformFeedbacks
glBeginTransformFeedback
glEndTransformFeedback
glCreateTransformFeedbacks
glTransformFeedbackBufferBase
glTransformFeedbackBufferRange
glGetTransformFeedbacki64_v
glGetTransformFeedbacki_v
glGetTransformFeedbackiv
glCullFace
glPatchParameteri glPatchParameteriOES glPatchParameteriEXT
glPatchParameterfv glPatchParameterfvOES glPatchParameterfvEXT
glStencilFunc
glStencilFuncSeparate
glStencilMask
glStencilOp
glStencilOpSeparate
glIsEnabled
glEnable
glDisable
glPolygonMode
glClearDepth
glCreateQueries
glGenTextures
glActiveTexture
glBindTexture
glDeleteTextures
glCreateTextures
glBindTextureUnit
glTextureStorage1D glTextureStorage1DEXT
glTextureStorage2D glTextureStorage2DEXT
glTextureStorage2DMultisample glTextureStorage2DMultisampleEXT
glTextureStorage3D glTextureStorage3DEXT
glTextureStorage3DMultisample glTextureStorage3DMultisampleEXT
glTextureSubImage1D glTextureSubImage1DEXT
glTextureSubImage2D glTextureSubImage2DEXT
glTextureSubImage3D glTextureSubImage3DEXT
glTextureBuffer glTextureBufferEXT
glTextureBufferRange glTextureBufferRangeEXT
glTextureParameteri glTextureParameteriEXT
glTextureParameteriv glTextureParameterivEXT
glTextureParameteriiv glTextureParameteriiEXT
glTextureParameteriuiv glTextureParameteriuiEXT
glTextureParameterf glTextureParameterfEXT
glTextureParameterfv glTextureParameterfvEXT
glCompressedTextureSubImage1D glCompressedTextureSubImage1DEXT
glCompressedTextureSubImage2D glCompressedTextureSubImage2DEXT
glCompressedTextureSubImage3D glCompressedTextureSubImage3DEXT
glCopyTextureSubImage1D glCopyTextureSubImage1DEXT
glCopyTextureSubImage2D glCopyTextureSubImage2DEXT
glCopyTextureSubImage3D glCopyTextureSubImage3DEXT
glGenerateTextureMipmap glGenerateTextureMipmapEXT
glGetCompressedTextureImage glGetCompressedTextureImageEXT
glGetTextureImage glGetTextureImageEXT
glGetTextureLevelParameterfv glGetTextureLevelParameterfvEXT
glGetTextureLevelParameteriv glGetTextureLevelParameterivEXT
glGetTextureLevelParameteriiv glGetTextureLevelParameteriivEXT
glGetTextureLevelParameteriuiv glGetTextureLevelParameteriuivEXT
glGetTextureParameterfv glGetTextureParameterfvEXT
glGetTextureParameteriv glGetTextureParameterivEXT
glGenSamplers
glDeleteSamplers
glBindSampler
glSamplerParameteri
glCreateSamplers
glGetStringi
glGetString
glGetInternalformativ
"""

# Names the table keeps as the engine spells them, with no registry entry:
# they never resolve on a real driver.
OVERRIDES = {
    "glClearNamedFramebufferi": ("void", [("GLuint", "framebuffer"), ("GLenum", "buffer"), ("GLint", "drawbuffer"), ("GLfloat", "depth"), ("GLint", "stencil")]),
    "glTextureParameteriiv": ("void", [("GLuint", "texture"), ("GLenum", "pname"), ("const GLint *", "params")]),
    "glTextureParameteriuiv": ("void", [("GLuint", "texture"), ("GLenum", "pname"), ("const GLuint *", "params")]),
    "glGetTextureLevelParameteriiv": ("void", [("GLuint", "texture"), ("GLint", "level"), ("GLenum", "pname"), ("GLint *", "params")]),
    "glGetTextureLevelParameteriuiv": ("void", [("GLuint", "texture"), ("GLint", "level"), ("GLenum", "pname"), ("GLuint *", "params")]),
}


def text_of(node):
    return "".join(node.itertext()).strip()


def main(registry, out_header, out_names):
    root = ET.parse(registry).getroot()
    protos = {}
    for command in root.find("commands").iter("command"):
        proto = command.find("proto")
        name = proto.find("name").text
        ret = text_of(proto)[: -len(name)].strip()
        params = []
        for param in command.findall("param"):
            pname = param.find("name").text
            ptype = text_of(param)[: -len(pname)].strip()
            params.append((ptype, pname))
        protos[name] = (ret, params)
    protos.update(OVERRIDES)

    desktop, es, exts = {}, {}, {}
    for feature in root.iter("feature"):
        major, minor = feature.get("number").split(".")
        version = int(major) * 10 + int(minor)
        table = desktop if feature.get("api") == "gl" else es if feature.get("api") == "gles2" else None
        if table is None:
            continue
        for require in feature.findall("require"):
            for command in require.findall("command"):
                table.setdefault(command.get("name"), version)
    for extension in root.find("extensions"):
        for require in extension.findall("require"):
            for command in require.findall("command"):
                exts.setdefault(command.get("name"), []).append(extension.get("name"))

    slots = [line.split() for line in SLOTS.strip().splitlines()]
    names = sorted({n for slot in slots for n in slot})

    def fmt(ptype):
        if "*" in ptype:
            return "s" if ptype.replace(" ", "") == "constGLchar*" else "p"
        return {"GLenum": "e", "GLbitfield": "x", "GLfloat": "f", "GLclampf": "f", "GLdouble": "f",
                "GLboolean": "i", "GLuint": "u", "GLuint64": "u", "GLDEBUGPROC": "p", "GLsync": "p"}.get(ptype, "i")

    out = []
    out.append("#pragma once")
    out.append("// Generated by GenerateEntryPoints.py from the GL registry; edit the script, not this file.")
    out.append("// X(slot name, return type, (parameters), (arguments), argument kinds): one line per")
    out.append("// entry-point slot in table order. Kinds: e enum, x bit field, i signed, u unsigned,")
    out.append("// f floating point, p pointer, s text.")
    out.append("#include <GL/gl.h>")
    out.append("")
    out.append("#define VELKA_GLES_ENTRY_POINTS(X) \\")
    for slot in slots:
        ret, params = protos[slot[0]]
        decl = ", ".join(f"{t} {n}" for t, n in params)
        args = ", ".join(n for _, n in params)
        kinds = "".join(fmt(t) for t, _ in params)
        out.append(f"    X({slot[0]}, {ret}, ({decl}), ({args}), \"{kinds}\") \\")
    out.append("")
    out.append("// X(other name, slot name): the names tried for a slot besides its own.")
    out.append("#define VELKA_GLES_OTHER_NAMES(X) \\")
    for slot in slots:
        for other in slot[1:]:
            out.append(f"    X({other}, {slot[0]}) \\")
    out.append("")
    out.append(f"#define VELKA_GLES_ENTRY_POINT_NAMED_SLOTS {len(slots)}")
    open(out_header, "w").write("\n".join(out) + "\n")

    rows = ["// Generated by GenerateEntryPoints.py from the GL registry; edit the script, not this file.",
            "// {name, desktop core version, ES version (major * 10 + minor, 0 none), extensions}, sorted by name."]
    for name in names:
        rows.append(f"{{\"{name}\", {desktop.get(name, 0)}, {es.get(name, 0)}, \"{' '.join(exts.get(name, []))}\"}},")
    open(out_names, "w").write("\n".join(rows) + "\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/usr/share/khronos-api/gl.xml", "GLESEntryPoints.h", "GLESRegistryNames.inc")
