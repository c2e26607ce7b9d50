using VelkaEngine;
using VelkaEngine.Experimental.Director;

namespace Demo
{
    // Drives the character's animator through the script calls and logs
    // each answer. Frames are counted, so nothing depends on the machine's
    // speed: frame 1 sets "Speed" by hash, cross-fades and starts recording
    // 30 frames; frame 32 stops and plays them back; frame 34 stops the
    // playback and builds an avatar, a two-clip mixer and a curve; frame 40
    // saves the screen, and frame 42 quits.
    public class AnimatorApiShow : MonoBehaviour
    {
        public Animator animator;
        int frames;

        static string F(float v) { return v.ToString("R", System.Globalization.CultureInfo.InvariantCulture); }

        void Update()
        {
            ++frames;
            if (frames == 1)
            {
                int speed = Animator.StringToHash("Speed");
                animator.SetFloat(speed, 0.5f);
                Debug.Log("AnimatorApiShow: speed by hash " + F(animator.GetFloat(speed)) + " by name " + F(animator.GetFloat("Speed")));
                animator.CrossFade("Move", 0.25f);
                animator.StartRecording(30);
                Debug.Log("AnimatorApiShow: recording " + animator.recorderMode);
            }
            else if (frames == 2)
                Debug.Log("AnimatorApiShow: cross-fade in Move " + animator.GetCurrentAnimatorStateInfo(0).IsName("Base Layer.Move"));
            else if (frames == 32)
            {
                animator.StopRecording();
                float start = animator.recorderStartTime, stop = animator.recorderStopTime;
                // The times follow the frames' lengths; -1 would mean nothing was recorded.
                Debug.Log("AnimatorApiShow: recorded " + animator.recorderMode + " start set " + (start >= 0) + " later stop " + (stop > start));
                animator.StartPlayback();
                animator.playbackTime = start;
                Debug.Log("AnimatorApiShow: playback " + animator.recorderMode + " at start " + (animator.playbackTime == start));
            }
            else if (frames == 34)
            {
                animator.StopPlayback();
                Debug.Log("AnimatorApiShow: stopped " + animator.recorderMode);

                Avatar avatar = AvatarBuilder.BuildGenericAvatar(animator.gameObject, "");
                Debug.Log("AnimatorApiShow: avatar " + (avatar != null) + " valid " + (avatar != null && avatar.isValid) + " human " +
                          (avatar != null && avatar.isHuman));

                AnimationClip[] clips = animator.runtimeAnimatorController.animationClips;
                AnimationMixerPlayable mixer = new AnimationMixerPlayable();
                Playable.Connect(new AnimationClipPlayable(clips[0]), mixer);
                Playable.Connect(new AnimationClipPlayable(clips[1]), mixer);
                mixer.SetInputWeight(0, 0.25f);
                mixer.SetInputWeight(1, 0.75f);
                string inputs = mixer.inputCount.ToString();
                for (int i = 0; i < mixer.inputCount; ++i)
                    inputs += " " + ((AnimationClipPlayable)mixer.GetInput(i)).clip.name + ":" + F(mixer.GetInputWeight(i));
                Debug.Log("AnimatorApiShow: mixer " + inputs);

                // Tangents of the line's slope: the curve is that line.
                var keys = new Keyframe[2];
                keys[0].m_Time = 0; keys[0].m_Value = 0; keys[0].m_InTangent = 2; keys[0].m_OutTangent = 2;
                keys[1].m_Time = 1; keys[1].m_Value = 2; keys[1].m_InTangent = 2; keys[1].m_OutTangent = 2;
                var curve = new AnimationCurve(keys);
                Debug.Log("AnimatorApiShow: curve " + F(curve.Evaluate(0.25f)) + " " + F(curve.Evaluate(0.5f)) + " " + F(curve.Evaluate(3.0f)));
            }
            else if (frames == 40)
                Application.CaptureScreenshot("AnimatorApi.png");
            else if (frames == 42)
                Application.Quit();
        }
    }
}
