#pragma once
// GLSL text of one pass split into its stage texts and patched before
// compiling: the ES version line, the default float precision of ES 2.0
// fragment shaders, the refusal of vertex texture fetches where the device
// has no vertex texture units, and the cube LOD rewrite for drivers that
// reject the EXT spellings.
//
// Threading: main thread (the compile helpers call GL through the given API
// object; the text helpers are pure). Ownership: texts are copied. Errors: a
// refused vertex text logs an error and answers 0; the text helpers never fail.
#include <string_view>

#include "Runtime/Core/Containers/VelkaStr.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GLESEntryPoints.h"

class ApiGLES;

// What the program code reads of the device's capabilities; the device fills
// it from its caps record.
struct GlslProgramCapsGLES
{
    int level = 13; // 1 ES 2.0, 2-4 ES 3.x, 6-13 core 3.2-4.5
    bool hasVertexTextures = true;
    bool hasHighpFragment = true;
    bool cubeLodWorkaround = false;
    bool hasProgramBinary = false;
    bool hasGeometryShaders = true;
    bool hasTessellation = true;
    bool hasUniformBuffers = true;
    int maxVertexAttribs = 11;
    int textureUnitCount = 32;
};

enum GlslStageGLES
{
    kGlslVertex = 0,
    kGlslFragment = 1,
    kGlslGeometry = 2,
    kGlslHull = 3,
    kGlslDomain = 4,
    kGlslStageCount = 5,
};

inline bool IsESLevelGLES(int level) { return level >= 1 && level <= 4; }

// The five stage texts (vertex, fragment, geometry, hull, domain) of a
// program text, each trimmed of " \n\t".
void SplitGlslStagesGLES(const VelkaStr& program, VelkaStr stages[kGlslStageCount]);
// Splits before the first line that is not a preprocessor line.
void SplitPreprocessorPreamble(std::string_view text, VelkaStr& preamble, VelkaStr& body);
// On ES levels a text without "#version" gets "#version 100\n" in front.
void ApplyGlslVersionRuleGLES(int level, VelkaStr& text);
// The text CompileFragmentShaderGLES hands the compiler on level 1.
VelkaStr ApplyFragmentPrecisionGLES(std::string_view text, bool hasHighpFragment);
// Same length: textureCubeLodEXT -> "textureCubeLod   ", textureCubeGradEXT -> textureCubeGradARB.
void PatchTextureCubeLodEXT(VelkaStr& text);

GLuint CompileVertexShaderGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text);
GLuint CompileFragmentShaderGLES(ApiGLES& api, const GlslProgramCapsGLES& caps, const VelkaStr& text, bool cubeLodRewrite);
