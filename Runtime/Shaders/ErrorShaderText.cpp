#include "Runtime/Shaders/Shader.h"

// What draws when the built-in error shader is missing: opaque magenta, one
// pass, GLSL for the OpenGL devices (the null device takes any text). Both
// stages carry the whole text, as the OpenGL devices build one program from it.
#define VELKA_ERROR_GLCORE                                                                              \
    "\"!!GL3x\n#ifdef VERTEX\n#version 150\nuniform mat4 glstate_matrix_mvp;\n"                         \
    "in vec4 in_POSITION0;\nvoid main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n#endif\n" \
    "#ifdef FRAGMENT\n#version 150\nout vec4 _glesFragData;\n"                                          \
    "void main() { _glesFragData = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n\""
#define VELKA_ERROR_GLSL                                                                                         \
    "\"!!GLSL\n#ifdef VERTEX\nvoid main() { gl_Position = gl_ModelViewProjectionMatrix * gl_Vertex; }\n#endif\n" \
    "#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(1.0, 0.0, 1.0, 1.0); }\n#endif\n\""

const char* const kEmbeddedErrorShaderText =
    "Shader \"Hidden/InternalErrorShader\" {\n"
    "SubShader { Pass {\n"
    "Program \"vp\" {\n"
    "SubProgram \"glcore \" { Bind \"vertex\" Vertex Matrix 0 [glstate_matrix_mvp] " VELKA_ERROR_GLCORE " }\n"
    "SubProgram \"opengl \" { Bind \"vertex\" Vertex " VELKA_ERROR_GLSL " }\n"
    "}\n"
    "Program \"fp\" {\n"
    "SubProgram \"glcore \" { " VELKA_ERROR_GLCORE " }\n"
    "SubProgram \"opengl \" { " VELKA_ERROR_GLSL " }\n"
    "}\n"
    "} }\n"
    "Fallback Off\n"
    "}\n";

#undef VELKA_ERROR_GLCORE
#undef VELKA_ERROR_GLSL
