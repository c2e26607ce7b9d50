using System;
using System.Text;
using VelkaEngine;

namespace VelkaTests
{
    public class ProbeAsset : ScriptableObject {}

    // SystemInfo, Profiler, CrashReport, Cursor, ScriptableObject and
    // RectTransform calls from a script; each probe answers its results
    // joined by '|', an exception as its type name and message.
    public static class SystemInfoProbe
    {
        static string Try(Func<string> call)
        {
            try
            {
                return call();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        public static string Facts()
        {
            return string.Join("|", new string[] {
                SystemInfo.processorCount.ToString(), SystemInfo.systemMemorySize.ToString(), SystemInfo.graphicsMemorySize.ToString(),
                SystemInfo.graphicsDeviceName, SystemInfo.graphicsDeviceVendor, SystemInfo.graphicsDeviceVersion,
                SystemInfo.graphicsDeviceID.ToString(), SystemInfo.graphicsDeviceVendorID.ToString(), SystemInfo.graphicsShaderLevel.ToString(),
                SystemInfo.maxTextureSize.ToString(), SystemInfo.npotSupport.ToString(), SystemInfo.deviceType.ToString(),
                SystemInfo.deviceModel, SystemInfo.deviceName, SystemInfo.operatingSystem, SystemInfo.processorType,
                SystemInfo.supportsAccelerometer.ToString(), SystemInfo.supportsGyroscope.ToString(),
                SystemInfo.supportsLocationService.ToString(), SystemInfo.supportsVibration.ToString(),
                SystemInfo.graphicsMultiThreaded.ToString(), SystemInfo.supportsStencil.ToString(),
                SystemInfo.supports3DTextures.ToString(), SystemInfo.supportsComputeShaders.ToString(),
                SystemInfo.supportsInstancing.ToString(), SystemInfo.supportsSparseTextures.ToString() });
        }

        // Render-texture answers: targets, shadows, cubemaps, image effects, format 0.
        public static string RenderTextureFacts()
        {
            return string.Join("|", new string[] {
                SystemInfo.supportsRenderTextures.ToString(), SystemInfo.supportedRenderTargetCount.ToString(),
                SystemInfo.supportsShadows.ToString(), SystemInfo.supportsRenderToCubemap.ToString(),
                SystemInfo.supportsImageEffects.ToString(),
                Try(() => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)0).ToString()) });
        }

        public static string TextureFormat(string format)
        {
            return Try(() => SystemInfo.SupportsTextureFormat((TextureFormat)int.Parse(format)).ToString());
        }

        public static string RenderTextureFormat(string format)
        {
            return Try(() => SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)int.Parse(format)).ToString());
        }

        public static string ProfilerAndReports()
        {
            Profiler.enabled = true;
            Profiler.logFile = "profile.log";
            Profiler.enableBinaryLog = true;
            Profiler.BeginSample("sample");
            Profiler.EndSample();
            return string.Join("|", new string[] {
                Profiler.supported.ToString(), Profiler.enabled.ToString(), Profiler.logFile == null ? "null" : Profiler.logFile,
                Profiler.enableBinaryLog.ToString(), Profiler.usedHeapSize.ToString(),
                (Profiler.GetTotalReservedMemory() >= Profiler.GetTotalAllocatedMemory()).ToString(),
                CrashReport.reports.Length.ToString(), CrashReport.lastReport == null ? "null" : "report" });
        }

        public static string CursorState()
        {
            string before = Cursor.visible + "," + Cursor.lockState;
            Cursor.visible = false;
            Cursor.lockState = CursorLockMode.Confined;
            return before + "|" + Cursor.visible + "," + Cursor.lockState;
        }

        public static string ScriptableObjects()
        {
            ScriptableObject made = ScriptableObject.CreateInstance(typeof(ProbeAsset));
            string first = Try(() => { made.SetDirty(); return "dirty"; });
            VelkaEngine.Object.DestroyImmediate(made);
            string destroyed = Try(() => { made.SetDirty(); return "dirty"; });
            string unknown = ScriptableObject.CreateInstance("NoSuchScript") == null ? "null" : "made";
            return first + "|" + destroyed + "|" + unknown;
        }

        static string Show(Vector2 v)
        {
            return v.x.ToString("R") + "," + v.y.ToString("R");
        }

        static RectTransform s_Rect;

        // Finds the rect transform of that instance ID and keeps it.
        public static string FindRect(string instanceID)
        {
            s_Rect = null;
            foreach (RectTransform candidate in Resources.FindObjectsOfTypeAll(typeof(RectTransform)))
                if (candidate.GetInstanceID().ToString() == instanceID)
                    s_Rect = candidate;
            return s_Rect == null ? "none" : "found";
        }

        // The kept rect transform's position, the exact bits of each float.
        public static string RectPositionBits()
        {
            Vector3 p = s_Rect.position;
            return BitConverter.ToInt32(BitConverter.GetBytes(p.x), 0) + " " + BitConverter.ToInt32(BitConverter.GetBytes(p.y), 0) + " " +
                   BitConverter.ToInt32(BitConverter.GetBytes(p.z), 0);
        }

        // Sets the kept rect transform's position to (x, y, z).
        public static string SetRectPosition(string x, string y, string z)
        {
            Vector3 place;
            place.x = float.Parse(x);
            place.y = float.Parse(y);
            place.z = float.Parse(z);
            s_Rect.position = place;
            return RectPositionBits();
        }

        // A game object's Transform asked for, then replaced by a rect
        // transform: whether the next query answers the rect transform, the
        // same wrapper as .transform, and whether the old one is still alive.
        public static string TransformReplacedByRect()
        {
            GameObject go = new GameObject("replaced");
            Transform before = go.GetComponent<Transform>();
            go.AddComponent<RectTransform>();
            Transform after = go.GetComponent<Transform>();
            string answer = (after is RectTransform) + "|" + ReferenceEquals(after, go.transform) + "|" + (bool)before;
            VelkaEngine.Object.DestroyImmediate(go);
            return answer;
        }

        // Sets the kept rect transform's anchorMin to (x, y) and answers the
        // stored anchorMin, the rect's width and the driven answers.
        public static string SetAnchorMin(string x, string y)
        {
            return Try(() => {
                Vector2 value;
                value.x = float.Parse(x);
                value.y = float.Parse(y);
                s_Rect.anchorMin = value;
                return Show(s_Rect.anchorMin) + "|" + s_Rect.rect.m_Width.ToString("R") + "|" + (s_Rect.drivenByObject == null) + "|" + s_Rect.drivenProperties;
            });
        }
    }
}
