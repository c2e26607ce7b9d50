using System.Globalization;
using VelkaEngine;

namespace VelkaTests
{
    // DynamicGI from a script; each call answers what the script read back.
    public static class DynamicGICalls
    {
        static string F(float value) { return value.ToString("0.###", CultureInfo.InvariantCulture); }

        // Sets the scale and threshold, updates the environment, reads all back.
        public static string SetAndRead(float scale, float threshold, bool synchronous)
        {
            DynamicGI.indirectScale = scale;
            DynamicGI.updateThreshold = threshold;
            DynamicGI.synchronousMode = synchronous;
            DynamicGI.UpdateEnvironment();
            return F(DynamicGI.indirectScale) + " " + F(DynamicGI.updateThreshold) + " " + DynamicGI.synchronousMode;
        }

        // The debug view driven as a script does: play, set the texture
        // type, pause, then stop; the flags and type read after each step.
        public static string DebugView(int texType)
        {
            string state = "";
            System.Action read = () => state += VelkaEngineInternal.GIDebugVisualisation.cycleMode + "/" +
                                                VelkaEngineInternal.GIDebugVisualisation.pauseCycleMode + "/" +
                                                VelkaEngineInternal.GIDebugVisualisation.texType + " ";
            VelkaEngineInternal.GIDebugVisualisation.PlayCycleMode();
            VelkaEngineInternal.GIDebugVisualisation.texType = texType;
            read();
            VelkaEngineInternal.GIDebugVisualisation.PauseCycleMode();
            VelkaEngineInternal.GIDebugVisualisation.CycleSkipInstances(1);
            VelkaEngineInternal.GIDebugVisualisation.CycleSkipSystems(-1);
            read();
            VelkaEngineInternal.GIDebugVisualisation.StopCycleMode();
            VelkaEngineInternal.GIDebugVisualisation.ResetRuntimeInputTextures();
            read();
            return state.Trim();
        }

        // A terrain's whole UV space, then one quarter: "ok", or the exception's type name.
        public static string UpdateTerrainMaterials(Terrain terrain)
        {
            try
            {
                DynamicGI.UpdateMaterials(terrain);
                DynamicGI.UpdateMaterials(terrain, new Rect { m_XMin = 0.5f, m_YMin = 0.5f, m_Width = 0.5f, m_Height = 0.5f });
                return "ok";
            }
            catch (System.Exception e)
            {
                return e.GetType().Name;
            }
        }

        // "ok", or the exception's type name.
        public static string UpdateMaterials(Renderer renderer)
        {
            try
            {
                DynamicGI.SetEmissive(renderer, new Color { r = 1, g = 0.5f, b = 0, a = 1 });
                DynamicGI.UpdateMaterialsForRenderer(renderer);
                return "ok";
            }
            catch (System.Exception e)
            {
                return e.GetType().Name;
            }
        }
    }
}
