using System.Collections;
using VelkaEngine;

namespace Demo
{
    // A coroutine Start through every kind of wait. Its own callbacks note
    // the pass they ran in, so each step tells the pass it came after.
    public class Sequencer : MonoBehaviour
    {
        public float waitSeconds = 0.1f;

        string pass = "Start";

        void FixedUpdate() { pass = "FixedUpdate"; }
        void Update() { pass = "Update"; }
        void LateUpdate() { pass = "LateUpdate"; }

        void Step(string what)
        {
            Debug.Log(name + ": " + what + " in frame " + Time.frameCount + ", after " + pass);
        }

        IEnumerator Start()
        {
            Step("coroutine Start begins");
            yield return null;
            Step("yield return null resumed");
            yield return new WaitForSeconds(waitSeconds);
            Step("WaitForSeconds(" + Text.Number(waitSeconds) + ") resumed");
            yield return new WaitForFixedUpdate();
            Step("WaitForFixedUpdate resumed");
            yield return new WaitForEndOfFrame();
            Step("WaitForEndOfFrame resumed");
            yield return StartCoroutine(Countdown(3));
            Step("the nested Countdown finished");
        }

        IEnumerator Countdown(int from)
        {
            for (int i = from; i > 0; --i)
            {
                Step("Countdown " + i);
                yield return null;
            }
        }
    }
}
