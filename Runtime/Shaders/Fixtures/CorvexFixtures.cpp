/*
 * Supplies shader source texts for parser runs, some written by hand and one made by a generator.
 * GetCorvexFixtures gathers the hand-written constants into a table that is built once and shared
 * by its callers; one text can stand there several times under different renderer numbers.
 * MakeLargeCorvexText keeps no state between calls and derives its result from the size and the
 * seed alone. The order of the table matters outside this code too, since the shader asset
 * fixtures number their objects by it.
 */
#include "Runtime/Shaders/Fixtures/CorvexFixtures.h"

#include <cstdio>

namespace
{
const char kMinimal[] = "Shader \"Fixtures/Minimal\" { SubShader { Pass { } } }\n";

// A raw string, so quotes and line breaks reach the parser as they stand here. The entries differ
// in form: a colour with three numbers, floats written -.5 and 1., an attribute in lower case, and
// a texture without a { } block directly before a Float.
const char kProperties[] = R"(Shader "Fixtures/Properties" {
Properties {
    _Color ("Main Color", Color) = (1, 0.5, 0.25, 1)
    _Tint3 ("Tint", Color) = (0.1, 0.2, 0.3)
    [HDR] [Gamma] _Emission ("Emission", Vector) = (1, 2, 3, 4)
    _Float4 ("Float vector", Float) = (-1, -.5, 0, 1.)
    [PerRendererData] _Scale ("Scale", Float) = 2.5
    _Count ("Count", Int) = 3
    [Toggle(_FANCY)] [hideininspector] _Fancy ("Fancy", Range(0, 1)) = 0.5
    [NoScaleOffset] [Normal] _BumpMap ("Normal map", 2D) = "bump" { }
    [Header(Maps)] [sRGB] _MainTex ("Base", 2D) = "white" { TexGen CubeReflect }
    _Cube ("Reflection", Cube) = "" { Matrix [_Rotation] LightmapMode }
    _Volume ("Volume", 3D) = "gray" {}
    _Any ("Any", Any) = "black"
    _After ("Float after a texture without options", Float) = 1
}
CustomEditor "FixtureEditor"
SubShader { LOD 200 Pass { Color [_Color] } }
Fallback "Diffuse", 1
Dependency "BaseMapShader" = "Fixtures/Minimal"
}
)";

// Queue is set twice, to Transparent on the Category and to Overlay on the SubShader inside it.
// State values come both as numbers and as property names in brackets.
const char kFixedFunction[] = R"(Shader "Fixtures/FixedFunction" {
Category {
    Tags { "Queue" = "Transparent" RenderType = Opaque }
    ZWrite Off
    SubShader {
        Tags { "Queue" = "Overlay" "IgnoreProjector" = "True" }
        Lighting On SeparateSpecular On
        Material { Diffuse (1, 0, 0, 1) Ambient [_Color] Specular (0.5, 0.5, 0.5) Emission (0, 0, 0, 0) Shininess [_Shininess] }
        Fog { Mode Exp2 Color (0.5, 0.5, 0.5, 1) Density 0.25 Range 1, 100 }
        Stencil { Ref 2 ReadMask 15 WriteMask [_Mask] Comp Equal Pass Replace Fail Zero ZFail IncrWrap
                  CompFront Less PassFront Keep CompBack Greater ZFailBack DecrSat }
        BindChannels { Bind "vertex", vertex Bind "normal", normal Bind "texcoord", texcoord0 Bind "color", color
                       Bind "tangent", ATTR3 }
        Pass {
            Name "Base"
            Tags { "LightMode" = "Vertex" }
            ColorMaterial AmbientAndDiffuse
            AlphaTest Greater 0.5
            Blend SrcAlpha OneMinusSrcAlpha, One Zero
            BlendOp RevSub, Max
            Cull Front ZTest Always Offset -1, [_Units] ColorMask RGB
            SetTexture [_MainTex] { constantColor (1, 1, 1, 0.5) combine texture * previous double, texture }
            SetTexture [_Detail] { combine texture lerp(texture) previous, previous alpha * constant matrix [velka_LightmapMatrix] }
            SetTexture [_Third] { combine one - texture quad }
            SetTexture [_Last]
        }
        Pass {
            Cull Off ZTest Off AlphaTest Off Blend Off ColorMask 0
            SetTexture [_A] { combine previous * texture + primary, texture dot3 primary matrix [_Other] }
        }
        UsePass "Fixtures/Minimal/BASE"
        GrabPass { Name "grab" "_GrabTexture" Tags { "Queue" = "Geometry" } }
    }
}
}
)";

// Listed under renderer numbers 0, 17, 2 and 1, so an edit here changes four fixtures at once.
const char kPrograms[] = R"(Shader "Fixtures/Programs" {
SubShader {
    Pass {
        GpuProgramID 12345
        Program "vp" {
            SubProgram "opengl " { Keywords { "DIRECTIONAL" "SHADOWS_SCREEN" }
                Bind "vertex" Vertex Bind "normal" Normal Bind "texcoord" TexCoord0
                "!!GLSL
#ifdef VERTEX
void main() { gl_Position = gl_Vertex; }
#endif
"
            }
            SubProgram "glcore " { Keywords { "POINT" }
                Vector 16 [_MainTex_ST]
                Matrix 0 [_Object2World] 3
                "!!GL3x void main() {}"
            }
            SubProgram "gles " { "!!GLES" }
            SubProgram "gles3 " { "!!GLES3" }
            SubProgram "d3d9 " { Vector 4 [_Color] Matrix 0 [glstate_matrix_mvp] "vs_2_0 dcl_position v0" }
            SubProgram "d3d11 " {
                ConstBuffer "$Globals" 20
                Vector 0 [_Tint]
                Float 16 [_M]
                BindCB "$Globals" 0
                SetBuffer 3 [_Buffer]
                "vs_4_0 ..."
            }
            SubProgram "d3d11_9x " { ConstBuffer "$Globals" 16 Vector 0 [_Tint] BindCB "$Globals" 0 "vs_4_0_level_9_1 ..." }
            SubProgram { "!!ARBvp1.0 END" }
        }
        Program "fp" {
            SubProgram "opengl " { SetTexture 0 [_MainTex] 2D 1 SetTexture 2 [_Cube] CUBE "!!GLSL" }
            SubProgram "glcore " { SetTexture [_A] 2D SetTexture [_B] 3D ScalarInt 4 [_I] VectorHalf 8 [_H] 3 MatrixHalf 12 [_MH] "!!GL3x" }
            SubProgram "d3d11 " { SetTexture 0 [_MainTex] 2D 0 "ps_4_0 ..." }
        }
    }
}
}
)";

const char kSyntaxError[] = "Shader \"Fixtures/Broken\" { SubShader { ZWrite Off } }\n";
const char kErrorDirective[] = "Shader \"Fixtures/Directives\" {\n#line 40\n#warning careful\n#error boom\nSubShader { Pass { } } }\n";
// Two comment openings but one closing: a reader that nests comments stays inside to the end of
// the text, one that does not goes on at SubShader.
const char kUnclosedComment[] = "Shader \"Fixtures/Comment\" { /* never /* closed */ SubShader { Pass { } } }\n";
} // namespace

const std::vector<CorvexFixture>& GetCorvexFixtures()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. MakeParserTextShaderAssets hands out local IDs in this order: from 100 the entries
    // get 100 to 109. Add new ones at the end, or the IDs behind them shift.
    static const std::vector<CorvexFixture> fixtures = {
        {"Minimal", 17, kMinimal},
        {"Properties", 17, kProperties},
        {"FixedFunction", 0, kFixedFunction},
        {"ProgramsOpenGL", 0, kPrograms},
        {"ProgramsGLCore", 17, kPrograms},
        {"ProgramsD3D11", 2, kPrograms},
        {"ProgramsD3D9", 1, kPrograms},
        {"SyntaxError", 17, kSyntaxError},
        {"ErrorDirective", 17, kErrorDirective},
        {"UnclosedComment", 17, kUnclosedComment},
    };
    return fixtures;
}

std::string MakeLargeCorvexText(size_t bytes, unsigned seed)
{
    std::string out;
    // The size is tested before a pass is added, so the text can run past bytes by about one pass;
    // the 4096 spare bytes are for that.
    out.reserve(bytes + 4096);
    // snprintf cuts what does not fit without an error, so a formatted piece has to stay below 512
    // characters.
    char buf[512];
    std::snprintf(buf, sizeof(buf), "Shader \"Generated/%u\" {\nProperties {\n", seed);
    out += buf;
    // For i = 12 this gives _Color12 = (0.25, 0.5, 1, 1) and _Range12 with Range(0, 13) = 0.2. The
    // passes below bind _Color0 and _Tex0, so the loop has to start at 0.
    for (int i = 0; i < 40; ++i)
    {
        std::snprintf(buf, sizeof(buf),
                      "    _Color%d (\"Colour %d\", Color) = (%d.25, 0.5, 1, 1)\n    _Range%d (\"Range\", Range(0, %d)) = 0.%d\n"
                      "    _Tex%d (\"Texture\", 2D) = \"white\" {}\n",
                      i, i, i % 3, i, i + 1, i % 10, i);
        out += buf;
    }
    out += "}\n";
    // Unsigned arithmetic wraps, which keeps the sequence the same on each run. Seed 0 starts at
    // state 1; the first step makes it 1103527590, so the first pass gets Offset 2 and stencil Ref
    // 45.
    unsigned state = seed * 2654435761u + 1;
    int pass = 0;
    while (out.size() < bytes)
    {
        out += "SubShader {\n    Tags { \"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" }\n    LOD 300\n";
        // Up to four passes go into a SubShader, fewer once the size is reached, and none if its
        // head alone reaches it. pass counts on across SubShaders, so the pass names stay
        // distinct.
        for (int p = 0; p < 4 && out.size() < bytes; ++p, ++pass)
        {
            state = state * 1103515245u + 12345u;
            std::snprintf(buf, sizeof(buf),
                          "    Pass {\n        Name \"P%d\"\n        Tags { \"LightMode\" = \"ForwardBase\" }\n"
                          "        ZWrite On ZTest LEqual Cull Back Blend SrcAlpha OneMinusSrcAlpha\n"
                          "        ColorMask RGBA Offset %u, 1 // pass %d\n"
                          "        Stencil { Ref %u Comp Always Pass Replace }\n"
                          "        /* state block done */\n",
                          pass, state % 4, pass, state % 255);
            out += buf;
            out += "        Program \"vp\" {\n            SubProgram \"glcore \" {\n"
                   "                Keywords { \"DIRECTIONAL\" \"SHADOWS_OFF\" }\n"
                   "                Bind \"vertex\" Vertex Bind \"normal\" Normal\n"
                   "                Vector 0 [_Color0] Matrix 4 [_Object2World] SetTexture 0 [_Tex0] 2D 0\n"
                   "                \"!!GL3x\n";
            // A long program text, as compiled shaders carry.
            for (int line = 0; line < 60; ++line)
            {
                // The shift runs from 0 to 15, so the number in the comment repeats after 16 lines
                // within a pass.
                std::snprintf(buf, sizeof(buf), "uniform vec4 u_param%d_%d; // generated line %u\n", pass, line,
                              (state >> (line % 16)) & 0xffff);
                out += buf;
            }
            // Closes the quoted program opened before the loop; the generated lines must hold no
            // double quote, or the string would end early.
            out += "void main() { gl_Position = vec4(0.0); }\n\"\n            }\n";
            out +=
                "            SubProgram \"d3d11 \" { ConstBuffer \"$Globals\" 64 Vector 0 [_Color0] BindCB \"$Globals\" 0 \"vs_4_0 skipped\" }\n";
            out += "        }\n    }\n";
        }
        out += "}\n";
    }
    out += "Fallback \"Diffuse\"\n}\n";
    return out;
}
