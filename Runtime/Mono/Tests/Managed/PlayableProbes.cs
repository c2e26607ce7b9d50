using System;
using System.Collections.Generic;
using System.Reflection;
using System.Threading;
using VelkaEngine;
using VelkaEngine.Experimental.Director;

namespace VelkaTests
{
    // A script playable that writes its four callbacks into the state journal.
    public class RecordingPlayable : Playable
    {
        public string label = "";
        public override void PrepareFrame(FrameData info) { StateJournal.Add("prepare " + label + " " + info.updateId + " " + info.deltaTime); }
        public override void ProcessFrame(FrameData info, object playerData)
        {
            StateJournal.Add("process " + label + " " + (playerData == null ? "null" : playerData.ToString()));
        }
        public override void OnSetTime(float localTime) { StateJournal.Add("time " + label + " " + localTime); }
        public override void OnSetPlayState(PlayState newState) { StateJournal.Add("state " + label + " " + newState); }
    }

    // Releases itself and its first input from its own prepare callback.
    public class SelfReleasingPlayable : Playable
    {
        public override void PrepareFrame(FrameData info)
        {
            Playable input = GetInput(0);
            StateJournal.Add("releasing " + (input == null ? "alone" : "with input"));
            if (input != null)
                input.ReleaseEnginePlayable();
            ReleaseEnginePlayable();
        }
    }

    // Overrides none of the callbacks.
    public class SilentPlayable : Playable {}

    public static class PlayableProbe
    {
        static string LabelOf(Playable p)
        {
            RecordingPlayable r = p as RecordingPlayable;
            return p == null ? "null" : r != null ? r.label : p.GetType().Name;
        }

        // root <- (child, silent), silent at weight 0.5.
        public static Playable MakeTree()
        {
            RecordingPlayable root = new RecordingPlayable();
            root.label = "root";
            RecordingPlayable child = new RecordingPlayable();
            child.label = "child";
            Playable.Connect(child, root);
            Playable.Connect(new SilentPlayable(), root);
            root.SetInputWeight(1, 0.5f);
            return root;
        }

        public static Playable Child(Playable root) { return root.GetInput(0); }

        public static Playable MakeSelfReleasing()
        {
            SelfReleasingPlayable root = new SelfReleasingPlayable();
            RecordingPlayable child = new RecordingPlayable();
            child.label = "under";
            Playable.Connect(child, root);
            return root;
        }

        public static string Query(Playable root)
        {
            root.SetInputWeight(0, -1f);
            Playable child = root.GetInput(0);
            Playable[] inputs = root.GetInputs();
            return root.inputCount + " " + LabelOf(child) + " " + LabelOf(root.GetInput(1)) + " " + LabelOf(root.GetInput(7)) + " " +
                   root.GetInputWeight(0) + " " + root.GetInputWeight(1) + " " + root.GetInputWeight(2) + " " +
                   (child == null ? "-" : LabelOf(child.GetOutput(0))) + " " + inputs.Length + " " + root.outputCount + " " + root.state;
        }

        // The list forms over a list that already holds more than they give.
        public static string Lists(Playable root)
        {
            List<Playable> list = new List<Playable>();
            for (int i = 0; i < 5; ++i)
                list.Add(root);
            root.GetInputs(list);
            string text = list.Count + " " + LabelOf(list[0]) + " " + LabelOf(list[1]);
            root.GetInput(0).GetOutputs(list);
            text += " " + list.Count + " " + LabelOf(list[0]);
            try
            {
                root.GetInputs(null);
                text += " no exception";
            }
            catch (ArgumentException e)
            {
                text += " " + e.Message;
            }
            return text;
        }

        public static void SetTimeAndPause(Playable root)
        {
            root.time = 2.5;
            root.state = PlayState.Paused;
        }

        public static string Release(Playable p)
        {
            try
            {
                p.ReleaseEnginePlayable();
                return "still " + p.inputCount;
            }
            catch (NullReferenceException e)
            {
                return e.Message;
            }
        }

        static string Row(Func<object> call)
        {
            try
            {
                call();
                return "ok";
            }
            catch (NullReferenceException e)
            {
                return e.Message;
            }
        }

        // Every call on a released node: the five that take a missing node
        // answer, the rest raise.
        public static string OnReleased()
        {
            SilentPlayable other = new SilentPlayable();
            SilentPlayable p = new SilentPlayable();
            p.ReleaseEnginePlayable();
            List<Playable> list = new List<Playable>();
            bool connected = false;
            string[] rows = {
                Row(() => { p.ReleaseEnginePlayable(); return null; }),
                Row(() => { connected = Playable.Connect(p, other, -1, 0); return null; }),
                Row(() => { p.Disconnect(0); return null; }),
                Row(() => p.nativeId),
                Row(() => p.SetInputWeight(0, 1f)),
                Row(() => p.GetInputWeight(0)),
                Row(() => p.time),
                Row(() => { p.time = 1; return null; }),
                Row(() => p.state),
                Row(() => { p.state = PlayState.Paused; return null; }),
                Row(() => p.GetInput(0)),
                Row(() => p.GetInputs()),
                Row(() => p.inputCount),
                Row(() => p.outputCount),
                Row(() => { p.ClearInputs(); return null; }),
                Row(() => p.GetOutput(0)),
                Row(() => p.GetOutputs()),
                Row(() => { p.GetInputs(list); return null; }),
                Row(() => { p.GetOutputs(list); return null; }),
            };
            string text = string.Join(" ", rows) + " " + connected + " " + other.inputCount + " " + LabelOf(other.GetInput(0));
            other.ReleaseEnginePlayable();
            return text;
        }

        // Weights and disconnection on root <- (child, silent at 0.5).
        public static string Weights(Playable root)
        {
            bool negative = root.SetInputWeight(1, -2f);
            bool past = root.SetInputWeight(2, 0.25f);
            bool set = root.SetInputWeight(0, 0.75f);
            string text = negative + " " + past + " " + set + " " + root.GetInputWeight(0) + " " + root.GetInputWeight(1) + " " +
                          root.GetInputWeight(2) + " " + root.GetInputWeight(9);
            root.Disconnect(5);
            return text;
        }

        // Clears root's inputs; its former first input then feeds nothing.
        public static string Clear(Playable root)
        {
            Playable child = root.GetInput(0);
            root.ClearInputs();
            return root.inputCount + " " + LabelOf(child.GetOutput(0)) + " " + root.GetInputs().Length;
        }

        static Playable[] Items(List<Playable> list)
        {
            return (Playable[])typeof(List<Playable>).GetField("_items", BindingFlags.NonPublic | BindingFlags.Instance).GetValue(list);
        }

        // A long list keeps its array and the elements past the count; a
        // short one gets an array of exactly the count; enumerators see the
        // change.
        public static string ListArrays(Playable root)
        {
            Playable marker = new SilentPlayable();
            List<Playable> longList = new List<Playable>();
            for (int i = 0; i < 4; ++i)
                longList.Add(marker);
            Playable[] before = Items(longList);
            IEnumerator<Playable> walk = longList.GetEnumerator();
            root.GetInputs(longList);
            string stale;
            try
            {
                walk.MoveNext();
                stale = "not stale";
            }
            catch (InvalidOperationException)
            {
                stale = "stale";
            }
            Playable[] after = Items(longList);
            List<Playable> shortList = new List<Playable>();
            root.GetInputs(shortList);
            marker.ReleaseEnginePlayable();
            return longList.Count + " " + (before == after) + " " + LabelOf(after[0]) + " " + LabelOf(after[1]) + " " +
                   (after[2] == marker) + " " + (after[3] == marker) + " " + stale + " " + shortList.Count + " " + Items(shortList).Length;
        }

        // Ids drawn from four threads at once: all distinct, rising on each thread.
        public static string UniqueIdsFromFourThreads()
        {
            MethodInfo method = typeof(Playable).GetMethod("GenerateUniqueId", BindingFlags.NonPublic | BindingFlags.Static);
            Func<int> next = (Func<int>)Delegate.CreateDelegate(typeof(Func<int>), method);
            const int perThread = 2000;
            int[][] ids = new int[4][];
            Thread[] threads = new Thread[4];
            for (int t = 0; t < 4; ++t)
            {
                int[] mine = ids[t] = new int[perThread];
                threads[t] = new Thread(() => {
                    for (int i = 0; i < perThread; ++i)
                        mine[i] = next();
                });
            }
            foreach (Thread thread in threads)
                thread.Start();
            foreach (Thread thread in threads)
                thread.Join();
            bool rising = true;
            int[] all = new int[4 * perThread];
            for (int t = 0; t < 4; ++t)
            {
                for (int i = 1; i < perThread; ++i)
                    rising &= ids[t][i] > ids[t][i - 1];
                Array.Copy(ids[t], 0, all, t * perThread, perThread);
            }
            Array.Sort(all);
            int distinct = 1;
            for (int i = 1; i < all.Length; ++i)
                if (all[i] != all[i - 1])
                    ++distinct;
            return distinct + " " + (rising ? "rising" : "not rising");
        }
    }
}
