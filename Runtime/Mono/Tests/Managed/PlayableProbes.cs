using System;
using System.Collections.Generic;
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
    }
}
