using VelkaEngine;

namespace Demo
{
    // Logs a few answers of the humanoid tables and quits.
    public class HumanTraitReader : MonoBehaviour
    {
        void Update()
        {
            Debug.Log("HumanTraitReader: muscle 42 " + HumanTrait.MuscleName[42] + " bone of muscle 25 " + HumanTrait.BoneFromMuscle(25) +
                      " max of muscle 39 " + HumanTrait.GetMuscleDefaultMax(39) + " bones " + HumanTrait.BoneCount + " muscles " +
                      HumanTrait.MuscleCount + " required " + HumanTrait.RequiredBoneCount + " bone 53 " + HumanTrait.BoneName[53] +
                      " parent of 24 " + HumanTrait.GetParentBone(24));
            Application.Quit();
        }
    }
}
