using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace VelkaEngine
{
    // The native records' layouts (36 and 24 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorStateInfo
    {
        private int m_Name;
        private int m_Path;
        private int m_FullPath;
        private float m_NormalizedTime;
        private float m_Length;
        private float m_Speed;
        private float m_SpeedMultiplier;
        private int m_Tag;
        private int m_Loop;

        public int shortNameHash { get { return m_Name; } }
        public int fullPathHash { get { return m_FullPath; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public float length { get { return m_Length; } }
        public float speed { get { return m_Speed; } }
        public float speedMultiplier { get { return m_SpeedMultiplier; } }
        public int tagHash { get { return m_Tag; } }
        public bool loop { get { return m_Loop != 0; } }
        public bool IsName(string name)
        {
            int hash = VelkaEngine.Experimental.Director.AnimatorControllerPlayable.StringToHash(name);
            return hash == m_FullPath || hash == m_Name || hash == m_Path;
        }
    }

    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorTransitionInfo
    {
        private int m_FullPath;
        private int m_UserName;
        private int m_Name;
        private float m_NormalizedTime;
        [MarshalAs(UnmanagedType.U1)] private bool m_AnyState;
        private int m_TransitionType;

        public int fullPathHash { get { return m_FullPath; } }
        public int userNameHash { get { return m_UserName; } }
        public int nameHash { get { return m_Name; } }
        public float normalizedTime { get { return m_NormalizedTime; } }
        public bool anyState { get { return m_AnyState; } }
    }

    // A clip a layer's motion plays, with its weight in the layer.
    [StructLayout(LayoutKind.Sequential)]
    public struct AnimatorClipInfo
    {
        private int m_ClipInstanceID;
        private float m_Weight;

        public AnimationClip clip { get { return m_ClipInstanceID != 0 ? ClipInstanceToScriptingObject(m_ClipInstanceID) as AnimationClip : null; } }
        public float weight { get { return m_Weight; } }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern Object ClipInstanceToScriptingObject(int instanceID);
    }

    public enum AnimatorControllerParameterType
    {
        Float = 1,
        Int = 3,
        Bool = 4,
        Trigger = 9,
    }

    public class AnimatorControllerParameter
    {
        internal string m_Name = "";
        internal AnimatorControllerParameterType m_Type = AnimatorControllerParameterType.Float;
        internal float m_DefaultFloat;
        internal int m_DefaultInt;
        internal bool m_DefaultBool;

        public string name { get { return m_Name; } }
        public int nameHash { get { return VelkaEngine.Experimental.Director.AnimatorControllerPlayable.StringToHash(m_Name); } }
        public AnimatorControllerParameterType type { get { return m_Type; } set { m_Type = value; } }
        public float defaultFloat { get { return m_DefaultFloat; } set { m_DefaultFloat = value; } }
        public int defaultInt { get { return m_DefaultInt; } set { m_DefaultInt = value; } }
        public bool defaultBool { get { return m_DefaultBool; } set { m_DefaultBool = value; } }
    }
}

namespace VelkaEngine.Experimental.Director
{
    public enum PlayState
    {
        Paused = 0,
        Playing = 1,
    }

    // What a node's callbacks receive each frame.
    [StructLayout(LayoutKind.Sequential)]
    public struct FrameData
    {
        internal int m_UpdateId;
        internal double m_Time;
        internal double m_LastTime;
        internal float m_TimeScale;

        public int updateId { get { return m_UpdateId; } }
        public float time { get { return (float)m_Time; } }
        public float lastTime { get { return (float)m_LastTime; } }
        public float deltaTime { get { return (float)(m_Time - m_LastTime); } }
        public float timeScale { get { return m_TimeScale; } }
    }

    // The script-side object of a graph node; m_Ptr holds the native node.
    // A subclass may override the four callbacks.
    [StructLayout(LayoutKind.Sequential)]
    public class Playable : IDisposable
    {
        internal IntPtr m_Ptr;
        internal int m_UniqueId;

        public Playable()
        {
            InstantiateEnginePlayable(this);
            m_UniqueId = GenerateUniqueId();
        }

        // Built-in nodes make their own native side.
        internal Playable(bool builtIn)
        {
            m_UniqueId = GenerateUniqueId();
        }

        public void Dispose() { ReleaseEnginePlayable(); }

        public virtual void PrepareFrame(FrameData info) {}
        public virtual void ProcessFrame(FrameData info, object playerData) {}
        public virtual void OnSetTime(float localTime) {}
        public virtual void OnSetPlayState(PlayState newState) {}

        public static bool Connect(Playable source, Playable target) { return Connect(source, target, -1, -1); }
        public static bool Connect(Playable source, Playable target, int sourceOutputPort, int targetInputPort)
        {
            return ConnectInternal(source, target, sourceOutputPort, targetInputPort);
        }
        public void Disconnect(int inputPort) { DisconnectInternal(inputPort); }
        public float GetInputWeight(int inputIndex) { return GetInputWeightInternal(inputIndex); }
        public bool SetInputWeight(int inputIndex, float weight) { return SetInputWeightInternal(inputIndex, weight); }
        public IntPtr nativeId { get { return GetUniqueIDInternal(); } }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InstantiateEnginePlayable(Playable managed);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ReleaseEnginePlayable();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern int GenerateUniqueId();
        [MethodImpl(MethodImplOptions.InternalCall)] private extern IntPtr GetUniqueIDInternal();
        public extern double time { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public extern PlayState state { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool SetInputWeightInternal(int inputIndex, float weight);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float GetInputWeightInternal(int inputIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool ConnectInternal(Playable source, Playable target, int sourceOutputPort, int targetInputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void DisconnectInternal(int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void ClearInputs();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable GetInput(int inputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable GetOutput(int outputPort);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable[] GetInputs();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern Playable[] GetOutputs();
        public void GetInputs(List<Playable> inputList) { GetInputsInternal(inputList); }
        public void GetOutputs(List<Playable> outputList) { GetOutputsInternal(outputList); }
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetInputsInternal(object inputList);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void GetOutputsInternal(object outputList);
        public extern int inputCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern int outputCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
    }

    // An animation node of the engine's own that forwards to its inputs.
    public class AnimationPlayable : Playable
    {
        public AnimationPlayable() : base(true) { InstantiateEnginePlayable(this); }
        internal AnimationPlayable(bool builtIn) : base(builtIn) {}
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void InstantiateEnginePlayable(AnimationPlayable self);
    }

    // Runs an animator controller in a graph.
    public class AnimatorControllerPlayable : AnimationPlayable
    {
        public AnimatorControllerPlayable(RuntimeAnimatorController controller) : base(true)
        {
            InstantiateEnginePlayable(controller);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void InstantiateEnginePlayable(RuntimeAnimatorController controller);

        public extern RuntimeAnimatorController animatorController { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int StringToHash(string name);
        public extern int layerCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern string GetLayerName(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern int GetLayerIndex(string layerName);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern float GetLayerWeight(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void SetLayerWeight(int layerIndex, float weight);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorStateInfo GetCurrentAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorStateInfo GetNextAnimatorStateInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorTransitionInfo GetAnimatorTransitionInfo(int layerIndex);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern string ResolveHash(int hash);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool IsInTransition(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool HasState(int layerIndex, int stateID);

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CrossFadeInFixedTime(int stateNameHash, float transitionDuration, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void CrossFade(int stateNameHash, float transitionDuration, int layer, float normalizedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void PlayInFixedTime(int stateNameHash, int layer, float fixedTime);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Play(int stateNameHash, int layer, float normalizedTime);
        public void Play(string stateName, int layer, float normalizedTime) { Play(StringToHash(stateName), layer, normalizedTime); }
        public void Play(string stateName) { Play(StringToHash(stateName), -1, float.NegativeInfinity); }

        public void SetFloat(string name, float value) { SetFloatString(name, value); }
        public void SetFloat(int id, float value) { SetFloatID(id, value); }
        public float GetFloat(string name) { return GetFloatString(name); }
        public float GetFloat(int id) { return GetFloatID(id); }
        public void SetBool(string name, bool value) { SetBoolString(name, value); }
        public void SetBool(int id, bool value) { SetBoolID(id, value); }
        public bool GetBool(string name) { return GetBoolString(name); }
        public bool GetBool(int id) { return GetBoolID(id); }
        public void SetInteger(string name, int value) { SetIntegerString(name, value); }
        public void SetInteger(int id, int value) { SetIntegerID(id, value); }
        public int GetInteger(string name) { return GetIntegerString(name); }
        public int GetInteger(int id) { return GetIntegerID(id); }
        public void SetTrigger(string name) { SetTriggerString(name); }
        public void SetTrigger(int id) { SetTriggerID(id); }
        public void ResetTrigger(string name) { ResetTriggerString(name); }
        public void ResetTrigger(int id) { ResetTriggerID(id); }
        public bool IsParameterControlledByCurve(string name) { return IsParameterControlledByCurveString(name); }
        public bool IsParameterControlledByCurve(int id) { return IsParameterControlledByCurveID(id); }

        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetFloatString(string name, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetFloatID(int id, float value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float GetFloatString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern float GetFloatID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetBoolString(string name, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetBoolID(int id, bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool GetBoolString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool GetBoolID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetIntegerString(string name, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetIntegerID(int id, int value);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int GetIntegerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern int GetIntegerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void SetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void ResetTriggerString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern void ResetTriggerID(int id);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool IsParameterControlledByCurveString(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] private extern bool IsParameterControlledByCurveID(int id);

        public extern int parameterCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public extern AnimatorControllerParameter[] parameters { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorClipInfo[] GetCurrentAnimatorClipInfo(int layerIndex);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern AnimatorClipInfo[] GetNextAnimatorClipInfo(int layerIndex);
    }
}
