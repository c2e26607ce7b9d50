using System;
using System.Text;
using VelkaEngine;

namespace VelkaTests
{
    // Drives an Animator through its script calls and writes what it reads.
    public static class AnimatorProbe
    {
        static string V(Vector3 v) { return v.x + "," + v.y + "," + v.z; }
        static string Q(Quaternion q) { return q.x + "," + q.y + "," + q.z + "," + q.w; }

        public static string Parameters(Animator a)
        {
            StringBuilder s = new StringBuilder();
            a.SetFloat("Speed", 0.5f);
            s.Append(a.GetFloat("Speed")).Append(' ');
            a.SetFloat(Animator.StringToHash("Speed"), 0.75f);
            s.Append(a.GetFloat(Animator.StringToHash("Speed"))).Append(' ');
            // Damped halfway: 0.75 + (1.75 - 0.75) * 1 / (1 + 1).
            a.SetFloat("Speed", 1.75f, 1.0f, 1.0f);
            s.Append(a.GetFloat("Speed")).Append(' ');
            a.SetFloat("Speed", 0.0f);
            s.Append(a.GetBool("Nope")).Append(' ');
            a.SetInteger(Animator.StringToHash("Nope"), 3);
            s.Append(a.IsParameterControlledByCurve("Speed")).Append(' ');
            s.Append(a.parameterCount == a.parameters.Length).Append(' ').Append(a.parameters[0].name).Append(' ');
            s.Append(a.layerCount).Append(' ').Append(a.GetLayerName(1)).Append(' ').Append(a.GetLayerIndex("Arms"));
            return s.ToString();
        }

        public static string States(Animator a)
        {
            StringBuilder s = new StringBuilder();
            AnimatorStateInfo current = a.GetCurrentAnimatorStateInfo(0);
            s.Append(current.IsName("Base Layer.Idle")).Append(' ').Append(a.IsInTransition(0)).Append(' ');
            AnimatorClipInfo[] clips = a.GetCurrentAnimatorClipInfo(0);
            float total = 0;
            foreach (AnimatorClipInfo clip in clips)
                total += clip.weight;
            s.Append(clips.Length > 0).Append(' ').Append(Math.Abs(total - 1.0f) < 1e-4f).Append(' ');
            s.Append(clips.Length > 0 && clips[0].clip != null).Append(' ');
            s.Append(a.GetNextAnimatorClipInfo(0).Length).Append(' ');
            s.Append(a.GetAnimatorTransitionInfo(0).fullPathHash == 0);
            return s.ToString();
        }

        public static string Transition(Animator a)
        {
            AnimatorTransitionInfo t = a.GetAnimatorTransitionInfo(0);
            return a.IsInTransition(0) + " " + a.GetNextAnimatorStateInfo(0).IsName("Base Layer.Walk") + " " + (a.GetNextAnimatorClipInfo(0).Length > 0) + " " +
                   t.nameHash + " " + t.fullPathHash + " " + t.userNameHash + " " + t.normalizedTime.ToString("R") + " " + t.anyState;
        }

        public static StateMachineBehaviour Behaviour(Animator a) { return a.GetBehaviour<StateLogger>(); }
        public static string Behaviours(Animator a)
        {
            return a.GetBehaviours<StateLogger>().Length + " " + a.GetBehaviours<StateMachineBehaviour>().Length + " " +
                   (a.GetBehaviour<ThrowingEnter>() == null) + " " + a.GetBehaviours<ThrowingEnter>().Length;
        }

        // Outside a humanoid's IK pass the goals, hints and body answer their defaults.
        public static string Defaults(Animator a)
        {
            a.speed = -1.0f;
            string s = a.speed + " " + a.playbackTime + " " + a.recorderMode + " " + a.isHuman + " ";
            a.bodyPosition = new Vector3 { x = 1, y = 2, z = 3 };
            a.SetIKHintPosition(AvatarIKHint.LeftKnee, new Vector3 { x = 1, y = 1, z = 1 });
            a.SetIKHintPositionWeight(AvatarIKHint.LeftKnee, 1.0f);
            s += V(a.bodyPosition) + " " + Q(a.bodyRotation) + " " + V(a.GetIKHintPosition(AvatarIKHint.LeftKnee)) + " " +
                 a.GetIKHintPositionWeight(AvatarIKHint.LeftKnee);
            a.speed = 1.0f;
            return s;
        }

        public static string Body(Animator a)
        {
            a.bodyPosition = new Vector3 { x = 0.5f, y = 1, z = -2 };
            a.bodyRotation = new Quaternion { x = 0, y = 0, z = 0, w = 2 };
            string s = V(a.bodyPosition) + " " + Q(a.bodyRotation);
            a.bodyRotation = new Quaternion();
            return s + " " + Q(a.bodyRotation);
        }

        public static string HintOutside(Animator a) { return V(a.GetIKHintPosition(AvatarIKHint.RightElbow)) + " " + a.GetIKHintPositionWeight(AvatarIKHint.RightElbow); }

        public static void SetBone(Animator a, int bone, float z, float w)
        {
            a.SetBoneLocalRotation((HumanBodyBones)bone, new Quaternion { x = 0, y = 0, z = z, w = w });
        }

        public static string Match(Animator a)
        {
            a.Play("Base Layer.Idle", 0, 0.25f);
            a.Update(0);
            a.MatchTarget(new Vector3 { x = 1, y = 0, z = 2 }, new Quaternion { w = 1 }, AvatarTarget.LeftHand,
                          new MatchTargetWeightMask(new Vector3 { x = 1, y = 0, z = 1 }, 0.5f), 0.5f, 0.75f);
            string s = a.isMatchingTarget + " ";
            a.InterruptMatchTarget(false);
            return s + a.isMatchingTarget;
        }

        public static string Settings(Animator a)
        {
            a.allowConstantClipSamplingOptimization = false;
            string s = a.allowConstantClipSamplingOptimization + " " + (a.avatarRoot == a.transform) + " ";
            // Without a human avatar there are no bones.
            s += (a.GetBoneTransform(HumanBodyBones.Head) == null) + " ";
            a.allowConstantClipSamplingOptimization = true;
            // Outside the root-motion pass the built-in motion does nothing.
            a.ApplyBuiltinRootMotion();
            return s + a.allowConstantClipSamplingOptimization;
        }

        public static void Optimize(GameObject go, string exposed) { AnimatorUtility.OptimizeTransformHierarchy(go, exposed == null ? new string[0] : new string[] { exposed }); }
        public static void Deoptimize(GameObject go) { AnimatorUtility.DeoptimizeTransformHierarchy(go); }
        public static void Sample(AnimationClip clip, GameObject go, float time) { clip.SampleAnimation(go, time); }
    }
}
