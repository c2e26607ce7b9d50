#pragma once
// A core-profile program in the engine's "!!GL3x" form that draws its
// positions in one colour (_Color): the least a frame needs to show pixels.
inline constexpr char kColorProgramGL3x[] = "!!GL3x"
                                            "#ifdef VERTEX\n"
                                            "#version 330\n"
                                            "in vec4 in_POSITION0;\n"
                                            "void main() { gl_Position = in_POSITION0; }\n"
                                            "#endif\n"
                                            "#ifdef FRAGMENT\n"
                                            "#version 330\n"
                                            "uniform vec4 _Color;\n"
                                            "layout(location = 0) out vec4 SV_Target0;\n"
                                            "void main() { SV_Target0 = _Color; }\n"
                                            "#endif\n";
