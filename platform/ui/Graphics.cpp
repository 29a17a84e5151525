/*
 * Draws a view tree into a cairo bitmap and saves it as a picture. drawTree walks the tree depth
 * first. Each view goes into its own cairo group, which is then painted once with the view's
 * alpha. GradientView supplies one kind of custom content: it fills its bounds with a linear
 * gradient, and for the text rendering it lists its colours. drawViewHierarchy sizes the bitmap to
 * the root's bounds and starts the walk; writeViewPng then encodes the result and writes it to a
 * file.
 */
#include "platform/ui/Graphics.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>

#include "platform/foundation/Files.h"
#include "platform/media/Drawing.h"
#include "platform/media/Image.h"
#include "platform/media/ImageFile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Render.h"

namespace platform::ui {

namespace {
// Each channel is clamped to 0..1, scaled by 255 and rounded, so (1.0, 0.5, 0.0) gives 255, 128, 0
// and the result "#ff8000". The 16-byte buffer holds the 7 characters and the terminator.
std::string hex(const Color& c) {
    char b[16];
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    std::snprintf(b, sizeof b, "#%02x%02x%02x", byte(c.red), byte(c.green), byte(c.blue));
    return b;
}

// Draws v in its own bounds coordinates; the caller has already translated the context to match. A
// hidden view, or one with alpha below 0.01, is skipped together with all of its subviews.
void drawTree(const View& v, BitmapContext& ctx) {
    if (v.isHidden() || v.alpha() < 0.01) return;
    Rect b = v.bounds();
    cairo_t* cr = ctx.cairo();
    // The whole subtree draws into a temporary group, which is painted once with the view's alpha.
    // Overlapping children are therefore faded as one picture, not each on its own. The group also
    // saves cairo state, so the clip set next is undone when the group is popped.
    cairo_push_group(cr);
    if (v.clipsToBounds()) ctx.clipToRect(b.x(), b.y(), b.width(), b.height());
    if (auto bg = v.backgroundColor(); bg && bg->alpha > 0) {
        ctx.setFillColor(bg->red, bg->green, bg->blue, bg->alpha);
        ctx.fillRect(b.x(), b.y(), b.width(), b.height());
    }
    // The image is stretched to fill the bounds and is drawn over the background colour.
    if (auto* iv = dynamic_cast<const ImageView*>(&v); iv && iv->image())
        ctx.drawImage(*iv->image(), b.x(), b.y(), b.width(), b.height());
    // Saving around drawRect keeps a subclass's colour, transform or clip changes away from the
    // subviews drawn after it.
    ctx.saveState();
    v.drawRect(ctx, b);
    ctx.restoreState();
    for (auto& sv : v.subviews()) {
        ctx.saveState();
        Rect f = sv->frame();
        Rect sb = sv->bounds();
        // Example: frame origin (20, 30) and bounds origin (0, 10) give a shift of (20, 20). The
        // subview's bounds point (0, 10) then lands at (20, 30) in its parent.
        ctx.translate(f.x() - sb.x(), f.y() - sb.y());
        drawTree(*sv, ctx);
        ctx.restoreState();
    }
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, v.alpha());
}
}  // namespace

// --- GradientView

void GradientView::drawRect(BitmapContext& ctx, const Rect& rect) const {
    // With no colours nothing is drawn, but the background colour painted earlier still shows.
    if (colors_.empty()) return;
    cairo_t* cr = ctx.cairo();
    // Unit points map into the rect. For rect (0, 0, 100, 200), the default (0.5, 0)→(0.5, 1)
    // becomes (50, 0)→(50, 200).
    cairo_pattern_t* p =
        cairo_pattern_create_linear(rect.x() + start_.x * rect.width(), rect.y() + start_.y * rect.height(),
                                    rect.x() + end_.x * rect.width(), rect.y() + end_.y * rect.height());
    std::size_t n = colors_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A given location wins; otherwise colours are spread evenly. Three colours with no
        // locations give 0, 0.5 and 1, and a single colour sits at 0, so there is no division by
        // zero. Locations beyond the colour count are ignored.
        double at = i < locations_.size() ? locations_[i] : (n == 1 ? 0.0 : static_cast<double>(i) / (n - 1));
        const Color& c = colors_[i];
        cairo_pattern_add_color_stop_rgba(p, std::clamp(at, 0.0, 1.0), c.red, c.green, c.blue, c.alpha);
    }
    // cairo_save/restore keeps the gradient source from reaching later drawing. The pattern can be
    // destroyed after the fill.
    cairo_save(cr);
    cairo_rectangle(cr, rect.x(), rect.y(), rect.width(), rect.height());
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(p);
}

void GradientView::render(RenderContext& ctx) const {
    std::string s = "(gradient";
    for (std::size_t i = 0; i < colors_.size(); ++i) s += (i ? " → " : " ") + hex(colors_[i]);
    ctx.line(s + ")");
    renderSubviews(ctx);
}

// --- pictures

std::shared_ptr<Image> drawViewHierarchy(const View& v, double scale) {
    // The image has the size of the bounds. Translating by the negated bounds origin puts that
    // origin at pixel (0, 0).
    Rect b = v.bounds();
    auto ctx = BitmapContext::create(b.width(), b.height(), scale);
    if (!ctx) return nullptr;
    ctx->translate(-b.x(), -b.y());
    drawTree(v, *ctx);
    return ctx->takeImage();
}

// There are three separate failures, one each for drawing, encoding and writing, and each has its
// own message.
Result writeViewPng(const View& v, const std::filesystem::path& file, double scale) {
    auto image = drawViewHierarchy(v, scale);
    if (!image) return Result::failure("the view has no size to draw");
    auto png = encodePng(*image);
    if (!png) return Result::failure("the picture cannot be encoded as PNG: " + png.error().message);
    if (!writeFileAtomically(file, std::string_view(reinterpret_cast<const char*>(png->data()), png->size())))
        return Result::failure("cannot write " + file.string());
    return Result::success();
}

}  // namespace platform::ui
