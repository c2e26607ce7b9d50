using System;
using System.Globalization;
using VelkaEngine;
using VelkaEngine.Audio;

namespace VelkaTests
{
    // The mixer's calls from a script, one probe per row. Each gets the
    // mixer under test, a second mixer and a snapshot of the first mixer that
    // its description lacks; it answers what the script saw, and an
    // exception as "Type:message".
    public static class AudioMixerProbe
    {
        // A group of the second mixer, kept for the rows with audio disabled.
        static AudioMixerGroup s_OtherGroup;

        static string F(float value)
        {
            return value.ToString(CultureInfo.InvariantCulture);
        }

        static string Caught(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ":" + e.Message;
            }
        }

        static string Names(AudioMixerGroup[] groups)
        {
            string names = "";
            foreach (AudioMixerGroup g in groups)
                names += (names.Length == 0 ? "" : ",") + g.name;
            return names;
        }

        public static string SetExposed(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            bool set = mixer.SetFloat("MusicVolume", -12.0f);
            float value;
            bool got = mixer.GetFloat("MusicVolume", out value);
            return set + "|" + got + "|" + F(value);
        }

        public static string UnknownName(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            float value = 7.0f;
            bool got = mixer.GetFloat("Nope", out value);
            return mixer.SetFloat("Nope", 1.0f) + "|" + mixer.ClearFloat("Nope") + "|" + got + "|" + F(value);
        }

        public static string NonFinite(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return mixer.SetFloat("MusicVolume", float.NaN) + "|" + mixer.SetFloat("MusicVolume", float.PositiveInfinity);
        }

        public static string ClearExposed(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return mixer.ClearFloat("MusicVolume").ToString();
        }

        public static string Lookups(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            AudioMixerSnapshot quiet = mixer.FindSnapshot("Quiet");
            AudioMixerGroup[] all = mixer.FindMatchingGroups("Master");
            AudioMixerGroup[] sfx = mixer.FindMatchingGroups("SFX");
            return quiet.name + "|" + (quiet.audioMixer == mixer) + "|" + (mixer.FindSnapshot("Loudest") == null) + "|" +
                   (all.GetType() == typeof(AudioMixerGroup[])) + "|" + Names(all) + "|" + Names(sfx) + "|" +
                   (sfx[0].audioMixer == mixer) + "|" + mixer.FindMatchingGroups("Nowhere").Length;
        }

        public static string Weighted(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(
                              new AudioMixerSnapshot[] {mixer.FindSnapshot("Quiet"), mixer.FindSnapshot("Loud")},
                              new float[] {1.0f, 3.0f}, 0.0f));
        }

        public static string TwoSnapshotsThreeWeights(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(
                              new AudioMixerSnapshot[] {mixer.FindSnapshot("Quiet"), mixer.FindSnapshot("Loud")},
                              new float[] {1.0f, 2.0f, 3.0f}, 0.0f));
        }

        // The null entry is found before the weights are counted.
        public static string NullSnapshot(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {mixer.FindSnapshot("Loud"), null},
                                                            new float[] {1.0f}, 0.0f));
        }

        public static string ForeignSnapshot(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(
                              new AudioMixerSnapshot[] {mixer.FindSnapshot("Loud"), other.FindSnapshot("Quiet")},
                              new float[] {1.0f, 1.0f}, 0.0f));
        }

        public static string NullArrays(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {mixer.FindSnapshot("Loud")}, null, 0.0f)) + "|" +
                   Caught(() => mixer.TransitionToSnapshots(null, null, 0.0f));
        }

        public static string UnknownSnapshot(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {mixer.FindSnapshot("Loud"), ghost},
                                                            new float[] {1.0f, 1.0f}, 0.0f));
        }

        public static string NaNWeight(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            return Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {mixer.FindSnapshot("Loud")},
                                                            new float[] {float.NaN}, 0.0f));
        }

        public static string SnapshotTransition(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            mixer.FindSnapshot("Loud").TransitionTo(0.0f);
            return "done";
        }

        public static string OutputIntoOther(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            s_OtherGroup = other.FindMatchingGroups("Music")[0];
            mixer.outputAudioMixerGroup = s_OtherGroup;
            AudioMixerGroup output = mixer.outputAudioMixerGroup;
            return output.name + "|" + (output.audioMixer == other);
        }

        public static string OutputIntoItself(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            mixer.outputAudioMixerGroup = mixer.FindMatchingGroups("SFX")[0];
            return mixer.outputAudioMixerGroup.name;
        }

        public static string OutputToDevice(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            mixer.outputAudioMixerGroup = null;
            return (mixer.outputAudioMixerGroup == null).ToString();
        }

        // With audio disabled: the checks still raise, the rest does nothing.
        public static string Disabled(AudioMixer mixer, AudioMixer other, AudioMixerSnapshot ghost)
        {
            float value = 7.0f;
            bool got = mixer.GetFloat("MusicVolume", out value);
            AudioMixerSnapshot quiet = mixer.FindSnapshot("Quiet");
            string mismatch =
                Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {quiet}, new float[] {1.0f, 1.0f}, 0.0f));
            string weighted = Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {quiet}, new float[] {1.0f}, 0.0f));
            quiet.TransitionTo(0.0f);
            mixer.outputAudioMixerGroup = s_OtherGroup;
            return (mixer.outputAudioMixerGroup == null) + "|" + mixer.SetFloat("MusicVolume", 3.0f) + "|" + mixer.ClearFloat("MusicVolume") + "|" + got + "|" + F(value) + "|" +
                   mismatch + "|" + weighted + "|" + mixer.FindMatchingGroups("Master").Length;
        }

        static string Kind(Action action)
        {
            try
            {
                action();
                return "none";
            }
            catch (Exception e)
            {
                return e.GetType().Name;
            }
        }

        // Called with a destroyed mixer and a snapshot left without its mixer.
        public static string Destroyed(AudioMixer mixer, AudioMixer gone, AudioMixerSnapshot orphan)
        {
            return Kind(() => gone.SetFloat("MusicVolume", 1.0f)) + "|" + Kind(() => gone.FindSnapshot("Quiet")) + "|" +
                   (orphan.audioMixer == null) + "|" + Caught(() => orphan.TransitionTo(1.0f)) + "|" +
                   Caught(() => mixer.TransitionToSnapshots(new AudioMixerSnapshot[] {orphan}, new float[] {1.0f}, 0.0f));
        }

        // A mixer without a description (never initialized) and one of its snapshots.
        public static string Uninitialized(AudioMixer bare, AudioMixer other, AudioMixerSnapshot snapshot)
        {
            float value = 7.0f;
            bool got = bare.GetFloat("MusicVolume", out value);
            snapshot.TransitionTo(0.0f);
            string weighted =
                Caught(() => bare.TransitionToSnapshots(new AudioMixerSnapshot[] {snapshot}, new float[] {1.0f}, 0.0f));
            return bare.SetFloat("MusicVolume", 1.0f) + "|" + bare.ClearFloat("MusicVolume") + "|" + got + "|" + F(value) + "|" +
                   weighted + "|" + (snapshot.audioMixer == bare);
        }

        public static string OrphanGroup(AudioMixerGroup group)
        {
            return (group.audioMixer == null).ToString();
        }
    }
}
