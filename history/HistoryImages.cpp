#include "history/HistoryImages.h"

#include "core/CodeHistory.h"
#include "platform/media/Drawing.h"

namespace tesmora {

std::shared_ptr<platform::Image> HistoryImages::imageNamed(const std::string& name) {
    // Names come from the application's own tables only (see kindIconName).
    return platform::Image::named(name);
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
