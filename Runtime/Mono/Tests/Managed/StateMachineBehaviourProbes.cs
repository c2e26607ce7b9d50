using System;
using Object = VelkaEngine.Object;
using System.Text;
using VelkaEngine;
using VelkaEngine.Experimental.Director;

namespace VelkaTests
{
    // State machine behaviours that write what they hear into one journal.
    public static class StateJournal
    {
        public static StringBuilder Lines = new StringBuilder();
        public static void Add(string line) { if (Lines.Length > 0) Lines.Append('|'); Lines.Append(line); }
        public static string Take() { string text = Lines.ToString(); Lines.Length = 0; return text; }
        public static StateMachineBehaviour Make(string className)
        {
            return (StateMachineBehaviour)ScriptableObject.CreateInstance(Type.GetType("VelkaTests." + className));
        }
        public static string NameOf(Object o) { return o == null ? "null" : o.name; }
        public static void SetVictim(DestroyingEnter d, Object victim) { d.victim = victim; }
    }

    public class ThrowingEnter : StateMachineBehaviour
    {
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer)
        {
            StateJournal.Add("throw " + layer);
            throw new InvalidOperationException("enter failed");
        }
    }

    // Three parameters: never given the playable.
    public class PlainEnter : StateMachineBehaviour
    {
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer)
        {
            StateJournal.Add("plain " + StateJournal.NameOf(animator as Object) + " " + info.fullPathHash + " " + layer + " " + name);
        }
        void OnStateExit(object animator, AnimatorStateInfo info, int layer) { StateJournal.Add("exit " + info.fullPathHash); }
    }

    public class PlayableEnter : StateMachineBehaviour
    {
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer, AnimatorControllerPlayable playable)
        {
            StateJournal.Add("playable " + (playable == null ? "null" : playable.layerCount.ToString()));
        }
        void OnStateMachineEnter(object animator, int pathHash) { StateJournal.Add("machine enter " + pathHash); }
        void OnStateMachineExit(object animator, int pathHash, AnimatorControllerPlayable playable)
        {
            StateJournal.Add("machine exit " + pathHash + " " + (playable == null ? "null" : "playable"));
        }
    }

    [SharedBetweenAnimators]
    public class SharedEnter : StateMachineBehaviour
    {
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer) { StateJournal.Add("shared " + name); }
    }

    // Destroys the object it was given, and itself, from its message.
    public class DestroyingEnter : StateMachineBehaviour
    {
        public Object victim;
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer)
        {
            StateJournal.Add("destroy " + StateJournal.NameOf(victim));
            DestroyImmediate(victim);
            DestroyImmediate(this);
        }
    }

    // Waits (with a deadline) for a thread that sets "Speed" on the animator.
    public class ThreadWaitingMachineEnter : StateMachineBehaviour
    {
        void OnStateMachineEnter(object animator, int pathHash)
        {
            Animator owner = (Animator)animator;
            System.Threading.Thread setter = new System.Threading.Thread(() => owner.SetFloat("Speed", 0.75f));
            setter.Start();
            bool joined = setter.Join(30000);
            StateJournal.Add("machine enter " + (joined ? "joined " : "timed out ") + owner.GetFloat("Speed"));
        }
    }

    // Releases the playable that sends it the message.
    public class ReleasingEnter : StateMachineBehaviour
    {
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer, AnimatorControllerPlayable playable)
        {
            StateJournal.Add("release");
            playable.ReleaseEnginePlayable();
        }
    }

    // The controller playable's calls from a script.
    public static class ControllerPlayableProbe
    {
        public static AnimatorControllerPlayable Make(RuntimeAnimatorController controller) { return new AnimatorControllerPlayable(controller); }

        public static string Parameters(AnimatorControllerPlayable p)
        {
            p.SetFloat("Speed", 0.5f);
            p.SetBool(AnimatorControllerPlayable.StringToHash("Jump"), true);
            p.SetTrigger("Grounded");
            p.SetInteger("Mode", 2);
            p.SetFloat("Missing", 1f);
            p.SetInteger("Speed", 3);
            return p.GetFloat("Speed") + " " + p.GetBool("Jump") + " " + p.GetBool("Grounded") + " " + p.GetInteger("Mode") + " " +
                   p.GetInteger(AnimatorControllerPlayable.StringToHash("Speed")) + " " + p.parameterCount + " " + p.IsParameterControlledByCurve("Speed");
        }

        public static string Layers(AnimatorControllerPlayable p)
        {
            p.SetLayerWeight(1, 1.5f);
            return p.layerCount + " " + p.GetLayerName(2) + " " + p.GetLayerIndex("Arms") + " " + p.GetLayerWeight(1) + " " + p.GetLayerWeight(7) + " " +
                   p.ResolveHash(AnimatorControllerPlayable.StringToHash("Base Layer.Walk")) + " " + StateJournal.NameOf(p.animatorController);
        }

        public static string States(AnimatorControllerPlayable p)
        {
            AnimatorStateInfo current = p.GetCurrentAnimatorStateInfo(0);
            AnimatorStateInfo next = p.GetNextAnimatorStateInfo(0);
            AnimatorTransitionInfo transition = p.GetAnimatorTransitionInfo(0);
            return current.IsName("Base Layer.Idle") + " " + current.IsName("Idle") + " " + next.fullPathHash + " " +
                   p.IsInTransition(0) + " " + transition.anyState + " " + p.HasState(0, AnimatorControllerPlayable.StringToHash("Jump"));
        }

        public static string ParameterList(AnimatorControllerPlayable p)
        {
            StringBuilder text = new StringBuilder();
            foreach (AnimatorControllerParameter a in p.parameters)
            {
                if (text.Length > 0)
                    text.Append('|');
                string value = a.type == AnimatorControllerParameterType.Float ? a.defaultFloat.ToString()
                             : a.type == AnimatorControllerParameterType.Int ? a.defaultInt.ToString() : a.defaultBool.ToString();
                text.Append(a.name + " " + a.type + " " + value + " " + (a.nameHash == AnimatorControllerPlayable.StringToHash(a.name)));
            }
            return text.ToString();
        }

        // "name:weight in thousandths" per clip of layer 0's current or next motion.
        public static string Clips(AnimatorControllerPlayable p, bool current)
        {
            AnimatorClipInfo[] infos = current ? p.GetCurrentAnimatorClipInfo(0) : p.GetNextAnimatorClipInfo(0);
            StringBuilder text = new StringBuilder();
            foreach (AnimatorClipInfo info in infos)
            {
                if (text.Length > 0)
                    text.Append('|');
                text.Append(StateJournal.NameOf(info.clip) + ":" + (int)Math.Round(info.weight * 1000));
            }
            return text.ToString();
        }

        public static void Play(AnimatorControllerPlayable p, string state, float time) { p.Play(AnimatorControllerPlayable.StringToHash(state), 0, time); }
        public static void PlayFixed(AnimatorControllerPlayable p, string state, float time) { p.PlayInFixedTime(AnimatorControllerPlayable.StringToHash(state), 0, time); }

        public static string Released(AnimatorControllerPlayable p)
        {
            p.ReleaseEnginePlayable();
            try
            {
                int count = p.layerCount;
                return "still " + count;
            }
            catch (NullReferenceException e)
            {
                return e.Message;
            }
        }
    }

    // An animator's behaviours: each message with its state and layer.
    public class StateLogger : StateMachineBehaviour
    {
        static string Named(AnimatorStateInfo info)
        {
            foreach (string state in new string[] { "Idle", "Walk", "Run", "Jump" })
                if (info.IsName("Base Layer." + state))
                    return state;
            return info.fullPathHash.ToString();
        }
        void Log(string message, AnimatorStateInfo info, int layer) { StateJournal.Add(message + " " + Named(info) + " " + layer); }
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer) { Log("OnStateEnter", info, layer); }
        void OnStateUpdate(object animator, AnimatorStateInfo info, int layer) { Log("OnStateUpdate", info, layer); }
        void OnStateExit(object animator, AnimatorStateInfo info, int layer) { Log("OnStateExit", info, layer); }
        void OnStateMove(object animator, AnimatorStateInfo info, int layer) { Log("OnStateMove", info, layer); }
        void OnStateIK(object animator, AnimatorStateInfo info, int layer) { Log("OnStateIK", info, layer); }
    }

    // Acts on the animator's game object from its first entry.
    public class GameObjectActionEnter : StateMachineBehaviour
    {
        public static GameObject Target;
        public static string Action = "";
        void OnStateEnter(object animator, AnimatorStateInfo info, int layer)
        {
            StateJournal.Add("action " + Action);
            if (Action == "destroy")
                DestroyImmediate(Target);
            else if (Action == "deactivate")
                Target.SetActive(false);
        }
        public static void Set(GameObject target, string action) { Target = target; Action = action; }
    }
}
