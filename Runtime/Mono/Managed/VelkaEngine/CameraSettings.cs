using System;
using System.Runtime.CompilerServices;
using VelkaEngine.Rendering;

namespace VelkaEngine
{
    public enum CameraClearFlags
    {
        Skybox = 1,
        Color = 2,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4
    }

    [Flags]
    public enum DepthTextureMode
    {
        None = 0,
        Depth = 1,
        DepthNormals = 2,
        MotionVectors = 4
    }

    [Flags]
    public enum CameraType
    {
        Game = 1,
        SceneView = 2,
        Preview = 4
    }
}

namespace VelkaEngine.Rendering
{
    public enum OpaqueSortMode
    {
        Default = 0,
        FrontToBack = 1,
        NoDistanceSort = 2
    }
}

namespace VelkaEngine
{
    public enum TransparencySortMode
    {
        Default = 0,
        Perspective = 1,
        Orthographic = 2
    }

    // Projection, viewport, clear and target settings. Planes, field of
    // view, orthographic size and aspect keep their value when given a NaN
    // or an infinity (logged).
    public sealed partial class Camera
    {
        public extern float fieldOfView { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float nearClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float farClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float depthOfView { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float depthLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        // Whether the camera draws in HDR now, not only whether it asks to.
        public extern bool hdr { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float orthographicSize { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool orthographic { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern OpaqueSortMode opaqueSortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern TransparencySortMode transparencySortMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float aspect { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int PreviewCullingLayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int eventMask { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CameraClearFlags clearFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stereoEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern float stereoSeparation { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern float stereoConvergence { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern CameraType cameraType { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool stereoMirrorMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int targetDisplay { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool useOcclusionCulling { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool layerCullSpherical { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern DepthTextureMode depthTextureMode { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern bool clearStencilAfterLightingPass { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern RenderTexture targetTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern int pixelWidth { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int pixelHeight { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // 32 distances, one a layer (0: the far plane).
        public extern float[] layerCullDistances { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public Color backgroundColor { get { Color c; INTERNAL_get_backgroundColor(out c); return c; } set { INTERNAL_set_backgroundColor(ref value); } }
        public Rect rect { get { Rect r; INTERNAL_get_rect(out r); return r; } set { INTERNAL_set_rect(ref value); } }
        public Rect pixelRect { get { Rect r; INTERNAL_get_pixelRect(out r); return r; } set { INTERNAL_set_pixelRect(ref value); } }
        public Vector3 velocity { get { Vector3 v; INTERNAL_get_velocity(out v); return v; } }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_rect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_rect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_pixelRect(out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_pixelRect(ref Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_velocity(out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern string[] GetHDRWarnings();

        public void ResetAspect() { INTERNAL_CALL_ResetAspect(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ResetAspect(Camera self);

        public void SetTargetBuffers(RenderBuffer colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersImpl(ref colorBuffer, ref depthBuffer); }
        // Between one and eight colour buffers.
        public void SetTargetBuffers(RenderBuffer[] colorBuffer, RenderBuffer depthBuffer) { SetTargetBuffersMRTImpl(colorBuffer, ref depthBuffer); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetTargetBuffersImpl(ref RenderBuffer color, ref RenderBuffer depth);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetTargetBuffersMRTImpl(RenderBuffer[] color, ref RenderBuffer depth);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void CopyFrom(Camera other);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern bool IsFiltered(GameObject go);
    }

    // Matrices, the resets that make them follow the camera again, and the
    // conversions between world, viewport and screen points.
    public sealed partial class Camera
    {
        public Matrix4x4 cameraToWorldMatrix { get { Matrix4x4 m; INTERNAL_get_cameraToWorldMatrix(out m); return m; } }
        public Matrix4x4 worldToCameraMatrix { get { Matrix4x4 m; INTERNAL_get_worldToCameraMatrix(out m); return m; } set { INTERNAL_set_worldToCameraMatrix(ref value); } }
        public Matrix4x4 projectionMatrix { get { Matrix4x4 m; INTERNAL_get_projectionMatrix(out m); return m; } set { INTERNAL_set_projectionMatrix(ref value); } }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_cameraToWorldMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_worldToCameraMatrix(ref Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);

        public void ResetWorldToCameraMatrix() { INTERNAL_CALL_ResetWorldToCameraMatrix(this); }
        public void ResetProjectionMatrix() { INTERNAL_CALL_ResetProjectionMatrix(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ResetWorldToCameraMatrix(Camera self);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ResetProjectionMatrix(Camera self);

        // The projection with its near plane replaced by clipPlane (camera
        // space); the camera is not changed.
        public Matrix4x4 CalculateObliqueMatrix(Vector4 clipPlane) { Matrix4x4 m; INTERNAL_CALL_CalculateObliqueMatrix(this, ref clipPlane, out m); return m; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_CalculateObliqueMatrix(Camera self, ref Vector4 clipPlane, out Matrix4x4 value);

        public Vector3 WorldToScreenPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_WorldToScreenPoint(this, ref position, out v); return v; }
        public Vector3 WorldToViewportPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_WorldToViewportPoint(this, ref position, out v); return v; }
        public Vector3 ViewportToWorldPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ViewportToWorldPoint(this, ref position, out v); return v; }
        public Vector3 ScreenToWorldPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out v); return v; }
        public Vector3 ScreenToViewportPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ScreenToViewportPoint(this, ref position, out v); return v; }
        public Vector3 ViewportToScreenPoint(Vector3 position) { Vector3 v; INTERNAL_CALL_ViewportToScreenPoint(this, ref position, out v); return v; }
        public Ray ViewportPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ViewportPointToRay(this, ref position, out r); return r; }
        public Ray ScreenPointToRay(Vector3 position) { Ray r; INTERNAL_CALL_ScreenPointToRay(this, ref position, out r); return r; }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_WorldToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_WorldToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ViewportToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ScreenToViewportPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ViewportToScreenPoint(Camera self, ref Vector3 position, out Vector3 value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ViewportPointToRay(Camera self, ref Vector3 position, out Ray value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray value);
    }

    // The render manager's cameras, and rendering from a script.
    public sealed partial class Camera
    {
        // The first enabled camera of the game objects tagged "MainCamera".
        public static extern Camera main { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern Camera current { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int allCamerasCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        // On-screen cameras first, then those rendering into textures.
        public static extern Camera[] allCameras { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Fills cameras from its start, nulls the rest; answers the count.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetAllCameras(Camera[] cameras);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderWithShader(Shader shader, string replacementTag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetReplacementShader(Shader shader, string replacementTag);

        public void ResetReplacementShader() { INTERNAL_CALL_ResetReplacementShader(this); }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_ResetReplacementShader(Camera self);

        // Renders and leaves the camera's target and matrices set.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderDontRestore();

        // Null: no current camera, drawing goes to the screen.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupCurrent(Camera cur);

        // The object a mouse event at the ray hits, by the camera's culling
        // and event masks (the mask argument is not read).
        internal GameObject RaycastTry(Ray ray, float distance, int layerMask, QueryTriggerInteraction queryTriggerInteraction)
        {
            return INTERNAL_CALL_RaycastTry(this, ref ray, distance, layerMask, queryTriggerInteraction);
        }
        internal GameObject RaycastTry2D(Ray ray, float distance, int layerMask) { return INTERNAL_CALL_RaycastTry2D(this, ref ray, distance, layerMask); }
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GameObject INTERNAL_CALL_RaycastTry(Camera self, ref Ray ray, float distance, int layerMask, QueryTriggerInteraction queryTriggerInteraction);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GameObject INTERNAL_CALL_RaycastTry2D(Camera self, ref Ray ray, float distance, int layerMask);
    }
}
