/*
 * Builds a checker texture as a live Texture2D, serializes it into the description under the given
 * local ID and deletes it again.
 */
#include "Platform/Windows/Fixtures/CheckerTexture.h"

#include "Platform/Windows/Fixtures/GameWriting.h"
#include "Runtime/Serialize/Fixtures/SerializedFileWriter.h"
#include "Runtime/Textures/Texture2D.h"

void AddCheckerTexture(SerializedFileDescription& description, SInt64 localID, const char* name, int size, const uint8_t (&colours)[2][4])
{
    Texture2D* texture = ProduceObjectToWrite<Texture2D>(CLASS_ID(Texture2D));
    texture->SetName(name);
    texture->InitTexture(size, size, kTexFormatRGBA32, 0);
    uint8_t* pixels = texture->GetWritableImageData();
    // Rows are packed without gaps, four bytes a texel: at size 4, texel (1, 2) starts at byte (2
    // * 4 + 1) * 4 = 36 and takes colour 1.
    for (int j = 0; j < size; ++j)
        for (int i = 0; i < size; ++i)
            for (int c = 0; c < 4; ++c)
                pixels[(j * size + i) * 4 + c] = colours[(i + j) % 2][c];
    texture->SetFilterMode(0); // point
    texture->SetWrapMode(1);   // clamp
    AddObjectToDescription(description, *texture, localID);
    DeleteObjectUnlocked(texture);
}
