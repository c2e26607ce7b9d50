using System;
using System.Globalization;
using System.Reflection;
using VelkaEngine;
using VelkaEngine.Rendering;

namespace VelkaTests
{
    // Camera calls from a script; each answers what the script saw, or the
    // exception's type and message.
    public static class CameraProbe
    {
        static string F(float v) { return v.ToString("0.#####", CultureInfo.InvariantCulture); }
        static string V(Vector3 v) { return F(v.x) + " " + F(v.y) + " " + F(v.z); }
        static string Failure(Exception e) { return e.GetType().Name + ": " + e.Message; }

        // Sets one property from value and answers its value read back.
        public static string Set(Camera camera, string property, float value)
        {
            try
            {
                switch (property)
                {
                    case "fieldOfView": camera.fieldOfView = value; return F(camera.fieldOfView);
                    case "nearClipPlane": camera.nearClipPlane = value; return F(camera.nearClipPlane);
                    case "farClipPlane": camera.farClipPlane = value; return F(camera.farClipPlane);
                    case "orthographicSize": camera.orthographicSize = value; return F(camera.orthographicSize);
                    case "aspect": camera.aspect = value; return F(camera.aspect);
                    case "depth": camera.depth = value; return F(camera.depth);
                    case "depthOfView": camera.depthOfView = value; return F(camera.depthOfView);
                    case "depthLevel": camera.depthLevel = value; return F(camera.depthLevel);
                    case "stereoSeparation": camera.stereoSeparation = value; return F(camera.stereoSeparation);
                    case "stereoConvergence": camera.stereoConvergence = value; return F(camera.stereoConvergence);
                    case "orthographic": camera.orthographic = value != 0; return camera.orthographic.ToString();
                    case "cullingMask": camera.cullingMask = (int)value; return camera.cullingMask.ToString();
                    case "eventMask": camera.eventMask = (int)value; return camera.eventMask.ToString();
                    case "clearFlags": camera.clearFlags = (CameraClearFlags)(int)value; return camera.clearFlags.ToString();
                    case "depthTextureMode": camera.depthTextureMode = (DepthTextureMode)(int)value; return camera.depthTextureMode.ToString();
                    case "opaqueSortMode": camera.opaqueSortMode = (OpaqueSortMode)(int)value; return camera.opaqueSortMode.ToString();
                    case "transparencySortMode":
                        camera.transparencySortMode = (TransparencySortMode)(int)value;
                        return camera.transparencySortMode.ToString();
                    case "targetDisplay": camera.targetDisplay = (int)value; return camera.targetDisplay.ToString();
                    case "cameraType": camera.cameraType = (CameraType)(int)value; return camera.cameraType.ToString();
                    case "stereoMirrorMode": camera.stereoMirrorMode = value != 0; return camera.stereoMirrorMode.ToString();
                    case "useOcclusionCulling": camera.useOcclusionCulling = value != 0; return camera.useOcclusionCulling.ToString();
                    case "layerCullSpherical": camera.layerCullSpherical = value != 0; return camera.layerCullSpherical.ToString();
                    case "clearStencilAfterLightingPass":
                        camera.clearStencilAfterLightingPass = value != 0;
                        return camera.clearStencilAfterLightingPass.ToString();
                    case "hdr": camera.hdr = value != 0; return camera.hdr.ToString();
                    case "layerCullDistances":
                    {
                        float[] distances = value < 0 ? null : new float[(int)value];
                        for (int i = 0; distances != null && i < distances.Length; ++i)
                            distances[i] = i * 10;
                        camera.layerCullDistances = distances;
                        float[] back = camera.layerCullDistances;
                        return back.Length + ":" + F(back[1]) + ":" + F(back[31]);
                    }
                    case "backgroundColor":
                    {
                        Color c;
                        c.r = value; c.g = 0.5f; c.b = 0.25f; c.a = 1;
                        camera.backgroundColor = c;
                        Color b = camera.backgroundColor;
                        return F(b.r) + " " + F(b.g) + " " + F(b.b) + " " + F(b.a);
                    }
                    case "rect":
                    {
                        Rect r;
                        r.m_XMin = value; r.m_YMin = 0; r.m_Width = 0.5f; r.m_Height = 1;
                        camera.rect = r;
                        Rect p = camera.pixelRect;
                        return F(p.m_XMin) + " " + F(p.m_YMin) + " " + F(p.m_Width) + " " + F(p.m_Height) + "|" + camera.pixelWidth + "x" +
                               camera.pixelHeight + "|" + F(camera.aspect);
                    }
                }
                return "no such property";
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        // Camera.main, allCamerasCount and allCameras as names, then
        // GetAllCameras into an array of the given length (-1: null):
        // "main|count|all|filled:answer|names".
        public static string Cameras(int length)
        {
            Camera main = Camera.main;
            string all = "";
            foreach (Camera c in Camera.allCameras)
                all += (all.Length > 0 ? "," : "") + c.name;
            string filled;
            try
            {
                Camera[] array = length < 0 ? null : new Camera[length];
                if (array != null && array.Length > 0)
                    array[array.Length - 1] = main;
                int count = Camera.GetAllCameras(array);
                string names = "";
                foreach (Camera c in array)
                    names += (names.Length > 0 ? "," : "") + (c == null ? "null" : c.name);
                filled = count + ":" + names;
            }
            catch (Exception e)
            {
                filled = Failure(e);
            }
            return (main == null ? "null" : main.name) + "|" + Camera.allCamerasCount + "|" + all + "|" + filled;
        }

        // The projection as a script sets and resets it, and the oblique
        // matrix of a plane: "implicit after set|after reset|oblique row 2".
        public static string Matrices(Camera camera, float px, float py, float pz, float pw)
        {
            Matrix4x4 m = camera.projectionMatrix;
            m.m00 *= 2;
            camera.projectionMatrix = m;
            string set = F(camera.projectionMatrix.m00);
            camera.ResetProjectionMatrix();
            string reset = F(camera.projectionMatrix.m00);
            Vector4 plane;
            plane.x = px; plane.y = py; plane.z = pz; plane.w = pw;
            Matrix4x4 o = camera.CalculateObliqueMatrix(plane);
            return set + "|" + reset + "|" + F(o.m20) + " " + F(o.m21) + " " + F(o.m22) + " " + F(o.m23) + "|" + F(camera.projectionMatrix.m22);
        }

        // World to screen and back, and the ray through the screen's centre.
        public static string Points(Camera camera)
        {
            Vector3 world;
            world.x = 0; world.y = 0; world.z = 10;
            Vector3 screen = camera.WorldToScreenPoint(world);
            Vector3 viewport = camera.WorldToViewportPoint(world);
            Vector3 back = camera.ScreenToWorldPoint(screen);
            Ray ray = camera.ScreenPointToRay(screen);
            return V(screen) + "|" + V(viewport) + "|" + V(back) + "|" + V(ray.direction);
        }

        // Target buffers from count copies of a texture's colour buffer.
        public static string TargetBuffers(Camera camera, RenderTexture texture, int count)
        {
            try
            {
                RenderBuffer[] colors = new RenderBuffer[count];
                for (int i = 0; i < count; ++i)
                    colors[i] = texture.colorBuffer;
                camera.SetTargetBuffers(colors, texture.depthBuffer);
                return "done";
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        public static string CopyFrom(Camera camera, Camera other)
        {
            try
            {
                camera.CopyFrom(other);
                return "done";
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        public static string RenderToCubemap(Camera camera)
        {
            try
            {
                return camera.RenderToCubemap((Cubemap)null).ToString() + " " + camera.RenderToCubemap((RenderTexture)null, 1).ToString();
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        // The mouse-event ray test (the engine's own, reached by reflection),
        // null or the hit object's name.
        public static string Raycast(Camera camera, float distance, float dx, float dy, float dz)
        {
            const BindingFlags kPrivateStatic = BindingFlags.NonPublic | BindingFlags.Static;
            Vector3 origin;
            origin.x = 0; origin.y = 0; origin.z = 0;
            Vector3 direction;
            direction.x = dx; direction.y = dy; direction.z = dz;
            try
            {
                MethodInfo ray3D = typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry", kPrivateStatic);
                MethodInfo ray2D = typeof(Camera).GetMethod("INTERNAL_CALL_RaycastTry2D", kPrivateStatic);
                var hit = (GameObject)ray3D.Invoke(null, new object[] { camera, new Ray(origin, direction), distance, 0, QueryTriggerInteraction.UseGlobal });
                var hit2D = (GameObject)ray2D.Invoke(null, new object[] { camera, new Ray(origin, direction), distance, 0 });
                return (hit == null ? "null" : hit.name) + " " + (hit2D == null ? "null" : hit2D.name);
            }
            catch (TargetInvocationException e)
            {
                return Failure(e.InnerException);
            }
        }

        public static string RenderOnce(Camera camera)
        {
            try
            {
                camera.Render();
                return "rendered";
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }

        // Renders the camera both ways, then draws to the screen with no
        // current camera.
        public static string Render(Camera camera)
        {
            try
            {
                camera.Render();
                camera.RenderDontRestore();
                Camera.SetupCurrent(null);
                return (Camera.current == null ? "null" : Camera.current.name);
            }
            catch (Exception e)
            {
                return Failure(e);
            }
        }
    }
}
