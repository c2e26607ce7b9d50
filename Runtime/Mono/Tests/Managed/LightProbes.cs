using System;
using VelkaEngine;

namespace VelkaTests
{
    // Light properties set from a script; each probe answers what the script saw.
    public static class LightProbe
    {
        public static string SetType(Light light, int type)
        {
            try
            {
                light.type = (LightType)type;
                return light.type.ToString();
            }
            catch (ArgumentException e)
            {
                return "ArgumentException: " + e.Message;
            }
            catch (NullReferenceException)
            {
                return "NullReferenceException";
            }
        }

        public static string SetRenderMode(Light light, int mode)
        {
            try
            {
                light.renderMode = (LightRenderMode)mode;
                return light.renderMode.ToString();
            }
            catch (ArgumentException e)
            {
                return "ArgumentException: " + e.Message;
            }
        }

        // One property set from value and read back, or the exception.
        public static string Set(Light light, string property, float value)
        {
            try
            {
                switch (property)
                {
                    case "intensity": light.intensity = value; return light.intensity.ToString(System.Globalization.CultureInfo.InvariantCulture);
                    case "range": light.range = value; return light.range.ToString(System.Globalization.CultureInfo.InvariantCulture);
                    case "spotAngle": light.spotAngle = value; return light.spotAngle.ToString(System.Globalization.CultureInfo.InvariantCulture);
                    case "shadows": light.shadows = (LightShadows)(int)value; return light.shadows.ToString();
                    case "shadowStrength":
                        light.shadowStrength = value;
                        return light.shadowStrength.ToString(System.Globalization.CultureInfo.InvariantCulture);
                    case "bounceIntensity":
                        light.bounceIntensity = value;
                        return light.bounceIntensity.ToString(System.Globalization.CultureInfo.InvariantCulture);
                    case "cullingMask": light.cullingMask = (int)value; return light.cullingMask.ToString();
                    case "alreadyLightmapped": light.alreadyLightmapped = value != 0; return light.alreadyLightmapped.ToString();
                    case "renderMode": light.renderMode = (LightRenderMode)(int)value; return light.renderMode.ToString();
                    case "shadowSoftness": light.shadowSoftness = value; return light.shadowSoftness + " " + light.shadowSoftnessFade;
                    case "shadowSoftnessFade": light.shadowSoftnessFade = value; return light.shadowSoftness + " " + light.shadowSoftnessFade;
                    case "pixelLightCount": Light.pixelLightCount = (int)value; return Light.pixelLightCount.ToString();
                }
                return "no such property";
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
        }

        // The lights of the type whose culling mask takes the layer, by range.
        public static string Lights(int type, int layer)
        {
            string all = "";
            foreach (Light light in Light.GetLights((LightType)type, layer))
                all += (all.Length > 0 ? "," : "") + light.range.ToString(System.Globalization.CultureInfo.InvariantCulture);
            return all;
        }

        // The flare set, then read back: its name or null.
        public static string SetFlare(Light light, Flare flare)
        {
            light.flare = flare;
            return light.flare == null ? "null" : light.flare.name;
        }

        // Colour, intensity and range as set, read back as "r g b a|intensity|range".
        public static string SetColorIntensityRange(Light light, float r, float g, float b, float a, float intensity, float range)
        {
            Color c;
            c.r = r;
            c.g = g;
            c.b = b;
            c.a = a;
            light.color = c;
            light.intensity = intensity;
            light.range = range;
            Color back = light.color;
            return string.Format(System.Globalization.CultureInfo.InvariantCulture, "{0} {1} {2} {3}|{4}|{5}", back.r, back.g, back.b, back.a,
                                 light.intensity, light.range);
        }

        // A buffer added twice at AfterShadowMap, one at BeforeScreenspaceMask,
        // then the refused calls: "count|after|before|refusals".
        public static string CommandBuffers(Light light)
        {
            var buffer = new VelkaEngine.Rendering.CommandBuffer();
            light.AddCommandBuffer(VelkaEngine.Rendering.LightEvent.AfterShadowMap, buffer);
            light.AddCommandBuffer(VelkaEngine.Rendering.LightEvent.AfterShadowMap, buffer);
            light.AddCommandBuffer(VelkaEngine.Rendering.LightEvent.BeforeScreenspaceMask, new VelkaEngine.Rendering.CommandBuffer());
            string refusals = "";
            try { light.AddCommandBuffer((VelkaEngine.Rendering.LightEvent)4, buffer); }
            catch (ArgumentException) { refusals += "event"; }
            try { light.AddCommandBuffer(VelkaEngine.Rendering.LightEvent.BeforeShadowMap, null); }
            catch (NullReferenceException) { refusals += ",null"; }
            try { light.GetCommandBuffers((VelkaEngine.Rendering.LightEvent)(-1)); }
            catch (ArgumentException) { refusals += ",get"; }
            return light.commandBufferCount + "|" + light.GetCommandBuffers(VelkaEngine.Rendering.LightEvent.AfterShadowMap).Length + "|" +
                   light.GetCommandBuffers(VelkaEngine.Rendering.LightEvent.BeforeScreenspaceMask).Length + "|" + refusals;
        }

        // Removes the AfterShadowMap entries, then the other event's: "count after each".
        public static string RemoveCommandBuffers(Light light)
        {
            VelkaEngine.Rendering.CommandBuffer[] after = light.GetCommandBuffers(VelkaEngine.Rendering.LightEvent.AfterShadowMap);
            light.RemoveCommandBuffer(VelkaEngine.Rendering.LightEvent.AfterShadowMap, after[0]);
            int first = light.commandBufferCount;
            light.RemoveCommandBuffers(VelkaEngine.Rendering.LightEvent.BeforeScreenspaceMask);
            return first + "," + light.commandBufferCount;
        }

        public static void SetupVertexLights(Light first, Light second)
        {
            Graphics.SetupVertexLights(new Light[] { first, null, second });
        }
    }
}
