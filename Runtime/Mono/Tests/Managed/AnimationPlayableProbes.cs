using System;
using System.Globalization;
using VelkaEngine;
using VelkaEngine.Experimental.Director;

namespace VelkaTests
{
    // The animation playables of the director API from a script.
    public static class AnimationPlayableProbe
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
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

        public static AnimationClipPlayable Clip(AnimationClip clip) { return new AnimationClipPlayable(clip); }
        public static AnimationMixerPlayable Mixer() { return new AnimationMixerPlayable(); }
        public static AnimationPlayable Plain() { return new AnimationPlayable(); }
        public static AnimatorControllerPlayable Controller(RuntimeAnimatorController controller) { return new AnimatorControllerPlayable(controller); }

        // The clip, then the speed as set, never clamped.
        public static string ClipCalls(AnimationClipPlayable p)
        {
            string s = (p.clip == null ? "null" : p.clip.name) + " " + F(p.speed);
            p.speed = -2.5f;
            s += " " + F(p.speed);
            p.speed = 1000.0f;
            return s + " " + F(p.speed);
        }

        // A mixer of two clips, weighed 0.25 and 0.75, played by the animator.
        public static AnimationMixerPlayable PlayMix(Animator animator, AnimationClip a, AnimationClip b)
        {
            AnimationMixerPlayable mixer = new AnimationMixerPlayable();
            Playable.Connect(new AnimationClipPlayable(a), mixer);
            Playable.Connect(new AnimationClipPlayable(b), mixer);
            mixer.SetInputWeight(0, 0.25f);
            mixer.SetInputWeight(1, 0.75f);
            animator.Play(mixer);
            return mixer;
        }

        public static string Inputs(Playable p)
        {
            string s = p.inputCount.ToString();
            for (int i = 0; i < p.inputCount; ++i)
            {
                AnimationClipPlayable clip = p.GetInput(i) as AnimationClipPlayable;
                s += " " + (clip != null && clip.clip != null ? clip.clip.name : "-") + ":" + F(p.GetInputWeight(i));
            }
            return s;
        }

        // The mixer released before its inputs; they are released after the
        // director has freed it. Answers what the inputs then feed.
        public static Playable[] ReleaseMixer(Playable mixer)
        {
            Playable[] inputs = mixer.GetInputs();
            mixer.Dispose();
            return inputs;
        }
        public static string ReleaseInputs(Playable[] inputs)
        {
            string s = "";
            foreach (Playable p in inputs)
            {
                s += p.outputCount + " " + (p.GetOutput(0) == null) + " ";
                p.Dispose();
            }
            return s.TrimEnd();
        }

        // Every call on a released playable raises.
        public static string Released(AnimationClipPlayable p)
        {
            p.Dispose();
            return Try(() => p.clip == null ? "null" : "clip") + "|" + Try(() => F(p.speed)) + "|" + Try(() => { p.speed = 2; return "set"; }) + "|" +
                   Try(() => p.inputCount.ToString());
        }

        public static string ReleasedController(AnimatorControllerPlayable p)
        {
            p.Dispose();
            return Try(() => p.layerCount.ToString()) + "|" + Try(() => F(p.GetFloat("Speed"))) + "|" + Try(() => { p.SetInteger(5, 1); return "set"; });
        }

        // Parameter failures are warnings, never exceptions.
        public static string Parameters(AnimatorControllerPlayable p)
        {
            p.SetInteger("Nope", 3);
            string s = p.GetInteger("Nope") + " " + F(p.GetFloat(AnimatorControllerPlayable.StringToHash("Speed"))) + " ";
            p.SetInteger("Speed", 2);
            s += p.IsParameterControlledByCurve("Speed") + " " + p.IsParameterControlledByCurve(77);
            p.SetFloat("Speed", 0.5f);
            p.SetFloat("Speed", float.NaN);
            return s + " " + F(p.GetFloat("Speed")) + " " + F(p.GetLayerWeight(-1)) + " " + p.GetCurrentAnimatorStateInfo(-1).fullPathHash;
        }
    }
}
