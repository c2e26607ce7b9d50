#pragma once
// VelkaEngine.ComputeShader, VelkaEngine.ComputeBuffer and
// VelkaEngine.ShaderVariantCollection (with Shader.WarmupAllShaders) over
// the shader library's compute shaders, compute buffers and variant
// collections. Registered with the engine's own internal calls.
// Threading: main thread (the calls run from managed code on it).
// Errors: a null or destroyed engine object raises the null-reference
// exception; bad kernel indices, null names, null buffers and released
// buffers do nothing; refused variants answer false.
struct InternalCallTable;
extern const InternalCallTable kComputeBindings;
extern const InternalCallTable kComputeShaderBindings;
