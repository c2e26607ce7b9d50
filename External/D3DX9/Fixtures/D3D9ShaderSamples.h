/*
 * Pairs the assembly source of a shader program with a short label, in one constexpr table that
 * callers walk from end to end. The source opens with its version line, so the first letter of the
 * text, v or p, says whether it is a vertex or a pixel program; the render tests choose between
 * their two creation helpers by that letter alone. A row added here is picked up by that loop with
 * no other change.
 */
#pragma once
// Shader-model 2 and 3 programs that between them hold every kind of
// declaration, definition, register, modifier and flow-control form the
// assembler writes: the layer's tests create them all, the fuzz targets
// start from them.

struct D3D9ShaderSample
{
    const char* name;
    // Assembler lines separated by newlines. The version line must come first with nothing before
    // it, not even a space, as the first character decides the kind of shader.
    const char* text;
};

// Being inline, the array is one object however many source files include the header.
inline constexpr D3D9ShaderSample kD3D9ShaderSamples[] = {
    {"vs2_transform", "vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord0 v2\n"
                      "m4x4 oPos, v0, c0\nmov oD0, v1\nmad oT0.xy, v2, c4, c4.zwzw\nmov oFog, c5.x\n"},
    {"vs2_relative", "vs_2_0\ndcl_position v0\ndcl_blendindices v1\nmova a0.x, v1.x\nm4x3 r0.xyz, v0, c[a0.x + 8]\n"
                     "mov r0.w, v0.w\nm4x4 oPos, r0, c0\nsge r1, v0, c4\nslt r2, v0, c4\nadd oD0, r1, r2\n"},
    {"vs3_flow", "vs_3_0\ndcl_position v0\ndcl_normal v1\ndcl_position o0\ndcl_texcoord0 o1\ndcl_color0 o2\n"
                 "defi i0, 4, 0, 1, 0\ndefb b0, true\ndef c10, 0.5, 1, 2, -1\nm4x4 o0, v0, c0\nmov r0, c10.x\n"
                 "loop aL, i0\nadd r0, r0, c[aL + 20]\nbreak_ge r0.x, c10.z\nendloop\n"
                 "if b0\nnrm r1.xyz, v1\nelse\nmov r1, -v1_abs\nendif\nrep i1\nlit r2, r0\nendrep\n"
                 "setp_lt p0.xy, r0, c10\n(p0.x) mov r0.x, c10.w\n(!p0.y) sincos r3.xy, r0.x\ncall l1\nmov o1, r3\nmov o2, r1\nret\n"
                 "label l1\nexp r3.z, r0.y\nlog r3.w, r0.z\npow r4, r0.x, c10.y\nret\n"},
    {"vs3_texture", "vs_3_0\ndcl_position v0\ndcl_texcoord0 v1\ndcl_2d s0\ndcl_position o0\ndcl_texcoord0 o1\n"
                    "texldl r0, v1, s0\nmad o0, v0, c0, r0\nmov o1, v1\n"},
    {"ps2_textures", "ps_2_0\ndcl t0.xy\ndcl t1\ndcl v0\ndcl_2d s0\ndcl_cube s1\ndcl_volume s2\n"
                     "texld r0, t0, s0\ntexldp r1, t1, s1\ntexldb_pp r2, t1, s2\nmul r0, r0, v0\n"
                     "cmp r1, -r1, r1, c0\nlrp r2, c1, r0, r1\ndp2add r3, r2, c2, c2.w\ntexkill t1\nmov_sat oC0, r2\n"},
    {"ps3_inputs", "ps_3_0\ndcl_texcoord0 v0\ndcl_color0_centroid v1\ndcl vPos.xy\ndcl vFace\ndcl_2d s3\n"
                   "def c0, 0, 0.5, 1, 2\ntexld r0, v0, s3\ndsx r1, v0\ndsy r2, v0\ntexldd r3, v0, s3, r1, r2\n"
                   "if_gt vFace, c0.x\nmov r0.w, c0.z\nendif\nmul r4.xy, vPos, c1\nfrc r4.zw, r4.xyxy\n"
                   "add oC0, r0, r3\nmov oDepth, c0.y\nmov oC1, r4\n"},
};
