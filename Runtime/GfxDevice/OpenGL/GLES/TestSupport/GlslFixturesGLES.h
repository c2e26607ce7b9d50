/*
 * Keeps a compile-time table of small shader programs, together with its row count. Each text
 * carries both passes in one string, and the macro that is defined, VERTEX or FRAGMENT, decides
 * which half survives preprocessing. A reader walks the table by index up to the count and uses
 * the ES flag and level of a row to decide whether its context can take the text. The rows pair
 * each GLSL dialect with attribute names in the old or the cross-compiled style, so text rules and
 * real links can be tried on the same inputs.
 */
#pragma once
// GLSL program texts of the GLES tests, one text per pass with "#ifdef
// VERTEX" / "#ifdef FRAGMENT" blocks, for ES ("#version 100", "#version 300
// es") and core ("#version 150", "#version 330", "#version 430") contexts,
// with legacy ("_glesVertex") and cross-compiled ("in_POSITION0") attribute
// names. The fuzz seeds are written from the same list.
//
// Threading: constant data. Ownership: static texts.
#include <cstddef>

// Rows fill this aggregate by position, so a field added or moved here must be added or moved in
// each row of the table as well.
struct GlslFixtureGLES
{
    const char* name;
    bool es;          // needs an ES context
    // Rises with the GLSL version: 1 for the ES 1.00 texts, 2 for 3.00 es, then 6, 7 and 11 for
    // 1.50, 3.30 and 4.30.
    int level;        // the lowest device level it is meant for
    bool linksOnMesa; // false: uses an extension Mesa's ES 2.0 lacks, for the text rules only
    const char* text;
};

// Where a text has a #version line, it stands inside the pass block, after the #ifdef. GLSL wants
// that directive before anything but blanks and comments, so the block has to be cut out, or the
// directive moved to the front, before a strict compiler sees it. The ES 1.00 rows carry none,
// which GLSL ES reads as version 100. Varyings must keep the same name and type in both halves of
// a row, or the program does not link.
inline constexpr GlslFixtureGLES kGlslFixturesGLES[] = {
    {"es100_legacy", true, 1, true,
     "#ifdef VERTEX\n"
     "attribute vec4 _glesVertex;\n"
     "attribute vec4 _glesMultiTexCoord0;\n"
     "uniform mat4 glstate_matrix_mvp;\n"
     "varying vec2 uv;\n"
     "void main() { uv = _glesMultiTexCoord0.xy; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
     "#endif\n"
     "#ifdef FRAGMENT\n"
     "precision mediump float;\n"
     "uniform vec4 _Color;\n"
     "varying vec2 uv;\n"
     "void main() { gl_FragColor = _Color * vec4(uv, 0.0, 1.0); }\n"
     "#endif\n"},
    {"es300_cross", true, 2, true,
     "#ifdef VERTEX\n"
     "#version 300 es\n"
     "in highp vec4 in_POSITION0;\n"
     "in highp vec2 in_TEXCOORD0;\n"
     "uniform highp mat4 glstate_matrix_mvp;\n"
     "out highp vec2 vs_TEXCOORD0;\n"
     "void main() { vs_TEXCOORD0 = in_TEXCOORD0; gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
     "#endif\n"
     "#ifdef FRAGMENT\n"
     "#version 300 es\n"
     "precision highp float;\n"
     "uniform vec4 _Color;\n"
     "in highp vec2 vs_TEXCOORD0;\n"
     "layout(location = 0) out vec4 SV_Target0;\n"
     "void main() { SV_Target0 = _Color * vec4(vs_TEXCOORD0, 0.0, 1.0); }\n"
     "#endif\n"},
    {"core150_legacy", false, 6, true,
     "#ifdef VERTEX\n"
     "#version 150\n"
     "in vec4 _glesVertex;\n"
     "in vec3 _glesNormal;\n"
     "uniform mat4 glstate_matrix_mvp;\n"
     "out vec3 n;\n"
     "void main() { n = _glesNormal; gl_Position = glstate_matrix_mvp * _glesVertex; }\n"
     "#endif\n"
     "#ifdef FRAGMENT\n"
     "#version 150\n"
     "uniform vec4 _Color;\n"
     "in vec3 n;\n"
     "out vec4 color;\n"
     "void main() { color = _Color * vec4(n, 1.0); }\n"
     "#endif\n"},
    {"core330_cross", false, 7, true,
     "#ifdef VERTEX\n"
     "#version 330\n"
     "in vec4 in_POSITION0;\n"
     "in vec4 in_TEXCOORD0;\n"
     "in vec4 in_TANGENT0;\n"
     "uniform mat4 glstate_matrix_mvp;\n"
     "out vec4 t; // TANGENT\n"
     "void main() { t = in_TANGENT0 + in_TEXCOORD0; gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
     "#endif\n"
     "#ifdef FRAGMENT\n"
     "#version 330\n"
     "uniform vec4 _Color;\n"
     "uniform float arr[4];\n"
     "in vec4 t;\n"
     "layout(location = 0) out vec4 SV_Target0;\n"
     "void main() { SV_Target0 = _Color * t * (arr[0] + arr[1] + arr[2] + arr[3]); }\n"
     "#endif\n"},
    {"core430_cross", false, 11, true,
     "#ifdef VERTEX\n"
     "#version 430\n"
     "layout(location = 0) in vec4 in_POSITION0;\n"
     "uniform mat4 glstate_matrix_mvp;\n"
     "void main() { gl_Position = glstate_matrix_mvp * in_POSITION0; }\n"
     "#endif\n"
     "#ifdef FRAGMENT\n"
     "#version 430\n"
     "uniform sampler2D _MainTex;\n"
     "uniform samplerCube _Cube;\n"
     "uniform sampler3D _Volume;\n"
     "layout(location = 0) out vec4 SV_Target0;\n"
     "void main() { SV_Target0 = texture(_MainTex, vec2(0.5)) + texture(_Cube, vec3(1.0)) + texture(_Volume, vec3(0.5)); }\n"
     "#endif\n"},
    {"es100_cube_lod", true, 1, false,
     "#ifdef VERTEX\n"
     "attribute vec4 _glesVertex;\n"
     "void main() { gl_Position = _glesVertex; }\n"
     "#endif\n"
     "#ifdef FRAGMENT\n"
     "#extension GL_EXT_shader_texture_lod : enable\n"
     "precision mediump float;\n"
     "uniform samplerCube s;\n"
     "void main() { gl_FragColor = textureCubeLodEXT(s, vec3(1.0), 0.0) + textureCubeGradEXT(s, vec3(1.0), vec3(0.0), vec3(0.0)); }\n"
     "#endif\n"},
};
// Derived from the array, so a new row is counted without a second edit.
inline constexpr size_t kGlslFixtureCountGLES = sizeof(kGlslFixturesGLES) / sizeof(kGlslFixturesGLES[0]);
