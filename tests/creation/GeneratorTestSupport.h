#pragma once
// Reading back what the generator writes: SVG text and half-block text drawn as pictures for
// the decoder, zip archives opened with minizip's reader, mail files split into their parts, the
// placement of the picture on a printed PDF page, and where a symbol lies in a picture and how
// many pixels its modules have.
#include <unzip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/media/Drawing.h"
#include "platform/media/Image.h"

namespace tesmora::test {

inline std::string readFileText(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The SVG text of a drawing as a picture: its background square and its rects, one pixel a point.
inline std::shared_ptr<platform::Image> rasterizeSvg(const std::string& svg) {
    std::smatch m;
    if (!std::regex_search(svg, m, std::regex("width=\"(\\d+)px\""))) return nullptr;
    const int side = std::stoi(m[1]);
    auto context = platform::BitmapContext::create(side, side, 1.0, true);
    if (!context) return nullptr;
    auto fill = [&](const std::string& hex) {
        const unsigned long v = std::stoul(hex.substr(1), nullptr, 16);
        context->setFillColor(((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0);
    };
    if (std::regex_search(svg, m, std::regex("<path fill=\"(#[0-9A-F]{6})\""))) fill(m[1]);
    context->fillAll();
    static const std::regex rect(
        "<rect x=\"(\\d+)\" y=\"(\\d+)\" fill=\"(#[0-9A-F]{6})\" width=\"(\\d+)\" height=\"(\\d+)\"/>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), rect); it != std::sregex_iterator(); ++it) {
        fill((*it)[3]);
        context->fillRect(std::stoi((*it)[1]), std::stoi((*it)[2]), std::stoi((*it)[4]), std::stoi((*it)[5]));
    }
    return context->takeImage();
}

// Half-block lines as a terminal with light text on a dark ground shows them: each character is
// one module wide and two high, `pixels` pixels a module, with a dark border around.
inline std::shared_ptr<platform::Image> halfBlockPicture(const std::vector<std::string>& lines, int pixels = 6) {
    std::vector<std::vector<std::pair<bool, bool>>> cells;  // (top light, bottom light)
    size_t width = 0;
    for (const std::string& line : lines) {
        std::vector<std::pair<bool, bool>> row;
        for (size_t i = 0; i < line.size();) {
            if (line.compare(i, 3, "█") == 0) {
                row.push_back({true, true});
                i += 3;
            } else if (line.compare(i, 3, "▀") == 0) {
                row.push_back({true, false});
                i += 3;
            } else if (line.compare(i, 3, "▄") == 0) {
                row.push_back({false, true});
                i += 3;
            } else {
                row.push_back({false, false});
                i += 1;
            }
        }
        width = std::max(width, row.size());
        cells.push_back(std::move(row));
    }
    const int border = 4 * pixels;
    const int w = static_cast<int>(width) * pixels + 2 * border;
    const int h = static_cast<int>(cells.size()) * 2 * pixels + 2 * border;
    auto image = platform::Image::create(w, h, platform::PixelFormat::Grey8);
    image->fill({0, 0, 0, 255});
    for (size_t r = 0; r < cells.size(); ++r) {
        for (size_t c = 0; c < cells[r].size(); ++c) {
            for (int half = 0; half < 2; ++half) {
                const bool light = half == 0 ? cells[r][c].first : cells[r][c].second;
                if (!light) continue;
                for (int y = 0; y < pixels; ++y)
                    for (int x = 0; x < pixels; ++x)
                        image->setPixel(border + static_cast<int>(c) * pixels + x,
                                        border + (static_cast<int>(r) * 2 + half) * pixels + y, {255, 255, 255, 255});
            }
        }
    }
    return image;
}

// The entries of a zip archive in their order, with their bytes and whether they were deflated
// at the strongest level.
struct ZipEntry {
    std::string name;
    std::vector<uint8_t> data;
    bool deflated = false;
    bool maximumCompression = false;
};
inline std::optional<std::vector<ZipEntry>> readZip(const std::filesystem::path& path) {
    unzFile zip = unzOpen(path.string().c_str());
    if (!zip) return std::nullopt;
    std::vector<ZipEntry> entries;
    for (int rc = unzGoToFirstFile(zip); rc == UNZ_OK; rc = unzGoToNextFile(zip)) {
        unz_file_info info;
        char name[512];
        if (unzGetCurrentFileInfo(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) break;
        ZipEntry entry;
        entry.name = name;
        entry.deflated = info.compression_method == Z_DEFLATED;
        entry.maximumCompression = (info.flag & 6) == 2;
        entry.data.resize(info.uncompressed_size);
        if (unzOpenCurrentFile(zip) != UNZ_OK) break;
        const int read = unzReadCurrentFile(zip, entry.data.data(), static_cast<unsigned>(entry.data.size()));
        unzCloseCurrentFile(zip);
        if (read != static_cast<int>(entry.data.size())) break;
        entries.push_back(std::move(entry));
    }
    unzClose(zip);
    return entries;
}

inline std::vector<uint8_t> base64Decode(const std::string& text) {
    std::vector<uint8_t> out;
    int value = 0, bits = 0;
    for (char c : text) {
        int d;
        if (c >= 'A' && c <= 'Z')
            d = c - 'A';
        else if (c >= 'a' && c <= 'z')
            d = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            d = c - '0' + 52;
        else if (c == '+')
            d = 62;
        else if (c == '/')
            d = 63;
        else
            continue;
        value = (value << 6) | d;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((value >> bits) & 255));
        }
    }
    return out;
}

// The parts of a written mail (multipart/mixed): their headers and decoded bodies, in order.
struct MailPart {
    std::map<std::string, std::string> headers;
    std::vector<uint8_t> body;
    std::string text() const { return std::string(body.begin(), body.end()); }
};
inline std::vector<MailPart> mailParts(const std::string& eml) {
    std::smatch m;
    std::vector<MailPart> parts;
    if (!std::regex_search(eml, m, std::regex("boundary=\"([^\"]+)\""))) return parts;
    const std::string boundary = "--" + m[1].str();
    size_t pos = eml.find(boundary);
    while (pos != std::string::npos) {
        pos += boundary.size();
        if (eml.compare(pos, 2, "--") == 0) break;
        const size_t next = eml.find(boundary, pos);
        const std::string chunk = eml.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        const size_t split = chunk.find("\r\n\r\n");
        MailPart part;
        std::istringstream headers(chunk.substr(0, split));
        for (std::string line; std::getline(headers, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            const size_t colon = line.find(':');
            if (colon != std::string::npos) part.headers[line.substr(0, colon)] = line.substr(colon + 2);
        }
        part.body = base64Decode(chunk.substr(split + 4));
        parts.push_back(std::move(part));
        pos = next;
    }
    return parts;
}

// Where a printed PDF page draws its one picture: the page's size, the picture's pixel size and
// the rectangle it covers on the page (points, origin at the top left).
struct PrintedPicture {
    double pageWidth = 0, pageHeight = 0;
    int pixelWidth = 0, pixelHeight = 0;
    double x = 0, y = 0, width = 0, height = 0;
};
inline std::optional<PrintedPicture> printedPicture(const std::filesystem::path& pdfFile) {
    const std::string pdf = readFileText(pdfFile);
    PrintedPicture p;
    std::smatch m;
    if (!std::regex_search(pdf, m, std::regex("/MediaBox \\[ 0 0 ([0-9.]+) ([0-9.]+) \\]"))) return std::nullopt;
    p.pageWidth = std::stod(m[1]);
    p.pageHeight = std::stod(m[2]);
    if (!std::regex_search(pdf, m, std::regex("/Subtype /Image\\s+/Width (\\d+)\\s+/Height (\\d+)")))
        return std::nullopt;
    p.pixelWidth = std::stoi(m[1]);
    p.pixelHeight = std::stoi(m[2]);
    // The page's drawing: every deflated stream is tried for the placement of the picture.
    for (size_t pos = 0; (pos = pdf.find("stream", pos)) != std::string::npos;) {
        if (pos >= 3 && pdf.compare(pos - 3, 3, "end") == 0) {
            pos += 6;
            continue;
        }
        size_t start = pos + 6;
        if (pdf[start] == '\r') ++start;
        if (pdf[start] == '\n') ++start;
        const size_t end = pdf.find("endstream", start);
        if (end == std::string::npos) break;
        std::string out(1 << 16, '\0');
        uLongf length = out.size();
        if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                       reinterpret_cast<const Bytef*>(pdf.data()) + start, end - start) == Z_OK) {
            out.resize(length);
            static const std::regex place(
                "([-0-9.]+) 0 0 ([-0-9.]+) ([-0-9.]+) ([-0-9.]+) cm\\s+(/a\\d+ gs )?/x\\d+ Do");
            if (std::regex_search(out, m, place)) {
                const double a = std::stod(m[1]), d = std::stod(m[2]), e = std::stod(m[3]), f = std::stod(m[4]);
                // The content is drawn with y flipped (1 0 0 -1 0 H cm): a negative d runs down from f.
                p.x = e;
                p.width = a;
                p.height = std::abs(d);
                p.y = d < 0 ? f + d : f;
                return p;
            }
        }
        pos = end + 9;
    }
    return std::nullopt;
}

// Where a symbol `symbolModules` wide (its quiet zone left out) lies in a picture of it, measured
// from its dark (opaque and dark red) pixels.
struct MeasuredCode {
    int module = 0;                                // pixels a module (0 when the modules are not whole pixels)
    int left = 0, right = 0, top = 0, bottom = 0;  // light pixels outside the symbol on each side
    bool evenTiming = false;                       // the timing row's modules all `module` pixels wide
};
inline MeasuredCode measureCode(const platform::Image& picture, int symbolModules) {
    const auto dark = [&](int x, int y) {
        const platform::Pixel p = picture.pixel(x, y);
        return p.a >= 128 && p.r < 128;
    };
    const int w = picture.width(), h = picture.height();
    MeasuredCode m;
    int first = -1, last = -1;
    for (int y = 0; y < h && first < 0; ++y)
        for (int x = 0; x < w; ++x)
            if (dark(x, y)) {
                first = y;
                break;
            }
    for (int y = h - 1; y >= 0 && last < 0; --y)
        for (int x = 0; x < w; ++x)
            if (dark(x, y)) {
                last = y;
                break;
            }
    if (first < 0) return m;
    // The top edge of the upper finder patterns: seven dark modules from the left, seven to the right.
    int x0 = 0;
    while (!dark(x0, first)) ++x0;
    int x1 = w - 1;
    while (!dark(x1, first)) --x1;
    int run = 0;
    while (dark(x0 + run, first)) ++run;
    m.left = x0;
    m.right = w - 1 - x1;
    m.top = first;
    m.bottom = h - 1 - last;
    if (run % 7 != 0 || (x1 - x0 + 1) != run / 7 * symbolModules) return m;
    m.module = run / 7;
    // Row 6 of the symbol: dark and light modules in turn between the finder patterns.
    const int k = m.module, y = first + 6 * k + k / 2;
    m.evenTiming = true;
    for (int i = 8; i < symbolModules - 8; ++i)
        for (int x = x0 + i * k; x < x0 + (i + 1) * k; ++x) m.evenTiming = m.evenTiming && dark(x, y) == (i % 2 == 0);
    return m;
}

}  // namespace tesmora::test
