using System;
using System.Collections;
using VelkaEngine;

// Scripts of the script-component tests: each callback logs
// "<game object>:<callback>" through Debug.Log, so the log is the journal.
namespace Callbacks
{
    public class Recorder : MonoBehaviour
    {
        protected void Note(string callback)
        {
            Debug.Log(gameObject.name + ":" + callback);
        }

        void Awake() { Note("Awake"); }
        void OnEnable() { Note("OnEnable"); }
        void Start() { Note("Start"); }
        void FixedUpdate() { Note("FixedUpdate"); }
        void Update() { Note("Update"); }
        void LateUpdate() { Note("LateUpdate"); }
        void OnDisable() { Note("OnDisable"); }
        void OnDestroy() { Note("OnDestroy"); }
    }

    public class MainAndStart : MonoBehaviour
    {
        void Main() { Debug.Log(gameObject.name + ":Main"); }
        void Start() { Debug.Log(gameObject.name + ":Start"); }
        void Update() { Debug.Log(gameObject.name + ":Update"); }
    }

    public class ThrowsInUpdate : MonoBehaviour
    {
        int frame;
        void Update()
        {
            ++frame;
            throw new InvalidOperationException("update failed in frame " + frame);
        }
        void LateUpdate() { Debug.Log(gameObject.name + ":LateUpdate"); }
    }

    public class ThrowsInAwake : MonoBehaviour
    {
        void Awake() { throw new InvalidOperationException("awake failed"); }
        void OnEnable() { Debug.Log(gameObject.name + ":OnEnable"); }
        void Update() { Debug.Log(gameObject.name + ":Update"); }
    }

    public class DestroysSelfInAwake : MonoBehaviour
    {
        void Awake()
        {
            Debug.Log(gameObject.name + ":Awake");
            Destroy(gameObject);
        }
        void OnEnable() { Debug.Log(gameObject.name + ":OnEnable"); }
        void Start() { Debug.Log(gameObject.name + ":Start"); }
        void Update() { Debug.Log(gameObject.name + ":Update"); }
        void OnDestroy() { Debug.Log(gameObject.name + ":OnDestroy"); }
    }

    public class DestroysAgain : MonoBehaviour
    {
        void OnDestroy()
        {
            Debug.Log("DestroysAgain:OnDestroy");
            DestroyImmediate(this);
        }
    }

    // Declarations the callback table refuses, each reported once.
    public class BadCallbacks : MonoBehaviour
    {
        IEnumerator Update() { yield return null; }
        void LateUpdate(int frame) {}
        IEnumerator Start() { yield return null; }
        void OnRenderImage(RenderTexture source) {}
        void OnTriggerEnter(int a, int b) {}
        void OnTransformParentChanged(int unexpected) {}
        void OnApplicationPause(string wrong) {}
    }

    public class BadRenderImage : MonoBehaviour
    {
        void OnRenderImage(int source, int destination) {}
    }

    public class TextureRenderImage : MonoBehaviour
    {
        void OnRenderImage(Texture source, Texture destination) {}
        void OnApplicationFocus(object anything) {}
    }

    public class BaseUpdate : MonoBehaviour
    {
        public void Update() { Debug.Log("BaseUpdate"); }
    }

    public class DerivedUpdate : BaseUpdate
    {
        public new void Update() { Debug.Log("DerivedUpdate"); }
    }

    public class RPCBase : MonoBehaviour
    {
        [RPC] void Ping() {}
        void NotAnRPC() {}
        [RPC] static void StaticRPC() {}
        [RPC] void Shared(int value) {}
    }

    public class RPCDerived : RPCBase
    {
        [RPC] void Pong(string text, NetworkMessageInfoStandIn info) {}
        [RPC] void Alpha() {}
        void Beta() {}
    }

    public struct NetworkMessageInfoStandIn {}

    public class StateEnterOnly : StateMachineBehaviour
    {
        void OnStateEnter(int a, int b) {}
    }

    public class Messages : MonoBehaviour
    {
        void OnApplicationPause(bool paused) { Debug.Log("OnApplicationPause " + paused); }
        void OnLevelWasLoaded(int level) { Debug.Log("OnLevelWasLoaded " + level); }
        void OnJointBreak(float force) { Debug.Log("OnJointBreak " + (int)(force * 10)); }
        void OnBecameVisible() { Debug.Log("OnBecameVisible"); }
        void OnWillRenderObject() { Debug.Log("OnWillRenderObject"); }
        void OnControllerColliderHit(Recorder hit) { Debug.Log("OnControllerColliderHit " + (hit == null ? "null" : "recorder")); }
    }

    public class Settings : ScriptableObject
    {
        public int value = 7;
        void Awake() { Debug.Log("Settings:Awake"); }
        void OnEnable() { Debug.Log("Settings:OnEnable"); }
        void OnDestroy() { Debug.Log("Settings:OnDestroy"); }
    }

    public class Empty : MonoBehaviour
    {
        void Update() {}
        public void Tick() {}
        public void Nothing() {}
    }

    // Static entry points the tests call.
    public static class Calls
    {
        public static int Sum(int a, float b, Texture t) { return a + (int)b + (t == null ? 0 : 100); }
        public static bool ReturnFalse() { return false; }
        public static bool ReturnTrue() { return true; }
        public static bool Throws() { throw new ArgumentException("thrown on purpose"); }
        public static int Two(int a, int b) { return a * 10 + b; }
        public static long Wide(long value, IntPtr pointer) { return value + (long)pointer; }
        public static string Join(string a, bool b, Empty e) { return a + b + (e == null ? "" : "e"); }
        public static int Count(Texture[] textures) { return textures == null ? -1 : textures.Length; }

        public static ScriptableObject ByType() { return ScriptableObject.CreateInstance(typeof(Settings)); }
        public static ScriptableObject ByName(string name) { return ScriptableObject.CreateInstance(name); }
        public static ScriptableObject ByNew() { return new Settings(); }
        public static int SettingsValue(ScriptableObject settings) { return ((Settings)settings).value; }
        public static int FindRecorders() { return VelkaEngine.Object.FindObjectsOfType(typeof(Recorder)).Length; }
        public static int FindBehaviours() { return VelkaEngine.Object.FindObjectsOfType(typeof(MonoBehaviour)).Length; }
        public static void Destroy(VelkaEngine.Object target, float delay) { VelkaEngine.Object.Destroy(target, delay); }
        public static void UnloadAsset(VelkaEngine.Object target) { Resources.UnloadAsset(target); }
        public static bool Alive(VelkaEngine.Object target) { return target; }
        public static bool Enabled(Behaviour target) { return target.enabled; }

        // Counts to n in C#: the managed loop the benchmark compares with.
        public static void CallUpdates(Empty[] targets, int passes)
        {
            for (int p = 0; p < passes; ++p)
                for (int i = 0; i < targets.Length; ++i)
                    targets[i].Tick();
        }
    }
}
