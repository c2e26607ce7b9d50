using System;
using System.Text;
using VelkaEngine;

namespace VelkaTests
{
    // The math, random, time and preference calls from a script. Floats are
    // answered as their bit patterns, so the native side compares exactly.
    public static class CoreValueProbe
    {
        static string B(float f) { return BitConverter.ToUInt32(BitConverter.GetBytes(f), 0).ToString("x8"); }
        static string V(Vector3 v) { return B(v.x) + "," + B(v.y) + "," + B(v.z); }
        static string Q(Quaternion q) { return B(q.x) + "," + B(q.y) + "," + B(q.z) + "," + B(q.w); }
        static string M(Matrix4x4 m)
        {
            float[] f = { m.m00, m.m10, m.m20, m.m30, m.m01, m.m11, m.m21, m.m31, m.m02, m.m12, m.m22, m.m32, m.m03, m.m13, m.m23, m.m33 };
            StringBuilder s = new StringBuilder();
            foreach (float x in f)
                s.Append(s.Length == 0 ? "" : ",").Append(B(x));
            return s.ToString();
        }

        public static string Math(string what)
        {
            Quaternion a = new Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
            Quaternion b = new Quaternion(-0.5f, 0.5f, 0.1f, -0.7f);
            switch (what)
            {
            case "inverse": return Q(Quaternion.Inverse(new Quaternion(0f, 0f, 0f, 2f)));
            case "lerp": return Q(Quaternion.Lerp(a, b, 1.5f)) + "|" + Q(Quaternion.Lerp(a, b, 1f)) + "|" + Q(Quaternion.LerpUnclamped(a, b, 1.5f));
            case "look-zero": return Q(Quaternion.LookRotation(new Vector3(0f, 0f, 0f), new Vector3(0f, 1f, 0f)));
            case "look-up": return Q(Quaternion.LookRotation(new Vector3(0f, 3f, 0f), new Vector3(0f, 1f, 0f)));
            case "axis-zero": return Q(Quaternion.AxisAngle(new Vector3(0f, 0f, 0f), 1.25f)) + "|" + Q(Quaternion.AngleAxis(30f, new Vector3(0f, 0f, 0f)));
            case "angle-axis": return Q(Quaternion.AngleAxis(90f, new Vector3(0f, 2f, 0f)));
            case "to-angle-axis":
            {
                float angle;
                Vector3 axis;
                new Quaternion(0f, 0f, 0f, 0f).ToAngleAxis(out angle, out axis);
                return B(angle) + "|" + V(axis);
            }
            case "matrix-zero":
            {
                Matrix4x4 zero = new Matrix4x4();
                Matrix4x4 result;
                result.m00 = 7f;
                bool inverted = Matrix4x4.Invert(zero, out result);
                return M(Matrix4x4.Inverse(zero)) + "|" + inverted + "|" + M(result) + "|" + zero.isIdentity;
            }
            case "matrix-scale":
            {
                Matrix4x4 m = Matrix4x4.TRS(new Vector3(0f, 0f, 0f), Quaternion.identity, new Vector3(2f, 4f, 8f));
                return M(Matrix4x4.Inverse(m)) + "|" + Matrix4x4.TRS(new Vector3(0f, 0f, 0f), Quaternion.identity, new Vector3(1f, 1f, 1f)).isIdentity;
            }
            case "ortho": return M(Matrix4x4.Ortho(-1f, 3f, -2f, 2f, 0.5f, 10f));
            case "perspective": return M(Matrix4x4.Perspective(60f, 1.5f, 0.3f, 100f));
            case "transpose":
            {
                Matrix4x4 m = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, new Vector3(1f, 1f, 1f));
                return M(Matrix4x4.Transpose(m));
            }
            case "slerp-clamp":
                return (Q(Quaternion.Slerp(a, b, 1.5f)) == Q(Quaternion.Slerp(a, b, 1f))) + "," + (Q(Quaternion.Slerp(a, b, -1f)) == Q(Quaternion.Slerp(a, b, 0f))) + "," +
                       (V(Vector3.Slerp(new Vector3(1f, 0f, 0f), new Vector3(0f, 2f, 0f), 3f)) == V(Vector3.Slerp(new Vector3(1f, 0f, 0f), new Vector3(0f, 2f, 0f), 1f))) + "," +
                       (Q(Quaternion.SlerpUnclamped(a, b, 1.5f)) == Q(Quaternion.Slerp(a, b, 1f)));
            case "euler-normalised":
            {
                // A quaternion of any length reads the Euler angles of its direction.
                Quaternion unit = Quaternion.AngleAxis(40f, new Vector3(0f, 1f, 0f));
                Quaternion longer = new Quaternion(unit.x * 3f, unit.y * 3f, unit.z * 3f, unit.w * 3f);
                Vector3 e = unit.eulerAngles, f = longer.eulerAngles;
                bool same = System.Math.Abs(e.x - f.x) < 1e-3f && System.Math.Abs(e.y - f.y) < 1e-3f && System.Math.Abs(e.z - f.z) < 1e-3f && System.Math.Abs(e.y - 40f) < 1e-3f;
                // Too short to normalise: read as the identity.
                return same + "," + (V(new Quaternion(0f, 0f, 0f, 0f).eulerAngles) == V(Quaternion.identity.eulerAngles));
            }
            case "ortho-normalize":
            {
                Vector3 n = new Vector3(0f, 3f, 0f), t = new Vector3(1f, 1f, 0f);
                Vector3.OrthoNormalize(ref n, ref t);
                return V(n) + "|" + V(t);
            }
            case "powers":
            {
                StringBuilder s = new StringBuilder();
                foreach (int v in new int[] { 0, 3, 5, 6, 1000, -1 })
                    s.Append(Mathf.ClosestPowerOfTwo(v)).Append(',');
                foreach (int v in new int[] { 0, 1, 6, 64, -2147483648 })
                    s.Append(Mathf.IsPowerOfTwo(v)).Append(',');
                return s.Append(Mathf.NextPowerOfTwo(5)).Append(',').Append(Mathf.NextPowerOfTwo(64)).ToString();
            }
            case "gamma": return B(Mathf.GammaToLinearSpace(2f)) + "," + B(Mathf.GammaToLinearSpace(0.04045f)) + "," + B(Mathf.GammaToLinearSpace(0.5f));
            case "perlin": return B(Mathf.PerlinNoise(1.5f, 2.25f)) + "," + B(Mathf.PerlinNoise(0f, 0f));
            case "half": return Mathf.FloatToHalf(1.5f).ToString("x4") + "," + B(Mathf.HalfToFloat(0x3c00));
            case "bounds":
            {
                Bounds box = new Bounds(new Vector3(1f, 0f, 0f), new Vector3(2f, 2f, 2f));
                float distance;
                bool hit = box.IntersectRay(new Ray(new Vector3(-5f, 0f, 0f), new Vector3(1f, 0f, 0f)), out distance);
                return box.Contains(new Vector3(2f, 1f, -1f)) + "," + box.Contains(new Vector3(2.001f, 0f, 0f)) + "," + B(box.SqrDistance(new Vector3(1.5f, 0f, 0f))) +
                       "," + B(box.SqrDistance(new Vector3(4f, 0f, 0f))) + "," + V(box.ClosestPoint(new Vector3(4f, 5f, 0f))) + "," + hit + "," + B(distance);
            }
            case "harmonics":
            {
                VelkaEngine.Rendering.SphericalHarmonicsL2 sh = new VelkaEngine.Rendering.SphericalHarmonicsL2();
                sh.shr0 = 5f;
                sh.shb8 = -3f;
                sh.Clear();
                Color ambient, light;
                ambient.r = 0.25f; ambient.g = 0.5f; ambient.b = 1f; ambient.a = 1f;
                light.r = 1f; light.g = 0.5f; light.b = 0.25f; light.a = 1f;
                sh.AddAmbientLight(ambient);
                sh.AddDirectionalLight(new Vector3(0.6f, 0f, 0.8f), light, 2f);
                float[] all = { sh.shr0, sh.shr1, sh.shr2, sh.shr3, sh.shr4, sh.shr5, sh.shr6, sh.shr7, sh.shr8,
                                sh.shg0, sh.shg1, sh.shg2, sh.shg3, sh.shg4, sh.shg5, sh.shg6, sh.shg7, sh.shg8,
                                sh.shb0, sh.shb1, sh.shb2, sh.shb3, sh.shb4, sh.shb5, sh.shb6, sh.shb7, sh.shb8 };
                StringBuilder s = new StringBuilder();
                foreach (float f in all)
                    s.Append(s.Length > 0 ? "," : "").Append(B(f));
                return s.ToString();
            }
            case "color":
            {
                Color c;
                bool ok = ColorUtility.TryParseHtmlString("#FF000080", out c);
                Color bad;
                bool notOk = ColorUtility.TryParseHtmlString("not a colour", out bad);
                return ok + "," + B(c.r) + "," + B(c.g) + "," + B(c.a) + "," + notOk;
            }
            }
            return "unknown case " + what;
        }

        public static string Random(string what)
        {
            switch (what)
            {
            case "seed": VelkaEngine.Random.seed = 0; return VelkaEngine.Random.seed.ToString();
            case "ranges":
            {
                StringBuilder s = new StringBuilder();
                s.Append(VelkaEngine.Random.Range(3, 3)).Append(',').Append(B(VelkaEngine.Random.Range(2f, 2f))).Append('|');
                bool[] seen = new bool[6];
                for (int i = 0; i < 300; ++i)
                {
                    int v = VelkaEngine.Random.Range(5, 2);
                    if (v < 0 || v > 5)
                        return "out of range " + v;
                    seen[v] = true;
                    int w = VelkaEngine.Random.Range(-2, 1);
                    if (w < -2 || w > 0)
                        return "out of range " + w;
                }
                for (int i = 0; i < 6; ++i)
                    s.Append(seen[i] ? "1" : "0");
                return s.ToString();
            }
            case "draws":
            {
                // Seeded by the caller; one of each sampler in this order.
                StringBuilder s = new StringBuilder();
                s.Append(B(VelkaEngine.Random.value)).Append('|');
                s.Append(B(VelkaEngine.Random.Range(-3f, 7f))).Append('|');
                s.Append(VelkaEngine.Random.Range(-1000, 1000)).Append('|');
                s.Append(V(VelkaEngine.Random.onUnitSphere)).Append('|');
                s.Append(V(VelkaEngine.Random.insideUnitSphere)).Append('|');
                Vector2 c = VelkaEngine.Random.insideUnitCircle;
                s.Append(B(c.x)).Append(',').Append(B(c.y)).Append('|');
                s.Append(Q(VelkaEngine.Random.rotation)).Append('|');
                s.Append(Q(VelkaEngine.Random.rotationUniform));
                return s.ToString();
            }
            }
            return "unknown case " + what;
        }

        public static string SetSeed(string seed)
        {
            VelkaEngine.Random.seed = int.Parse(seed);
            return "";
        }

        // Draws from a thread of its own while the caller's thread draws too.
        public static string DrawOnTwoThreads()
        {
            float sum = 0f;
            System.Threading.Thread other = new System.Threading.Thread(() => {
                for (int i = 0; i < 2000; ++i)
                {
                    VelkaEngine.Random.Range(0, 10);
                    float unused = VelkaEngine.Time.deltaTime;
                }
                Debug.Log("from the second thread");
            });
            other.Start();
            for (int i = 0; i < 2000; ++i)
                sum += VelkaEngine.Random.value;
            other.Join();
            return sum >= 0f && sum <= 2000f ? "ok" : "bad sum";
        }

        public static string Time(string what)
        {
            switch (what)
            {
            case "scale":
                VelkaEngine.Time.timeScale = 100f;
                float accepted = VelkaEngine.Time.timeScale;
                VelkaEngine.Time.timeScale = 100.5f;
                VelkaEngine.Time.timeScale = -0.1f;
                return B(accepted) + "," + B(VelkaEngine.Time.timeScale);
            case "steps":
                VelkaEngine.Time.fixedDeltaTime = 0f;
                float low = VelkaEngine.Time.fixedDeltaTime;
                VelkaEngine.Time.fixedDeltaTime = 20f;
                float high = VelkaEngine.Time.fixedDeltaTime;
                float raised = VelkaEngine.Time.maximumDeltaTime;
                VelkaEngine.Time.fixedDeltaTime = 0.5f;
                VelkaEngine.Time.maximumDeltaTime = 0.25f;
                return B(low) + "," + B(high) + "," + B(raised) + "," + B(VelkaEngine.Time.maximumDeltaTime);
            case "clocks":
                return B(VelkaEngine.Time.time) + "," + B(VelkaEngine.Time.deltaTime) + "," + VelkaEngine.Time.frameCount + "," + B(VelkaEngine.Time.unscaledDeltaTime) +
                       "," + B(VelkaEngine.Time.smoothDeltaTime) + "," + B(VelkaEngine.Time.fixedTime) + "," + VelkaEngine.Time.renderedFrameCount;
            }
            return "unknown case " + what;
        }

        public static string Prefs(string what)
        {
            try
            {
                switch (what)
                {
                case "write":
                    PlayerPrefs.SetInt("count", 42);
                    PlayerPrefs.SetFloat("volume", 0.75f);
                    PlayerPrefs.SetString("name", "Zdeněk");
                    PlayerPrefs.Save();
                    return "";
                case "read":
                    return PlayerPrefs.GetInt("count", -1) + "," + B(PlayerPrefs.GetFloat("volume", -1f)) + "," + PlayerPrefs.GetString("name", "none") + "," +
                           PlayerPrefs.HasKey("count") + "," + PlayerPrefs.GetInt("missing", 7) + "," + PlayerPrefs.GetString("missing") + "," +
                           PlayerPrefs.HasKey("missing");
                case "delete":
                    PlayerPrefs.DeleteKey("count");
                    string one = PlayerPrefs.HasKey("count") + "," + PlayerPrefs.HasKey("name");
                    PlayerPrefs.DeleteAll();
                    return one + "," + PlayerPrefs.HasKey("name");
                }
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
            return "unknown case " + what;
        }
    }
}

namespace VelkaTests
{
    // Debug from a script: the private entry points by reflection, where
    // the public API gives no way to reach a level or the log file.
    public static class DebugProbe
    {
        const System.Reflection.BindingFlags kPrivate = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static;

        public static string LogAt(string level)
        {
            typeof(Debug).GetMethod("Internal_Log", kPrivate).Invoke(null, new object[] { int.Parse(level), "level " + level, null });
            return "";
        }

        public static string OpenConsoleFile()
        {
            typeof(Debug).GetMethod("OpenConsoleFile", kPrivate).Invoke(null, null);
            return "";
        }

        public static string Public()
        {
            Debug.Log(null);
            Debug.LogWarning("careful");
            Debug.LogError("broken");
            Debug.LogException(new InvalidOperationException("thrown here"));
            typeof(Debug).GetMethod("WriteLineToLogFile", kPrivate).Invoke(null, new object[] { "plain line" });
            Debug.ClearDeveloperConsole();
            Debug.developerConsoleVisible = true;
            Debug.DrawLine(new Vector3(0f, 0f, 0f), new Vector3(1f, 1f, 1f), new Color(), 1f, true);
            return Debug.developerConsoleVisible + "," + Debug.isDebugBuild;
        }
    }
}

namespace VelkaTests
{
    // Application and AsyncOperation from a script; the internal members by reflection.
    public static class ApplicationProbe
    {
        const System.Reflection.BindingFlags kStatic = System.Reflection.BindingFlags.NonPublic | System.Reflection.BindingFlags.Static;

        static object Call(string name, params object[] args) { return typeof(Application).GetMethod(name, kStatic).Invoke(null, args); }

        public static string Constants()
        {
            return Application.isEditor + "," + Application.isBrindlor + "," + Application.platform + "," + Application.internetReachability + "," +
                   Application.installMode + "," + Application.sandboxType + "," + Application.streamedBytes + "," + Application.GetStreamProgressForLevel("any") +
                   "," + Application.webSecurityEnabled + ",[" + Application.webSecurityHostUrl + "]," + Application.velkaVersion + "," +
                   Call("GetNumericVelkaVersion", "5.2.4f1") + "," + Application.isBatchmode;
        }

        public static string Arguments()
        {
            return Call("HasARGV", "name") + "," + Call("GetValueForARGV", "name") + ",[" + Call("GetValueForARGV", "batchmode") + "],[" +
                   Call("GetValueForARGV", "absent") + "]," + Call("HasARGV", "absent");
        }

        public static string ExternalCall() { Application.ExternalCall("alert", 1, 2); return ""; }

        static StringBuilder s_Seen = new StringBuilder();
        static void Record(string condition, string stackTrace, int type) { lock (s_Seen) s_Seen.Append(condition).Append('/').Append(type).Append(';'); }

        public static string LogHook()
        {
            s_Seen.Length = 0;
            Application.LogCallback record = Record;
            Application.logMessageReceived += record;
            Debug.LogWarning("seen");
            System.Threading.Thread other = new System.Threading.Thread(() => Debug.Log("not on the main thread"));
            other.Start();
            other.Join();
            Application.logMessageReceived -= record;
            Debug.Log("after removal");
            Application.logMessageReceivedThreaded += record;
            other = new System.Threading.Thread(() => Debug.Log("threaded"));
            other.Start();
            other.Join();
            Application.logMessageReceivedThreaded -= record;
            Debug.Log("after both");
            lock (s_Seen) return s_Seen.ToString();
        }

        public static string Authorization()
        {
            StringBuilder s = new StringBuilder();
            s.Append(Application.HasUserAuthorization(0)).Append(',').Append(Application.HasUserAuthorization(1)).Append('|');
            AsyncOperation first = Application.RequestUserAuthorization(1);
            AsyncOperation second = Application.RequestUserAuthorization(2);
            int pending = (int)typeof(Application).GetMethod("GetUserAuthorizationRequestMode_Internal", kStatic).Invoke(null, null);
            s.Append(first.isDone).Append(',').Append(second.isDone).Append(',').Append(pending).Append('|');
            Call("ReplyToUserAuthorizationRequest", true, false);
            s.Append(first.isDone).Append(',').Append(first.progress).Append(',').Append(Application.HasUserAuthorization(1)).Append(',');
            s.Append(Application.RequestUserAuthorization(1).isDone).Append('|');
            AsyncOperation refused = Application.RequestUserAuthorization(3);
            Call("ReplyToUserAuthorizationRequest", false, false);
            s.Append(refused.isDone).Append(',').Append(Application.HasUserAuthorization(3)).Append(',').Append(Application.HasUserAuthorization(1));
            return s.ToString();
        }

        public static string Levels()
        {
            return Application.GetStreamProgressForLevel(0) + "," + Application.GetStreamProgressForLevel(2) + "," + Application.GetStreamProgressForLevel(-1) +
                   "," + Application.CanStreamedLevelBeLoaded(1) + "," + Application.CanStreamedLevelBeLoaded(2) + "," + Application.levelCount;
        }

        // The names of the shapes made for kinds 3, 5, 6 and -1 ("null" for none), each destroyed.
        public static string Primitives()
        {
            string text = "";
            foreach (int kind in new[] { 3, 5, 6, -1 })
            {
                GameObject made = GameObject.CreatePrimitive((PrimitiveType)kind);
                text += (text.Length > 0 ? "," : "") + (made == null ? "null" : made.name);
                if (made != null)
                    VelkaEngine.Object.DestroyImmediate(made);
            }
            return text;
        }

        // Sets both, then reads them back.
        public static string LoopSettings(int rate, bool run)
        {
            Application.targetFrameRate = rate;
            Application.runInBackground = run;
            return Application.targetFrameRate + "," + Application.runInBackground;
        }

        // The player settings' texts, between brackets so empty ones show.
        public static string SettingsTexts()
        {
            return "[" + Application.version + "][" + Application.bundleIdentifier + "][" + Application.cloudProjectId + "][" + Application.srcValue +
                   "][" + Application.absoluteURL + "]";
        }

        public static string OpenURL(string url) { Application.OpenURL(url); return ""; }

        public static string NoOperation()
        {
            AsyncOperation operation = new AsyncOperation();
            string result = "";
            try { operation.priority = -5; result += "no exception"; }
            catch (System.NullReferenceException e) { result += e.Message; }
            try { result += operation.isDone; }
            catch (System.NullReferenceException e) { result += "," + e.Message; }
            return result;
        }
    }
}
