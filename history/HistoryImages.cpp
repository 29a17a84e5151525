#include "history/HistoryImages.h"

#include <filesystem>
#include <map>
#include <mutex>

#include "core/CodeHistory.h"
#include "platform/foundation/Paths.h"
#include "platform/media/Drawing.h"
#include "platform/media/ImageFile.h"

namespace tesmora {

namespace {

// A plain badge in place of a missing picture: a rounded-looking square of the size the rows
// and the menu use.
std::shared_ptr<platform::Image> drawnBadge(const std::string& name) {
    auto ctx = platform::BitmapContext::create(32, 32);
    if (!ctx) return nullptr;
    ctx->setFillColor(0.3, 0.3, 0.3, 1);
    ctx->fillRect(4, 4, 24, 24);
    // A small mark that differs by name, so that two badges are told apart in a picture.
    const unsigned char first = name.empty() ? 'x' : static_cast<unsigned char>(name[0]);
    ctx->setFillColor(1, 1, 1, 1);
    ctx->fillRect(8 + double(first % 12), 12, 4, 8);
    return ctx->takeImage();
}

}  // namespace

std::shared_ptr<platform::Image> HistoryImages::imageNamed(const std::string& name) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<platform::Image>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    std::shared_ptr<platform::Image> image;
    // Names come from the application's own tables only (see kindIconName).
    const auto file = platform::Paths::resourcesDir() / "images" / (name + ".png");
    std::error_code ec;
    if (std::filesystem::is_regular_file(file, ec)) image = platform::loadImage(file.string()).image;
    if (!image) image = drawnBadge(name);
    cache[name] = image;
    return image;
}

std::string HistoryImages::kindIconName(const std::string& codeType) {
    std::string name = CodeHistory::isKnownCodeType(codeType) ? codeType : std::string(CodeKindLabel::Text);
    for (char& c : name)
        if (c == ' ') c = '_';
    return name;
}

std::shared_ptr<platform::Image> HistoryImages::colorizeImage(const std::shared_ptr<platform::Image>& image,
                                                              const platform::Color& color) {
    if (!image) return nullptr;
    const double w = image->pointWidth(), h = image->pointHeight();
    auto ctx = platform::BitmapContext::create(w, h, image->scale());
    if (!ctx) return nullptr;
    // Images draw upright in this context, so the flip of a bottom-up context is not needed.
    ctx->clipToMask(*image, 0, 0, w, h);
    ctx->setFillColor(color.red, color.green, color.blue, color.alpha);
    ctx->fillRect(0, 0, w, h);
    ctx->resetClip();
    ctx->setBlendMode(platform::BlendMode::Overlay);
    ctx->drawImage(*image, 0, 0, w, h);
    return ctx->takeImage();
}

}  // namespace tesmora
