#pragma once
// Assembly texts of the smallest programs a draw needs, for the tests of the
// layer and of the device above it: the vertex program passes its float4
// POSITION through, the pixel program writes one flat colour (1.0, 0.2,
// 0.0, 1.0).
//
// Constant data; any thread.

inline constexpr const char* kTestPassThroughVertexProgram = R"(vs_4_0
input POSITION 0 NONE float v0 xyzw
output SV_Position 0 POSITION float o0 xyzw
dcl_input v0.xyzw
dcl_output_siv o0.xyzw, position
mov o0.xyzw, v0.xyzw
ret
)";

inline constexpr const char* kTestFlatColourPixelProgram = R"(ps_4_0
output SV_Target 0 TARGET float o0 xyzw
dcl_output o0.xyzw
mov o0.xyzw, l(1.0, 0.2, 0.0, 1.0)
ret
)";
