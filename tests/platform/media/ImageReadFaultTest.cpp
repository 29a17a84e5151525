// A picture file whose reading fails (a disk error, a file system gone away) is reported with the
// system's reason, not taken for a picture cut short.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <random>
#include <string>

#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "tests/support/FailingReads.h"
#include "tests/support/TestSupport.h"
#include "tests/support/symbols/PictureFiles.h"

namespace {

namespace fs = std::filesystem;

// A photo of colour noise: its pixels take many times the few kilobytes of its header.
std::shared_ptr<platform::Image> noise(int width, int height) {
    auto image = platform::Image::create(width, height, platform::PixelFormat::BGRX32);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image->setPixel(x, y,
                            platform::Pixel{static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                            static_cast<uint8_t>(random()), 255});
    return image;
}

TEST(ImageReadFault, AReadThatFailsGivesTheSystemsReason) {
    tesmora::test::TempDir dir;
    const auto photo = noise(256, 256);
    const fs::path png = dir.path() / "photo.png";
    const fs::path jpeg = dir.path() / "photo.jpg";
    ASSERT_TRUE(platform::writePng(*photo, png));
    ASSERT_TRUE(tesmora::test::writeFileBytes(jpeg, tesmora::test::encodeJpeg(*photo)));
    ASSERT_GT(fs::file_size(jpeg), 16384u);

    struct Case {
        const char* name;
        fs::path file;
        off_t failFrom;  // the first byte whose reading fails
        int error;
        bool headerRead;  // the header alone reads (readImageInfo)
    };
    const Case cases[] = {
        {"a PNG's first byte", png, 0, EIO, false},
        {"a PNG's pixels", png, 8192, EIO, true},
        {"a JPEG's first byte", jpeg, 0, EIO, false},
        {"a JPEG's pixels", jpeg, 8192, EIO, true},
        {"a JPEG on a file system gone away", jpeg, 8192, ESTALE, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(platform::loadImage(c.file));
        const std::string failing = fs::canonical(c.file).string();
        std::optional<tesmora::test::FailingReads> reads;
        reads.emplace([&](const std::string& path) { return path == failing; }, c.failFrom, c.error);
        const auto loaded = platform::loadImage(c.file);
        const auto info = platform::readImageInfo(c.file);
        reads.reset();

        const std::string reason = std::string(std::strerror(c.error)) + ": " + c.file.string();
        ASSERT_FALSE(loaded);
        EXPECT_EQ(loaded.error().kind, platform::Error::Kind::Io);
        EXPECT_EQ(loaded.error().message, reason);
        EXPECT_EQ(static_cast<bool>(info), c.headerRead);
        if (!info) {
            EXPECT_EQ(info.error().message, reason);
        }
        // Read again, the file is whole.
        EXPECT_TRUE(platform::loadImage(c.file));
    }
}

}  // namespace
