/*
 * Writes RGBA pixels as PNG and reads PNG files back into RGBA, both through libpng.
 * WriteTestImagePng builds a path from the running test's name and leaves the writing to
 * WritePngFile, which removes the file again after a failure. Reading uses libpng's simplified
 * interface and reports failure in the result.
 */
#include "TestSupport/TestImage.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <png.h>

bool WritePngFile(const std::string& path, int width, int height, const uint8_t* rgba)
{
    if (width <= 0 || height <= 0 || rgba == nullptr)
        return false;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
    {
        std::fprintf(stderr, "WritePngFile: cannot open %s\n", path.c_str());
        return false;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    // Kept across libpng's longjmp.
    volatile bool ok = false;
    // On an error libpng jumps back to this setjmp, which then returns nonzero: the block is
    // skipped, ok stays false and the cleanup below still runs.
    if (info != nullptr && setjmp(png_jmpbuf(png)) == 0)
    {
        png_init_io(png, file);
        png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGBA,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // Rows are packed without padding: at width 3, row 2 starts at byte 2 * 3 * 4 = 24.
        for (int y = 0; y < height; ++y)
            png_write_row(png, const_cast<png_bytep>(rgba + static_cast<size_t>(y) * static_cast<size_t>(width) * 4));
        png_write_end(png, nullptr);
        ok = true;
    }
    png_destroy_write_struct(png != nullptr ? &png : nullptr, info != nullptr ? &info : nullptr);
    bool written = ok;
    // Closing flushes buffered data, so a full disk may show up only here.
    if (std::fclose(file) != 0)
        written = false;
    if (!written)
        std::remove(path.c_str());
    return written;
}

std::string WriteTestImagePng(const std::string& name, int width, int height, const uint8_t* rgba)
{
    std::string stem = "image";
    if (const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info())
        stem = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised tests have slashes in their names, which would act as folders:
    // Sizes/Image.Writes/0 becomes Sizes_Image.Writes_0.
    for (char& c : stem)
        if (c == '/')
            c = '_';
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error) / "test-images";
    std::filesystem::create_directories(folder, error);
    std::string path = (folder / (stem + "-" + name + ".png")).string();
    return WritePngFile(path, width, height, rgba) ? path : std::string();
}

DecodedPng ReadPngFile(const std::string& path)
{
    DecodedPng out;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
    {
        out.error = image.message;
        return out;
    }
    // The file's own format must be read before the next line replaces it with the requested one.
    out.alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    image.format = PNG_FORMAT_RGBA;
    out.width = int(image.width);
    out.height = int(image.height);
    // The size follows from the format set above: 3 by 2 pixels need 24 bytes.
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    out.ok = png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr) != 0;
    if (!out.ok)
        out.error = image.message;
    png_image_free(&image);
    return out;
}
