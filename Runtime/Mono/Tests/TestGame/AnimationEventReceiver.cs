using System.Collections;
using System.Globalization;
using VelkaEngine;

// The script of the animation event tests: one method per argument form an
// event can call, one it cannot, and one that runs as a coroutine. Each
// logs what it received.
namespace Callbacks
{
    public enum EventMood
    {
        Calm = 0,
        Angry = 1,
        Sleepy = 2,
    }

    public class AnimationEventReceiver : MonoBehaviour
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }

        void NoArgument() { Debug.Log("NoArgument"); }
        void WithFloat(float v) { Debug.Log("WithFloat " + F(v)); }
        void WithInt(int v) { Debug.Log("WithInt " + v); }
        void WithString(string s) { Debug.Log("WithString " + s); }
        void WithEnum(EventMood mood) { Debug.Log("WithEnum " + mood); }
        void WithGameObject(GameObject go) { Debug.Log("WithGameObject " + (ReferenceEquals(go, null) ? "null" : go.name)); }
        void WithTransform(Transform t) { Debug.Log("WithTransform " + (ReferenceEquals(t, null) ? "null" : t.name)); }
        void WithEvent(AnimationEvent e)
        {
            Debug.Log("WithEvent " + e.functionName + " " + F(e.time) + " " + F(e.floatParameter) + " " + e.intParameter + " " +
                      e.stringParameter + " " + e.isFiredByLegacy + " " + (e.animationState != null ? e.animationState.name : "none"));
        }
        void TwoArguments(int a, int b) { Debug.Log("TwoArguments " + a + b); }
        IEnumerator Routine()
        {
            Debug.Log("Routine starts");
            yield return null;
            Debug.Log("Routine resumes");
        }
    }
}
