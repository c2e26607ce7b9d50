// The demo's whole frame on Mesa llvmpipe: its scene (camera, directional
// light, render settings, the 24-vertex cube with its filter and renderer,
// the lit textured material on the 2 x 2 checker) built in-process, drawn
// by the player's render step (the render manager's camera loop: cull,
// lights, render queue, sort, set-up, draws) on the OpenGL core device,
// into a 1024 x 768 colour and depth target. Against it, on the same EGL
// context into the same framebuffer in the same run: the same GLSL compiled
// once by hand, the same vertices, indices and texels in objects of its
// own, and per frame the uniforms, the clear and one glDrawElements. Each
// frame ends with glFinish on both sides, so the rasteriser's work counts,
// and the times are wall-clock: llvmpipe draws on threads of its own.
// Before timing, both frames are read back: the cube must cover its centre
// on each and the two pictures must agree, or both runs are skipped, since
// a side that drew something else would make the ratio meaningless. Both
// warm up first, so the driver's first-frame shader variants land on neither.
// The many-cube rows fill the view with kManyCubes copies of the cube (the
// demo's cube moved into the grid) and time the main thread's CPU per frame
// on both sides, so that llvmpipe's rasteriser threads and the wait for them
// count on neither: the engine's culling, sorting, forward loop and device
// calls against a plain GL loop of the same draws.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Benchmarks/GLReferenceBenchmark.h"
#include "Platform/Windows/Fixtures/DemoFrame.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraHooks.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Wiring/CameraWiring.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/OpenGL/GLES/GfxDeviceGLES.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightingHooks.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshHooks.h"
#include "Runtime/Meshes/Renderers/MeshFilter.h"
#include "Runtime/Meshes/Renderers/MeshRenderer.h"
#include "Runtime/Scene/GameObjectDestruction.h"
#include "Runtime/Scene/GameObjectUtility.h"
#include "Runtime/Scene/Managers/GameManager.h"
#include "Runtime/Scene/Managers/ManagerContext.h"
#include "Runtime/Scene/Managers/QualitySettings.h"
#include "Runtime/Scene/TestSupport/QualitySettingsTestAccess.h"
#include "Runtime/Scene/TestSupport/SceneStarter.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Fixtures/ShaderAssetFixtures.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertyNames.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/ShadersHooks.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

// Position, normal, uv: the raw side's interleaved vertex.
struct CubeVertex
{
    Vector3f position, normal;
    Vector2f uv;
};

// The demo writer's cube: four vertices per face, so each face has its own
// normal and the whole texture; clockwise seen from outside.
void BuildCube(std::vector<CubeVertex>& vertices, std::vector<uint16_t>& indices)
{
    struct Face
    {
        Vector3f normal, u, v;
    };
    const Face faces[] = {
        {Vector3f(0, 0, -1), Vector3f(1, 0, 0), Vector3f(0, 1, 0)}, {Vector3f(0, 0, 1), Vector3f(-1, 0, 0), Vector3f(0, 1, 0)},
        {Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(0, 1, 0)},  {Vector3f(-1, 0, 0), Vector3f(0, 0, -1), Vector3f(0, 1, 0)},
        {Vector3f(0, 1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1)},  {Vector3f(0, -1, 0), Vector3f(1, 0, 0), Vector3f(0, 0, -1)},
    };
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const Face& f : faces)
    {
        const uint16_t first = uint16_t(vertices.size());
        for (const auto& c : corners)
            vertices.push_back({f.normal * 0.5f + f.u * (c[0] - 0.5f) + f.v * (c[1] - 0.5f), f.normal, Vector2f(c[0], c[1])});
        for (uint16_t i : {0, 2, 1, 0, 3, 2})
            indices.push_back(uint16_t(first + i));
    }
}

Quaternionf EulerDegrees(const Vector3f& degrees) { return EulerToQuaternion(degrees * 0.017453292f); }

void ScreenSize(int* w, int* h)
{
    *w = kWidth;
    *h = kHeight;
}

template<class T>
T* Produce(int classID)
{
    return static_cast<T*>(Object::Produce(classID, 0, kMemBaseObject, kObjectCreationLocked));
}

template<class T>
T* AddComponent(Velka::GameObject& go, int classID)
{
    VelkaStr error;
    T* component = static_cast<T*>(AddComponentWithRequirements(go, classID, nullptr, &error));
    if (component == nullptr)
    {
        std::fprintf(stderr, "demo frame benchmarks: component %d: %s\n", classID, error.c_str());
        std::abort();
    }
    return component;
}

Velka::GameObject& NewGameObject(const char* name, const Vector3f& position, const Quaternionf& rotation)
{
    Velka::GameObject* go = CreateGameObjectWithHideFlags(name, true, 0, "Transform", nullptr);
    go->QueryComponentTransform()->SetLocalPositionAndRotation(position, rotation);
    return *go;
}

// The demo's camera, drawing forward into the benchmark's own target.
Camera* AddDemoCamera(Velka::GameObject& object, GLReferenceTarget& target)
{
    using namespace DemoFrame;
    Camera* camera = AddComponent<Camera>(object, CLASS_ID(Camera));
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(kBackground);
    camera->SetFov(kFieldOfView);
    camera->SetNear(kNearClip);
    camera->SetFar(kFarClip);
    camera->SetRenderingPath(1); // forward
    camera->SetTargetBuffers(1, &target.color, target.depth);
    return camera;
}

struct DemoScene
{
    DemoScene()
    {
        device = CreateGLReferenceDevice(&Fail);
        StartEngine();
        target.Make(*device, kWidth, kHeight, &Fail);
        MakeScene();
        MakeRaw();
    }
    static void Fail(const char* why)
    {
        std::fprintf(stderr, "demo frame benchmarks: %s\n", why);
        std::abort();
    }

    // What the player's wiring and start-up do for these classes, in its
    // order; the render settings sit in their manager slot as a loaded
    // scene's would.
    void StartEngine()
    {
        CameraHooks hooks = GetCameraHooks();
        hooks.getScreenSize = &ScreenSize;
        SetCameraHooks(hooks);
        Corvex::CleanupShaderTagMap();
        Corvex::InitShaderTagMap();
        StartScene({&RegisterSceneClasses, &RegisterClass_Camera, &RegisterClass_Shader, &RegisterClass_ScriptMapper,
                    &RegisterClass_CGProgram, &Velka::RegisterClass_Material, &RegisterClass_Mesh, &RegisterClass_Renderer,
                    &RegisterClass_MeshFilter, &RegisterClass_MeshRenderer, &RegisterClass_Texture, &RegisterClass_Texture2D,
                    &RegisterClass_GameManager, &RegisterClass_LevelGameManager, &RegisterClass_Light, &RegisterClass_RenderSettings,
                    &RegisterClass_GlobalGameManager, &RegisterClass_QualitySettings, &RegisterClass_RenderTexture});
        Corvex::InitializePropertyNames();
        InstallHookRows(GfxDeviceHookRows());
        InstallHookRows(ShadersHookRows());
        InstallHookRows(MeshesHookRows());
        InstallTextureHooks();
        InstallHookRows(CameraHookRows());
        InstallHookRows(LightingHookRows());
        InitializeShaderGlobals();
        CreateRendererScene();
        settings = Produce<RenderSettings>(CLASS_ID(RenderSettings));
        settings->Reset();
        settings->SetAmbientMode(RenderSettings::kAmbientFlat);
        settings->SetAmbientSkyColor(DemoFrame::kAmbient);
        settings->SetAmbientIntensity(1.0f);
        SetManagerPtrInContext(ManagerContext::kRenderSettings, settings);
    }

    void MakeScene()
    {
        using namespace DemoFrame;
        texture = Produce<Texture2D>(CLASS_ID(Texture2D));
        texture->Reset();
        texture->InitTexture(2, 2, kTexFormatRGBA32, 0);
        uint8_t* texels = texture->GetWritableImageData();
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 4; ++c)
                texels[i * 4 + c] = kTexels[i][c];
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->Apply(false, false);

        Shader* shader = Produce<Shader>(CLASS_ID(Shader));
        shader->SetScriptText(VelkaStr(LitTexturedShaderText().c_str()));
        if (!shader->IsSupported())
            Fail("the demo's shader is not supported on this device");
        auto* material = Produce<Velka::Material>(CLASS_ID(Material));
        material->SetShader(shader);
        material->SetTexture(Corvex::FastPropertyName("_MainTex"), texture);

        BuildCube(vertices, indices);
        std::vector<Vector3f> positions, normals;
        std::vector<Vector2f> uvs;
        for (const CubeVertex& v : vertices)
        {
            positions.push_back(v.position);
            normals.push_back(v.normal);
            uvs.push_back(v.uv);
        }
        Mesh* mesh = Produce<Mesh>(CLASS_ID(Mesh));
        mesh->SetVertices(positions.data(), positions.size());
        mesh->SetNormals(normals.data(), normals.size());
        mesh->SetUv(0, uvs.data(), uvs.size());
        mesh->SetSubMeshCount(1, false);
        mesh->SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles);
        mesh->RecalculateBounds();
        mesh->UploadMeshData(false);

        Velka::GameObject& cameraObject = NewGameObject("Main Camera", kCameraPosition, EulerDegrees(Vector3f(kCameraPitch, 0, 0)));
        camera = AddDemoCamera(cameraObject, target);

        cameraTransform = cameraObject.QueryComponentTransform();

        Velka::GameObject& cube = NewGameObject("Cube", Vector3f(0, 0, 0), EulerDegrees(Vector3f(kCubeTilt, 0, 0)));
        cubeTransform = cube.QueryComponentTransform();
        cubeMesh = mesh;
        cubeMaterial = material;
        AddCubeRenderer(cube);

        Velka::GameObject& lightObject = NewGameObject("Directional Light", Vector3f(0, 3, 0), EulerDegrees(kLightEuler));
        light = AddComponent<Light>(lightObject, CLASS_ID(Light));
        light->SetType(kLightDirectional);
        light->SetColor(kLightColor);
        light->SetIntensity(kLightIntensity);
        light->SetShadows(0);

        // The player loop's renderer update before its render step.
        UpdateAllRenderers();
    }

    void AddCubeRenderer(Velka::GameObject& cube)
    {
        AddComponent<MeshFilter>(cube, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(cubeMesh));
        auto* renderer = AddComponent<MeshRenderer>(cube, CLASS_ID(MeshRenderer));
        renderer->SetMaterialCount(1);
        renderer->SetMaterial(PPtr<Velka::Material>(cubeMaterial), 0);
    }

    // A kManyGrid x kManyGrid grid of cubes across the view, kManyDepth in
    // front of the camera; the demo's cube takes the first cell. Made by the
    // many-cube rows, taken down again by the single-cube rows.
    static constexpr int kManyGrid = 100;
    static constexpr float kManyDepth = 60.0f;
    void MakeManyCubes()
    {
        if (!manyObjectToWorld.empty())
            return;
        const float halfHeight = std::tan(DemoFrame::kFieldOfView * 0.5f * 0.017453292f) * kManyDepth * 0.9f;
        const float halfWidth = halfHeight * float(kWidth) / float(kHeight);
        for (int row = 0; row < kManyGrid; ++row)
            for (int column = 0; column < kManyGrid; ++column)
            {
                const float u = (float(column) + 0.5f) / float(kManyGrid) * 2.0f - 1.0f;
                const float v = (float(row) + 0.5f) / float(kManyGrid) * 2.0f - 1.0f;
                const Vector3f position = cameraTransform->TransformPoint(Vector3f(u * halfWidth, v * halfHeight, kManyDepth));
                const Quaternionf rotation = EulerDegrees(Vector3f(DemoFrame::kCubeTilt, float(row * kManyGrid + column), 0));
                Transform* transform = cubeTransform;
                if (row == 0 && column == 0)
                    cubeTransform->SetPositionAndRotation(position, rotation);
                else
                {
                    Velka::GameObject& cube = NewGameObject("Cube", position, rotation);
                    AddCubeRenderer(cube);
                    manyObjects.push_back(&cube);
                    transform = cube.QueryComponentTransform();
                }
                // The raw side draws each cube at the matrix its transform holds.
                manyObjectToWorld.push_back(transform->GetLocalToWorldMatrix());
            }
        UpdateAllRenderers();
    }

    // Back to the demo's one cube at its place.
    void RemoveManyCubes()
    {
        if (manyObjectToWorld.empty())
            return;
        for (Velka::GameObject* cube : manyObjects)
            DestroyObjectHighLevel(cube);
        manyObjects.clear();
        manyObjectToWorld.clear();
        cubeTransform->SetLocalPositionAndRotation(Vector3f(0, 0, 0), EulerDegrees(Vector3f(DemoFrame::kCubeTilt, 0, 0)));
        UpdateAllRenderers();
    }

    void MakeRaw()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        rawProgram = LinkGLReferenceProgram(gl, LitTexturedShaderText(), {"in_POSITION0", "in_NORMAL0", "in_TEXCOORD0"}, &Fail);
        uMvp = gl.glGetUniformLocation(rawProgram, "glstate_matrix_mvp");
        uObjectToWorld = gl.glGetUniformLocation(rawProgram, "_Object2World");
        uLightPos = gl.glGetUniformLocation(rawProgram, "_WorldSpaceLightPos0");
        uLightColor = gl.glGetUniformLocation(rawProgram, "_LightColor0");
        uAmbient = gl.glGetUniformLocation(rawProgram, "velka_AmbientSky");
        uMainTex = gl.glGetUniformLocation(rawProgram, "_MainTex");

        gl.glGenVertexArrays(1, &rawVertexArray);
        gl.glBindVertexArray(rawVertexArray);
        gl.glGenBuffers(2, rawBuffers);
        gl.glBindBuffer(GL_ARRAY_BUFFER, rawBuffers[0]);
        gl.glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(CubeVertex)), vertices.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), reinterpret_cast<const void*>(offsetof(CubeVertex, normal)));
        gl.glEnableVertexAttribArray(2);
        gl.glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(CubeVertex), reinterpret_cast<const void*>(offsetof(CubeVertex, uv)));
        gl.glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, rawBuffers[1]);
        gl.glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint16_t)), indices.data(), GL_STATIC_DRAW);
        gl.glBindVertexArray(0);
        gl.glBindBuffer(GL_ARRAY_BUFFER, 0);

        gl.glGenTextures(1, &rawTexture);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texture->GetImageData());
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        gl.glBindTexture(GL_TEXTURE_2D, 0);
        device->InvalidateState();
    }

    // The player's render step for one frame, then the wait for the GPU.
    void EngineFrame()
    {
        device->BeginFrame();
        RenderAllCameras();
        device->EndFrame();
        device->GetApi().gl.glFinish();
    }

    // The framebuffer the device made for the target, bound through the
    // device so that the raw side draws where the engine does.
    GLuint TargetFramebuffer()
    {
        target.Bind(*device);
        device->BeforeDrawCall();
        return device->GetFrameBufferGLES()->CurrentFramebuffer();
    }

    // The scene's values the raw side sends: what the engine's camera,
    // transform, light and render settings hold, taken once.
    void TakeRawValues()
    {
        worldToClip = camera->GetWorldToClipMatrix();
        objectToWorld = cubeTransform->GetLocalToWorldMatrix();
        const Vector3f toLight = -light->GetWorldForward();
        lightPos = Vector4f(toLight.x, toLight.y, toLight.z, 0);
        const ColorRGBAf c = light->GetFinalColor();
        lightColor = Vector4f(c.r, c.g, c.b, c.a);
        ambient = Vector4f(DemoFrame::kAmbient.r, DemoFrame::kAmbient.g, DemoFrame::kAmbient.b, 1);
        const GLESEntryPointTable& gl = device->GetApi().gl;
        gl.glGetIntegerv(GL_FRONT_FACE, &frontFace);
        rawFramebuffer = TargetFramebuffer();
        device->InvalidateState();
    }

    // The state every plain GL frame draws with, then the clear.
    void BeginRawFrame(const GLESEntryPointTable& gl)
    {
        gl.glBindFramebuffer(GL_FRAMEBUFFER, rawFramebuffer);
        gl.glViewport(0, 0, kWidth, kHeight);
        gl.glDisable(GL_SCISSOR_TEST);
        gl.glDisable(GL_BLEND);
        gl.glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl.glDepthMask(GL_TRUE);
        gl.glEnable(GL_DEPTH_TEST);
        gl.glDepthFunc(GL_LEQUAL);
        gl.glEnable(GL_CULL_FACE);
        gl.glCullFace(GL_BACK);
        gl.glFrontFace(GLenum(frontFace));
        const ColorRGBAf& bg = DemoFrame::kBackground;
        gl.glClearColor(bg.r, bg.g, bg.b, bg.a);
        gl.glClearDepthf(1.0f);
        gl.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }

    // One frame in plain GL: the state the draw needs, clear, draw, wait.
    void RawFrame()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        BeginRawFrame(gl);
        Matrix4x4f mvp;
        MultiplyMatrices4x4(&worldToClip, &objectToWorld, &mvp);
        gl.glUseProgram(rawProgram);
        gl.glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.GetPtr());
        gl.glUniformMatrix4fv(uObjectToWorld, 1, GL_FALSE, objectToWorld.GetPtr());
        gl.glUniform4fv(uLightPos, 1, &lightPos.x);
        gl.glUniform4fv(uLightColor, 1, &lightColor.x);
        gl.glUniform4fv(uAmbient, 1, &ambient.x);
        gl.glUniform1i(uMainTex, 0);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glBindSampler(0, 0);
        gl.glBindVertexArray(rawVertexArray);
        gl.glDrawElements(GL_TRIANGLES, GLsizei(indices.size()), GL_UNSIGNED_SHORT, nullptr);
        gl.glFinish();
    }

    // The many-cube frame in plain GL: the frame's state, the clear, the
    // cube's program, texture and vertex array once, and per cube its two
    // matrices and one glDrawElements.
    void RawManyFrame()
    {
        const GLESEntryPointTable& gl = device->GetApi().gl;
        BeginRawFrame(gl);
        gl.glUseProgram(rawProgram);
        gl.glUniform4fv(uLightPos, 1, &lightPos.x);
        gl.glUniform4fv(uLightColor, 1, &lightColor.x);
        gl.glUniform4fv(uAmbient, 1, &ambient.x);
        gl.glUniform1i(uMainTex, 0);
        gl.glActiveTexture(GL_TEXTURE0);
        gl.glBindTexture(GL_TEXTURE_2D, rawTexture);
        gl.glBindSampler(0, 0);
        gl.glBindVertexArray(rawVertexArray);
        const GLsizei indexCount = GLsizei(indices.size());
        for (const Matrix4x4f& objectToWorldOfCube : manyObjectToWorld)
        {
            Matrix4x4f mvp;
            MultiplyMatrices4x4(&worldToClip, &objectToWorldOfCube, &mvp);
            gl.glUniformMatrix4fv(uMvp, 1, GL_FALSE, mvp.GetPtr());
            gl.glUniformMatrix4fv(uObjectToWorld, 1, GL_FALSE, objectToWorldOfCube.GetPtr());
            gl.glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, nullptr);
        }
        gl.glFinish();
    }

    // The whole target, bottom row first.
    std::vector<uint8_t> ReadTarget()
    {
        TargetFramebuffer();
        return target.ReadBound(*device, &Fail);
    }
    // Where the cube's centre lands in the target.
    size_t CentreOffset() const
    {
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(Vector3f(0, 0, 0), &ok);
        const int x = int(screen.x), y = int(screen.y);
        if (!ok || x < 0 || x >= kWidth || y < 0 || y >= kHeight)
            Fail("the cube's centre is off the target");
        return (size_t(y) * kWidth + size_t(x)) * 4;
    }

    static bool IsBackground(const uint8_t px[4])
    {
        const ColorRGBAf& bg = DemoFrame::kBackground;
        const float channels[3] = {bg.r, bg.g, bg.b};
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(px[c]) - int(channels[c] * 255.0f + 0.5f)) > 1)
                return false;
        return true;
    }

    GfxDeviceGLES* device = nullptr;
    RenderSettings* settings = nullptr;
    GLReferenceTarget target;
    Texture2D* texture = nullptr;
    Camera* camera = nullptr;
    Transform* cubeTransform = nullptr;
    Transform* cameraTransform = nullptr;
    Mesh* cubeMesh = nullptr;
    Velka::Material* cubeMaterial = nullptr;
    std::vector<Matrix4x4f> manyObjectToWorld;
    std::vector<Velka::GameObject*> manyObjects;
    Light* light = nullptr;
    std::vector<CubeVertex> vertices;
    std::vector<uint16_t> indices;

    GLuint rawProgram = 0, rawVertexArray = 0, rawTexture = 0, rawFramebuffer = 0;
    GLuint rawBuffers[2] = {};
    GLint uMvp = -1, uObjectToWorld = -1, uLightPos = -1, uLightColor = -1, uAmbient = -1, uMainTex = -1;
    GLint frontFace = GL_CCW;
    Matrix4x4f worldToClip, objectToWorld;
    Vector4f lightPos, lightColor, ambient;
    std::string checkError, manyCheckError;
};

// Made on first use and left to the process's end: the run has nothing
// after the benchmarks that would need the device or the objects back. Each
// row puts the scene in the state it measures (one cube or the grid) and
// checks the pictures of that state before it measures.
DemoScene& Scene()
{
    static DemoScene* scene = new DemoScene;
    return *scene;
}

// The one-cube scene, and both sides' frames of it read back: each must show
// the cube at its centre, and the raw frame must be the engine's, pixel for
// pixel within rounding, or the two do not draw the same thing.
const std::string& CheckBothDrew(DemoScene& s)
{
    s.RemoveManyCubes();
    s.checkError.clear();
    s.EngineFrame();
    const std::vector<uint8_t> engine = s.ReadTarget();
    s.TakeRawValues();
    s.RawFrame();
    const std::vector<uint8_t> raw = s.ReadTarget();
    const size_t centre = s.CentreOffset();
    size_t differing = 0;
    for (size_t i = 0; i < engine.size(); i += 4)
        differing += GLReferencePixelsDiffer(&engine[i], &raw[i]) ? 1 : 0;
    char text[160];
    if (DemoScene::IsBackground(&engine[centre]))
        s.checkError = "the engine's frame shows the clear colour at the cube's centre";
    else if (DemoScene::IsBackground(&raw[centre]))
        s.checkError = "the raw frame shows the clear colour at the cube's centre";
    else if (differing > 0)
    {
        std::snprintf(text, sizeof(text), "%zu pixels differ between the frames; at the centre engine %d %d %d, raw %d %d %d", differing,
                      engine[centre], engine[centre + 1], engine[centre + 2], raw[centre], raw[centre + 1], raw[centre + 2]);
        s.checkError = text;
    }
    return s.checkError;
}

void BM_DemoFrameThroughTheEngine(benchmark::State& state)
{
    DemoScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    // Every frame sets the cube's pass again, or the loop measures nothing.
    const int32_t passesBefore = s.device->GetFrameStats().GetSetPassCalls();
    for (auto _ : state)
        s.EngineFrame();
    state.SetItemsProcessed(state.iterations());
    state.counters["passes/frame"] = double(s.device->GetFrameStats().GetSetPassCalls() - passesBefore) /
                                     double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_DemoFrameThroughTheEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

void BM_DemoFrameRawGL(benchmark::State& state)
{
    DemoScene& s = Scene();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state)
        s.RawFrame();
    state.SetItemsProcessed(state.iterations());
    // The device's caches no longer know what is bound.
    s.device->InvalidateState();
}
BENCHMARK(BM_DemoFrameRawGL)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

// The grid, and both sides' many-cube frames read back: the grid must cover
// the target on each, and the pictures may differ only where cubes overlap
// at equal depth (the two sides draw in different orders).
const std::string& CheckBothDrewMany(DemoScene& s)
{
    s.manyCheckError.clear();
    if (const std::string& error = CheckBothDrew(s); !error.empty())
        return s.manyCheckError = error;
    s.MakeManyCubes();
    s.EngineFrame();
    const std::vector<uint8_t> engine = s.ReadTarget();
    s.TakeRawValues();
    s.RawManyFrame();
    const std::vector<uint8_t> raw = s.ReadTarget();
    size_t differing = 0, covered = 0;
    for (size_t i = 0; i < engine.size(); i += 4)
    {
        covered += DemoScene::IsBackground(&engine[i]) ? 0 : 1;
        differing += GLReferencePixelsDiffer(&engine[i], &raw[i]) ? 1 : 0;
    }
    char text[160];
    if (covered * 100 < engine.size() / 4)
        s.manyCheckError = "the engine's many-cube frame shows the clear colour almost everywhere";
    else if (differing * 1000 > engine.size() / 4)
    {
        std::snprintf(text, sizeof(text), "%zu pixels differ between the many-cube frames (%zu covered)", differing, covered);
        s.manyCheckError = text;
    }
    return s.manyCheckError;
}

double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void SetPerRendererCounter(benchmark::State& state, double cpuSeconds)
{
    const double frames = double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    state.counters["us/renderer"] = cpuSeconds / frames * 1e6 / double(DemoScene::kManyGrid * DemoScene::kManyGrid);
}

// Main-thread CPU per frame of the engine drawing the grid.
void BM_ManyCubesThroughTheEngineCpu(benchmark::State& state)
{
    DemoScene& s = Scene();
    if (const std::string& error = CheckBothDrewMany(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    const int32_t passesBefore = s.device->GetFrameStats().GetSetPassCalls();
    double total = 0;
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        s.EngineFrame();
        const double spent = ThreadCpuSeconds() - start;
        total += spent;
        state.SetIterationTime(spent);
    }
    SetPerRendererCounter(state, total);
    state.counters["passes/frame"] = double(s.device->GetFrameStats().GetSetPassCalls() - passesBefore) /
                                     double(std::max<benchmark::IterationCount>(state.iterations(), 1));
}
BENCHMARK(BM_ManyCubesThroughTheEngineCpu)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseManualTime();

// Main-thread CPU per frame of the plain GL loop drawing the same grid.
void BM_ManyCubesRawGLCpu(benchmark::State& state)
{
    DemoScene& s = Scene();
    if (const std::string& error = CheckBothDrewMany(s); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    double total = 0;
    for (auto _ : state)
    {
        const double start = ThreadCpuSeconds();
        s.RawManyFrame();
        const double spent = ThreadCpuSeconds() - start;
        total += spent;
        state.SetIterationTime(spent);
    }
    SetPerRendererCounter(state, total);
    s.device->InvalidateState();
}
BENCHMARK(BM_ManyCubesRawGLCpu)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseManualTime();

// The demo's frame as the game has it: the cube over its ground plane, the
// light casting the cube's hard shadow onto the ground (the quality level
// the demo's data folder writes: hard shadows, stable fit, two cascades,
// 50 units), against the same scene with the light's shadows off, in the
// same run. Its own objects, 500 units behind the other rows' scene and out
// of its camera's view, active only while one of these rows runs; the other
// rows' camera and light are off meanwhile.
struct ShadowDemoScene
{
    static constexpr float kBehind = -500.0f;

    explicit ShadowDemoScene(DemoScene& base) : s(base)
    {
        using namespace DemoFrame;
        target.Make(*s.device, kWidth, kHeight, &DemoScene::Fail);
        if (GetRenderBufferManagerPtr() == nullptr)
            CreateRenderBufferManager();
        quality = Produce<QualitySettings>(CLASS_ID(QualitySettings));
        quality->Reset();
        QualitySetting& level = QualitySettingsTestAccess::Current(*quality);
        level.pixelLightCount = 1;
        level.shadows = 1;
        level.shadowResolution = 1;
        level.shadowProjection = 1;
        level.shadowCascades = 2;
        level.shadowDistance = 50.0f;
        level.shadowNearPlaneOffset = 2.0f;
        level.shadowCascade2Split = 0.25f;
        level.softParticles = true;
        mapper = Produce<ScriptMapper>(94);
        for (const ShaderAssetFixture& asset : MakeScreenSpaceShadowShaderAssets())
        {
            Shader* shader = Produce<Shader>(CLASS_ID(Shader));
            shader->SetScriptText(VelkaStr(asset.text.c_str()));
            shader->AwakeFromLoad(kDefaultAwakeFromLoad);
            mapper->AddShader(*shader);
        }

        const Vector3f offset(0, 0, kBehind);
        Velka::GameObject& cameraObject =
            NewGameObject("Shadow Camera", kCameraPosition + offset, EulerDegrees(Vector3f(kCameraPitch, 0, 0)));
        camera = AddDemoCamera(cameraObject, target);

        Velka::GameObject& cube = NewGameObject("Shadow Cube", offset, EulerDegrees(Vector3f(kCubeTilt, 0, 0)));
        AddComponent<MeshFilter>(cube, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(s.cubeMesh));
        auto* cubeRenderer = AddComponent<MeshRenderer>(cube, CLASS_ID(MeshRenderer));
        cubeRenderer->SetMaterialCount(1);
        cubeRenderer->SetMaterial(PPtr<Velka::Material>(s.cubeMaterial), 0);
        // As the demo: the cube casts, only the ground receives.
        cubeRenderer->SetReceiveShadows(false);

        Velka::GameObject& ground = NewGameObject("Ground", offset, Quaternionf::identity());
        AddComponent<MeshFilter>(ground, CLASS_ID(MeshFilter))->SetSharedMesh(PPtr<Mesh>(MakeGroundMesh()));
        auto* groundRenderer = AddComponent<MeshRenderer>(ground, CLASS_ID(MeshRenderer));
        groundRenderer->SetMaterialCount(1);
        groundRenderer->SetMaterial(PPtr<Velka::Material>(MakeGroundMaterial()), 0);
        groundRenderer->SetShadowCastingMode(kShadowCastingOff);

        Velka::GameObject& lightObject = NewGameObject("Shadow Light", Vector3f(0, 3, 0) + offset, EulerDegrees(kLightEuler));
        light = AddComponent<Light>(lightObject, CLASS_ID(Light));
        light->SetType(kLightDirectional);
        light->SetColor(kLightColor);
        light->SetIntensity(kLightIntensity);
        light->SetShadows(kLightShadowType);

        objects = {&cameraObject, &cube, &ground, &lightObject};
        cubeCentre = offset;
        UpdateAllRenderers();
        Leave();
    }

    Mesh* MakeGroundMesh()
    {
        Mesh* mesh = Produce<Mesh>(CLASS_ID(Mesh));
        FillDemoGroundMesh(*mesh);
        mesh->UploadMeshData(false);
        return mesh;
    }

    Velka::Material* MakeGroundMaterial()
    {
        auto* texture = Produce<Texture2D>(CLASS_ID(Texture2D));
        texture->Reset();
        texture->InitTexture(1, 1, kTexFormatRGBA32, 0);
        uint8_t* texels = texture->GetWritableImageData();
        for (int c = 0; c < 4; ++c)
            texels[c] = DemoFrame::kGroundTexel[c];
        texture->SetFilterMode(0);
        texture->SetWrapMode(1);
        texture->Apply(false, false);
        auto* material = Produce<Velka::Material>(CLASS_ID(Material));
        material->SetShader(s.cubeMaterial->GetShader());
        material->SetTexture(Corvex::FastPropertyName("_MainTex"), texture);
        return material;
    }

    // This scene on, the other rows' camera and light off, the quality
    // settings and the shader mapper in their slots; Leave undoes it.
    void Enter(int shadows)
    {
        for (Velka::GameObject* go : objects)
            go->Activate();
        light->SetShadows(shadows);
        s.camera->SetEnabled(false);
        s.light->SetEnabled(false);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, quality);
        SetManagerPtrInContext(4, mapper);
        UpdateAllRenderers();
    }
    void Leave()
    {
        SetManagerPtrInContext(4, nullptr);
        SetManagerPtrInContext(ManagerContext::kQualitySettings, nullptr);
        for (Velka::GameObject* go : objects)
            go->Deactivate(kNormalDeactivate);
        s.camera->SetEnabled(true);
        s.light->SetEnabled(true);
        s.device->InvalidateState();
    }

    std::vector<uint8_t> Read()
    {
        target.Bind(*s.device);
        s.device->BeforeDrawCall();
        return target.ReadBound(*s.device, &DemoScene::Fail);
    }

    // The screen pixel of a world point, as a byte offset into Read's picture.
    size_t PixelOffset(const Vector3f& world) const
    {
        bool ok = false;
        const Vector3f screen = camera->WorldToScreenPoint(world, &ok);
        const int x = int(screen.x), y = int(screen.y);
        if (!ok || x < 0 || x >= kWidth || y < 0 || y >= kHeight)
            DemoScene::Fail("a probe of the shadow scene is off the target");
        return (size_t(y) * kWidth + size_t(x)) * 4;
    }

    DemoScene& s;
    GLReferenceTarget target;
    QualitySettings* quality = nullptr;
    ScriptMapper* mapper = nullptr;
    Camera* camera = nullptr;
    Light* light = nullptr;
    std::vector<Velka::GameObject*> objects;
    Vector3f cubeCentre;
    bool checked = false;
    std::string checkError;
};

ShadowDemoScene& ShadowScene()
{
    static ShadowDemoScene* scene = new ShadowDemoScene(Scene());
    return *scene;
}

double ProcessCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

int Brightness(const uint8_t* px) { return int(px[0]) + int(px[1]) + int(px[2]); }

// Both frames once: the cube covers its centre on each, and the shadowed
// frame is the shadowless one with a patch of the ground darkened, nothing
// brightened, or the rows would not compare the same scene.
const std::string& CheckShadowDrew(ShadowDemoScene& d)
{
    if (d.checked)
        return d.checkError;
    d.checked = true;
    std::vector<uint8_t> pictures[2];
    for (int shadows = 0; shadows < 2; ++shadows)
    {
        d.Enter(shadows != 0 ? DemoFrame::kLightShadowType : 0);
        d.s.EngineFrame();
        pictures[shadows] = d.Read();
        d.Leave();
    }
    const size_t centre = d.PixelOffset(d.cubeCentre);
    size_t darker = 0, brighter = 0;
    for (size_t i = 0; i < pictures[0].size(); i += 4)
    {
        const int change = Brightness(&pictures[1][i]) - Brightness(&pictures[0][i]);
        darker += change < -30 ? 1 : 0;
        brighter += change > 6 ? 1 : 0;
    }
    char text[200];
    if (DemoScene::IsBackground(&pictures[0][centre]) || DemoScene::IsBackground(&pictures[1][centre]))
        d.checkError = "the shadow scene's frame shows the clear colour at the cube's centre";
    else if (darker < 1000 || brighter > 0)
    {
        std::snprintf(text, sizeof(text), "the shadow darkens %zu pixels and brightens %zu", darker, brighter);
        d.checkError = text;
    }
    return d.checkError;
}

void RunShadowDemoFrame(benchmark::State& state, int shadows)
{
    ShadowDemoScene& d = ShadowScene();
    if (const std::string& error = CheckShadowDrew(d); !error.empty())
    {
        state.SkipWithError(error.c_str());
        return;
    }
    d.Enter(shadows);
    const double processBefore = ProcessCpuSeconds();
    for (auto _ : state)
        d.s.EngineFrame();
    // The rasteriser's threads included: what the frame costs the machine,
    // whatever else shares its cores.
    state.counters["process_cpu_ms/frame"] =
        (ProcessCpuSeconds() - processBefore) * 1e3 / double(std::max<benchmark::IterationCount>(state.iterations(), 1));
    d.Leave();
    state.SetItemsProcessed(state.iterations());
}

// The demo's frame with the light's hard shadow, as the game draws it.
void BM_DemoFrameWithShadowThroughTheEngine(benchmark::State& state) { RunShadowDemoFrame(state, DemoFrame::kLightShadowType); }
BENCHMARK(BM_DemoFrameWithShadowThroughTheEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();

// The same scene with the light's shadows off: the reference of the row above.
void BM_DemoFrameWithShadowOffThroughTheEngine(benchmark::State& state) { RunShadowDemoFrame(state, 0); }
BENCHMARK(BM_DemoFrameWithShadowOffThroughTheEngine)->Unit(benchmark::kMillisecond)->MinWarmUpTime(1.0)->UseRealTime();
} // namespace
