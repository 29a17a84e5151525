#include "platform/media/ImageFile.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>

namespace platform {

namespace {

// Files above this size are refused before they are read.
constexpr uintmax_t kMaxFileBytes = 512ull * 1024 * 1024;

ImageResult failure(std::string message) {
    return ImageResult{nullptr, std::move(message)};
}

std::string tooLarge(int64_t width, int64_t height) {
    return "image is too large (" + std::to_string(width) + " x " + std::to_string(height) + " pixels)";
}

void premultiplyBgra(Image& image) {
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const unsigned a = p[3];
            if (a == 255) continue;
            for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * a + 127) / 255);
        }
    }
}

// ---- PNG ------------------------------------------------------------------------------------

bool isPng(const std::vector<uint8_t>& bytes) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    return bytes.size() >= 8 && std::memcmp(bytes.data(), sig, 8) == 0;
}

std::string pngError(const png_image& image) {
    std::string message = image.message;
    if (message.find("end of data") != std::string::npos || message.find("EOF") != std::string::npos ||
        message.find("Read Error") != std::string::npos || message.find("Not enough image data") != std::string::npos)
        return "image data is truncated (PNG)";
    return "image data is corrupt (PNG: " + message + ")";
}

ImageResult decodePng(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string error = pngError(image);
        png_image_free(&image);
        return failure(error);
    }
    if (image.width == 0 || image.height == 0) {
        png_image_free(&image);
        return failure("image has no pixels");
    }
    if (static_cast<int64_t>(image.width) * image.height > maxPixels) {
        auto error = tooLarge(image.width, image.height);
        png_image_free(&image);
        return failure(error);
    }
    const bool grey = (image.format & (PNG_FORMAT_FLAG_COLOR | PNG_FORMAT_FLAG_ALPHA)) == 0;
    image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
    std::shared_ptr<Image> out;
    try {
        out = std::make_shared<Image>(static_cast<int>(image.width), static_cast<int>(image.height),
                                      grey ? PixelFormat::Grey8 : PixelFormat::BGRA32);
    } catch (const std::exception&) {
        png_image_free(&image);
        return failure(tooLarge(image.width, image.height));
    }
    if (!png_image_finish_read(&image, nullptr, out->data(), out->stride(), nullptr)) {
        std::string error = pngError(image);
        png_image_free(&image);
        return failure(error);
    }
    if (!grey) premultiplyBgra(*out);
    return ImageResult{out, {}};
}

// ---- JPEG -----------------------------------------------------------------------------------

bool isJpeg(const std::vector<uint8_t>& bytes) {
    return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
    bool truncated = false;
    char message[JMSG_LENGTH_MAX] = {};
};

void jpegErrorExit(j_common_ptr cinfo) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegEmitMessage(j_common_ptr cinfo, int level) {
    auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    if (level < 0) {
        // A warning. Running out of data means the file was cut short: the decoder would
        // otherwise fill the rest of the picture with grey and report success.
        if (cinfo->err->msg_code == JWRN_JPEG_EOF) err->truncated = true;
        cinfo->err->num_warnings++;
    }
}

std::string jpegError(const JpegErrorManager& err) {
    if (err.truncated || err.pub.msg_code == JERR_INPUT_EOF || err.pub.msg_code == JERR_INPUT_EMPTY)
        return "image data is truncated (JPEG)";
    return std::string("image data is corrupt (JPEG: ") + err.message + ")";
}

ImageResult decodeJpeg(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.emit_message = jpegEmitMessage;
    // Everything that must survive a longjmp lives outside this frame's registers.
    std::shared_ptr<Image> out;
    std::string error;
    std::vector<uint8_t> cmykRow;

    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return failure(jpegError(err));
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return failure(jpegError(err));
    }
    if (cinfo.image_width == 0 || cinfo.image_height == 0) {
        jpeg_destroy_decompress(&cinfo);
        return failure("image has no pixels");
    }
    if (static_cast<int64_t>(cinfo.image_width) * cinfo.image_height > maxPixels) {
        error = tooLarge(cinfo.image_width, cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return failure(error);
    }
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    try {
        out = std::make_shared<Image>(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                                      grey ? PixelFormat::Grey8 : PixelFormat::BGRA32);
    } catch (const std::exception&) {
        error = tooLarge(cinfo.output_width, cinfo.output_height);
        jpeg_destroy_decompress(&cinfo);
        return failure(error);
    }
    if (cmyk) cmykRow.resize(static_cast<size_t>(cinfo.output_width) * 4);
    // Adobe writes CMYK inverted; so do nearly all CMYK JPEGs.
    const bool adobeInverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        uint8_t* dest = out->row(static_cast<int>(cinfo.output_scanline));
        JSAMPROW rowPtr = cmyk ? cmykRow.data() : dest;
        jpeg_read_scanlines(&cinfo, &rowPtr, 1);
        if (cmyk) {
            for (JDIMENSION x = 0; x < cinfo.output_width; ++x) {
                unsigned c = cmykRow[x * 4], m = cmykRow[x * 4 + 1], y = cmykRow[x * 4 + 2], k = cmykRow[x * 4 + 3];
                if (!adobeInverted) {
                    c = 255 - c;
                    m = 255 - m;
                    y = 255 - y;
                    k = 255 - k;
                }
                dest[x * 4 + 0] = static_cast<uint8_t>(y * k / 255);
                dest[x * 4 + 1] = static_cast<uint8_t>(m * k / 255);
                dest[x * 4 + 2] = static_cast<uint8_t>(c * k / 255);
                dest[x * 4 + 3] = 255;
            }
        }
        if (err.truncated) break;
    }
    if (err.truncated) {
        jpeg_destroy_decompress(&cinfo);
        return failure(jpegError(err));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    if (err.truncated) return failure(jpegError(err));
    const int orientation = jpegExifOrientation(bytes.data(), bytes.size());
    return ImageResult{applyExifOrientation(out, orientation), {}};
}

// ---- EXIF -----------------------------------------------------------------------------------

struct TiffReader {
    const uint8_t* data;
    size_t size;
    bool littleEndian;
    bool u16(size_t at, unsigned& v) const {
        if (at + 2 > size) return false;
        v = littleEndian ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        if (at + 4 > size) return false;
        const uint8_t* p = data + at;
        v = littleEndian ? uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24
                         : uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        return true;
    }
};

int exifOrientationInTiff(const uint8_t* tiff, size_t size) {
    if (size < 8) return 1;
    TiffReader r{tiff, size, false};
    if (tiff[0] == 'I' && tiff[1] == 'I')
        r.littleEndian = true;
    else if (!(tiff[0] == 'M' && tiff[1] == 'M'))
        return 1;
    unsigned magic = 0;
    uint32_t ifd = 0;
    if (!r.u16(2, magic) || magic != 42 || !r.u32(4, ifd)) return 1;
    unsigned count = 0;
    if (!r.u16(ifd, count)) return 1;
    for (unsigned i = 0; i < count; ++i) {
        const size_t entry = static_cast<size_t>(ifd) + 2 + static_cast<size_t>(i) * 12;
        unsigned tag = 0, type = 0, value = 0;
        uint32_t n = 0;
        if (!r.u16(entry, tag) || !r.u16(entry + 2, type) || !r.u32(entry + 4, n)) return 1;
        if (tag != 0x0112) continue;
        if (type != 3 || n < 1 || !r.u16(entry + 8, value)) return 1;
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

}  // namespace

int jpegExifOrientation(const uint8_t* data, size_t size) {
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8) return 1;
    size_t pos = 2;
    while (pos + 4 <= size) {
        if (data[pos] != 0xFF) return 1;
        const uint8_t marker = data[pos + 1];
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)  // start of scan or end of image: no more headers
            return 1;
        const size_t length = static_cast<size_t>(data[pos + 2]) << 8 | data[pos + 3];
        if (length < 2 || pos + 2 + length > size) return 1;
        const uint8_t* segment = data + pos + 4;
        const size_t segmentSize = length - 2;
        if (marker == 0xE1 && segmentSize >= 6 && std::memcmp(segment, "Exif\0\0", 6) == 0)
            return exifOrientationInTiff(segment + 6, segmentSize - 6);
        pos += 2 + length;
    }
    return 1;
}

std::shared_ptr<Image> applyExifOrientation(const std::shared_ptr<Image>& image, int orientation) {
    if (!image || orientation < 2 || orientation > 8) return image;
    const int w = image->width(), h = image->height();
    const bool swapSides = orientation >= 5;
    auto out = std::make_shared<Image>(swapSides ? h : w, swapSides ? w : h, image->format(), 0, image->scale());
    const int bpp = image->bytesPerPixel();
    for (int oy = 0; oy < out->height(); ++oy) {
        uint8_t* dest = out->row(oy);
        for (int ox = 0; ox < out->width(); ++ox, dest += bpp) {
            int sx = ox, sy = oy;
            switch (orientation) {
            case 2:
                sx = w - 1 - ox;
                sy = oy;
                break;  // mirrored
            case 3:
                sx = w - 1 - ox;
                sy = h - 1 - oy;
                break;  // upside down
            case 4:
                sx = ox;
                sy = h - 1 - oy;
                break;  // mirrored vertically
            case 5:
                sx = oy;
                sy = ox;
                break;  // transposed
            case 6:
                sx = oy;
                sy = h - 1 - ox;
                break;  // turned a quarter clockwise
            case 7:
                sx = w - 1 - oy;
                sy = h - 1 - ox;
                break;  // transversed
            case 8:
                sx = w - 1 - oy;
                sy = ox;
                break;  // turned a quarter anticlockwise
            }
            std::memcpy(dest, image->row(sy) + static_cast<size_t>(sx) * bpp, bpp);
        }
    }
    return out;
}

ImageResult decodeImageData(const std::vector<uint8_t>& bytes, int64_t maxPixels) {
    if (bytes.empty()) return failure("image data is empty");
    if (isPng(bytes)) return decodePng(bytes, maxPixels);
    if (isJpeg(bytes)) return decodeJpeg(bytes, maxPixels);
    return failure("image data is not a PNG or JPEG image");
}

ImageResult loadImage(const std::string& path, int64_t maxPixels) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status)) return failure("image file not found: " + path);
    if (!std::filesystem::is_regular_file(status)) return failure("not an image file: " + path);
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return failure("cannot read image file: " + path);
    if (size == 0) return failure("image file is empty: " + path);
    if (size > kMaxFileBytes) return failure("image file is too large: " + path);
    std::ifstream in(path, std::ios::binary);
    if (!in) return failure("cannot open image file: " + path);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size));
    if (in.gcount() != static_cast<std::streamsize>(size)) return failure("cannot read image file: " + path);
    ImageResult result = decodeImageData(bytes, maxPixels);
    if (!result) result.error += ": " + path;
    return result;
}

std::vector<uint8_t> encodePng(const Image& image) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width());
    png.height = static_cast<png_uint_32>(image.height());

    // libpng wants straight (not premultiplied) colour in R, G, B(, A) order.
    const bool grey = image.format() == PixelFormat::Grey8;
    const bool alpha = hasAlpha(image.format());
    png.format = grey ? PNG_FORMAT_GRAY : alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    const int channels = grey ? 1 : alpha ? 4 : 3;
    const size_t rowBytes = static_cast<size_t>(image.width()) * channels;
    std::vector<uint8_t> pixels(rowBytes * image.height());
    for (int y = 0; y < image.height(); ++y) {
        uint8_t* out = pixels.data() + rowBytes * y;
        if (grey) {
            std::memcpy(out, image.row(y), rowBytes);
            continue;
        }
        for (int x = 0; x < image.width(); ++x, out += channels) {
            const Pixel p = image.pixel(x, y);
            if (alpha && p.a != 255) {
                auto straight = [&](uint8_t v) {
                    return p.a == 0 ? uint8_t{0} : static_cast<uint8_t>(std::min(255, (v * 255 + p.a / 2) / p.a));
                };
                out[0] = straight(p.r);
                out[1] = straight(p.g);
                out[2] = straight(p.b);
            } else {
                out[0] = p.r;
                out[1] = p.g;
                out[2] = p.b;
            }
            if (alpha) out[3] = p.a;
        }
    }
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(png, size, 0, pixels.data(), static_cast<png_int_32>(rowBytes), nullptr)) {
        png_image_free(&png);
        return {};
    }
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, pixels.data(), static_cast<png_int_32>(rowBytes),
                                   nullptr)) {
        png_image_free(&png);
        return {};
    }
    bytes.resize(size);
    return bytes;
}

WriteResult writePng(const Image& image, const std::string& path) {
    const std::vector<uint8_t> bytes = encodePng(image);
    if (bytes.empty()) return WriteResult{false, "cannot encode the image as PNG"};
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return WriteResult{false, "cannot create file: " + path};
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::remove(path.c_str());
        return WriteResult{false, "cannot write file: " + path};
    }
    return WriteResult{true, {}};
}

}  // namespace platform
