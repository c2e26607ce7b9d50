using System;
using System.Globalization;
using System.Reflection;
using VelkaEngine;

namespace VelkaTests
{
    // One row of Animator script calls by name: what the script reads back,
    // or the exception it gets.
    public static class AnimatorTableProbe
    {
        static string F(float v) { return v.ToString("R", CultureInfo.InvariantCulture); }
        static object Hidden(Animator a, string method, params object[] arguments)
        {
            foreach (MethodInfo m in typeof(Animator).GetMethods(BindingFlags.Instance | BindingFlags.NonPublic))
                if (m.Name == method && m.GetParameters().Length == arguments.Length && !m.IsGenericMethod)
                    return m.Invoke(a, arguments);
            throw new MissingMethodException(method);
        }

        public static string Row(Animator a, string row)
        {
            try
            {
                return Run(a, row);
            }
            catch (TargetInvocationException e)
            {
                return e.InnerException.GetType().Name + ": " + e.InnerException.Message;
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        static string Run(Animator a, string row)
        {
            switch (row)
            {
            case "layer weight -1": return F(a.GetLayerWeight(-1));
            case "layer weight 0": return F(a.GetLayerWeight(0));
            case "set layer weight 3": a.SetLayerWeight(3, 0.5f); return F(a.GetLayerWeight(3));
            case "set layer weight nan": a.SetLayerWeight(1, 0.25f); a.SetLayerWeight(1, float.NaN); return F(a.GetLayerWeight(1));
            case "state info 7":
            {
                AnimatorStateInfo i = a.GetCurrentAnimatorStateInfo(7);
                AnimatorStateInfo n = a.GetNextAnimatorStateInfo(7);
                AnimatorTransitionInfo t = a.GetAnimatorTransitionInfo(7);
                return i.fullPathHash + " " + F(i.length) + " " + n.shortNameHash + " " + t.nameHash + " " + a.IsInTransition(7);
            }
            case "state info 0":
            {
                AnimatorStateInfo i = a.GetCurrentAnimatorStateInfo(0);
                return i.IsName("Base Layer.Idle") + " " + (i.fullPathHash == Animator.StringToHash("Base Layer.Idle"));
            }
            case "clip infos -1": return a.GetCurrentAnimatorClipInfo(-1).Length + " " + a.GetNextAnimatorClipInfo(-1).Length;
            case "clip infos 0":
            {
                string s = "";
                foreach (AnimatorClipInfo c in a.GetCurrentAnimatorClipInfo(0))
                    s += (c.clip != null ? c.clip.name : "null") + ":" + F(c.weight) + " ";
                return s.TrimEnd();
            }
            case "layer name 5": return "[" + a.GetLayerName(5) + "]";
            case "layers": return a.layerCount + " " + a.GetLayerName(1) + " " + a.GetLayerIndex("Arms") + " " + a.GetLayerIndex("Nowhere");
            case "record 20000": a.StartRecording(20000); return a.recorderMode + " " + F(a.recorderStartTime) + " " + F(a.recorderStopTime);
            case "record 0": a.StartRecording(0); return a.recorderMode + " " + F(a.recorderStartTime);
            case "stop recording": a.StopRecording(); return a.recorderMode.ToString();
            case "recorder times":
                a.recorderStartTime = 5;
                a.recorderStopTime = 6;
                return F(a.recorderStartTime) + " " + F(a.recorderStopTime) + " " + F(a.playbackTime);
            case "speed -1": a.speed = -1; return F(a.speed);
            case "speed nan": a.speed = 0.5f; a.speed = float.NaN; a.speed = float.PositiveInfinity; return F(a.speed);
            case "float nan":
                a.SetFloat("Speed", 0.25f);
                a.SetFloat("Speed", float.NaN);
                a.SetFloat(Animator.StringToHash("Speed"), float.NegativeInfinity);
                a.SetFloat("Speed", 1.0f, float.NaN, 0.1f);
                return F(a.GetFloat("Speed"));
            case "missing float": return F(a.GetFloat("Nope")) + " " + a.IsParameterControlledByCurve("Nope") + " " + a.GetInteger(Animator.StringToHash("Nope"));
            case "bool": a.SetBool("Grounded", true); return a.GetBool("Grounded") + " " + a.GetBool(Animator.StringToHash("Grounded"));
            case "hash": return Animator.StringToHash("Speed") + " " + Animator.StringToHash(null) + " " + Animator.StringToHash("");
            case "parameters": return a.parameterCount + " " + a.parameters.Length;
            case "target 6": a.SetTarget((AvatarTarget)6, 0.5f); a.SetTarget((AvatarTarget)(-1), 0.5f); return a.isMatchingTarget.ToString();
            case "ik outside":
                a.SetIKPositionWeight(AvatarIKGoal.LeftHand, 1);
                a.SetIKPosition(AvatarIKGoal.LeftHand, new Vector3 { x = 1, y = 2, z = 3 });
                a.SetLookAtWeight(1);
                Vector3 p = a.GetIKPosition(AvatarIKGoal.LeftHand);
                return F(a.GetIKPositionWeight(AvatarIKGoal.LeftHand)) + " " + F(p.x) + " " + a.GetIKRotation((AvatarIKGoal)4).w;
            case "avatar": return a.isHuman + " " + F(a.humanScale) + " " + a.isOptimizable + " " + a.hasRootMotion + " " + a.isInitialized;
            case "humanoid settings":
                a.stabilizeFeet = true;
                a.layersAffectMassCenter = true;
                a.feetPivotActive = 0.5f;
                return a.stabilizeFeet + " " + a.layersAffectMassCenter + " " + F(a.feetPivotActive) + " " + F(a.gravityWeight) + " " + F(a.pivotWeight) + " " +
                       F(a.pivotPosition.x);
            case "flags":
                a.applyRootMotion = !a.applyRootMotion;
                a.linearVelocityBlending = true;
                a.logWarnings = false;
                a.fireEvents = false;
                a.allowConstantClipSamplingOptimization = false;
                return a.applyRootMotion + " " + a.linearVelocityBlending + " " + a.logWarnings + " " + a.fireEvents + " " + a.allowConstantClipSamplingOptimization + " " +
                       a.hasTransformHierarchy;
            case "modes":
                a.updateMode = AnimatorUpdateMode.UnscaledTime;
                a.cullingMode = AnimatorCullingMode.CullCompletely;
                return a.updateMode + " " + a.cullingMode;
            case "is controlled": return Hidden(a, "IsControlled", a.transform).ToString();
            case "stats": return (string)Hidden(a, "GetStats");
            case "behaviour null": return (Hidden(a, "GetBehaviour", new object[] { null }) == null).ToString();
            case "behaviours null": return (Hidden(a, "GetBehaviours", new object[] { null }) == null).ToString();
            case "in ik pass": return Hidden(a, "CheckIfInIKPassInternal").ToString();
            case "resolve": return (string)Hidden(a, "ResolveHash", Animator.StringToHash("Speed"));
            case "has state": return a.HasState(0, Animator.StringToHash("Base Layer.Walk")) + " " + a.HasState(0, 12345) + " " + a.HasState(9, 12345);
            case "override without controller":
            {
                RuntimeAnimatorController before = a.runtimeAnimatorController;
                AnimatorOverrideController o = new AnimatorOverrideController();
                o.name = "Swap";
                a.runtimeAnimatorController = o;
                return (a.runtimeAnimatorController == before).ToString();
            }
            case "root motion": a.rootPosition = new Vector3 { x = float.NaN }; return F(a.rootPosition.x) + " " + F(a.deltaPosition.x) + " " + F(a.velocity.x) + " " + F(a.targetPosition.x);
            case "match": a.MatchTarget(new Vector3(), new Quaternion { w = 1 }, AvatarTarget.Root, new MatchTargetWeightMask(new Vector3(), 0), 0.1f); a.InterruptMatchTarget(); return a.isMatchingTarget.ToString();
            case "bones": return (a.GetBoneTransform(HumanBodyBones.Head) == null) + " " + (a.avatarRoot == a.transform) + " " + F(a.leftFeetBottomHeight);
            case "update": a.Update(0.0f); a.Rebind(); a.ApplyBuiltinRootMotion(); return a.isInitialized.ToString();
            case "play": a.Play(Animator.StringToHash("Base Layer.Walk"), 0, 0.0f); a.Update(0.0f); return a.GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Walk").ToString();
            case "cross fade": a.CrossFade(Animator.StringToHash("Base Layer.Idle"), 0.5f, 0, 0.0f); a.Update(0.1f); return a.IsInTransition(0).ToString();
            }
            throw new ArgumentException("no row " + row);
        }
    }
}
