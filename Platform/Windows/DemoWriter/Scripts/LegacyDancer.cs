using System.Globalization;
using VelkaEngine;

namespace Demo
{
    // Drives the Animation beside it: plays "Bend" at the start, cross-fades
    // to "Wave" in frame 10, receives Bend's event, and in frame 40 logs the
    // states and the bone's turn; then builds a clip "Made" that lifts the
    // bone, with an event, plays it, and in frame 60 logs the lift and quits.
    // Game time runs at 50 frames a second, so every run logs the same lines.
    public class LegacyDancer : MonoBehaviour
    {
        public Transform bone;
        int frames;

        static string F(float v) { return v.ToString("0.###", CultureInfo.InvariantCulture); }

        string States(Animation animation)
        {
            string names = "";
            foreach (AnimationState state in animation)
                names += (names.Length > 0 ? "," : "") + state.name;
            return names;
        }

        void Start()
        {
            Time.captureFramerate = 50;
            Animation animation = GetComponent<Animation>();
            bool played = animation.Play("Bend");
            Debug.Log("LegacyDancer: Play " + played + " states " + States(animation) + " playing " + animation.IsPlaying("Bend"));
        }

        void Update()
        {
            ++frames;
            Animation animation = GetComponent<Animation>();
            if (frames == 10)
            {
                animation.CrossFade("Wave", 0.2f);
                Debug.Log("LegacyDancer: CrossFade to Wave in frame " + frames);
            }
            if (frames == 40)
            {
                AnimationState bend = animation["Bend"], wave = animation["Wave"];
                Debug.Log("LegacyDancer: frame 40 Bend enabled " + bend.enabled + " Wave enabled " + wave.enabled + " weight " +
                          F(wave.weight) + " bone z " + F(bone.localRotation.z) + " w " + F(bone.localRotation.w));
                AnimationClip made = new AnimationClip();
                made.legacy = true;
                AnimationCurve lift = new AnimationCurve();
                lift.AddKey(0.0f, 0.0f);
                lift.AddKey(1.0f, 2.0f);
                made.SetCurve("Bone", typeof(Transform), "localPosition.y", lift);
                made.SetCurve("Bone", typeof(Transform), "m_LocalScale.q", lift);
                AnimationEvent e = new AnimationEvent();
                e.time = 0.1f;
                e.functionName = "OnMade";
                e.intParameter = 7;
                made.AddEvent(e);
                animation.AddClip(made, "Made");
                animation.Play("Made", PlayMode.StopAll);
                Debug.Log("LegacyDancer: made a clip of length " + F(made.length) + ", " + animation.GetClipCount() + " clips");
            }
            if (frames == 60)
            {
                Debug.Log("LegacyDancer: frame 60 Made playing " + animation.IsPlaying("Made") + " Wave playing " +
                          animation.IsPlaying("Wave") + " bone lifted " + (bone.localPosition.y > 0.5f && bone.localPosition.y < 2.0f));
                Application.Quit();
            }
        }

        void OnMade(int value) { Debug.Log("LegacyDancer: event OnMade " + value); }

        void OnBend(AnimationEvent e)
        {
            Debug.Log("LegacyDancer: event " + e.functionName + " " + e.stringParameter + " " + F(e.floatParameter) + " legacy " +
                      e.isFiredByLegacy + " from " + e.animationState.name);
        }
    }
}
