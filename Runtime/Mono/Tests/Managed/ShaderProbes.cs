namespace VelkaTests
{
    // Global keywords and property numbers switched and read from a script.
    public static class ShaderProbe
    {
        public static string ToggleKeyword(string keyword)
        {
            string seen = VelkaEngine.Shader.IsKeywordEnabled(keyword) ? "on" : "off";
            VelkaEngine.Shader.EnableKeyword(keyword);
            seen += VelkaEngine.Shader.IsKeywordEnabled(keyword) ? "|on" : "|off";
            VelkaEngine.Shader.DisableKeyword(keyword);
            seen += VelkaEngine.Shader.IsKeywordEnabled(keyword) ? "|on" : "|off";
            return seen;
        }

        public static void EnableKeyword(string keyword) { VelkaEngine.Shader.EnableKeyword(keyword); }

        // The name of the shader found, "null" when none is.
        public static string Find(string name)
        {
            VelkaEngine.Shader shader = VelkaEngine.Shader.Find(name);
            return shader == null ? "null" : shader.name;
        }

        public static string PropertyNumbers(string first, string second)
        {
            return VelkaEngine.Shader.PropertyToID(first) + "|" + VelkaEngine.Shader.PropertyToID(second) + "|" +
                   VelkaEngine.Shader.PropertyToID(first);
        }
    }
}
