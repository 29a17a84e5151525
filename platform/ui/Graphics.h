#pragma once
// Pictures of views: custom-drawn views (override View::drawRect, drawn with cairo through
// platform/media/Drawing's BitmapContext), a gradient view, and drawing a view tree into an
// image or a PNG file.
//
//   class WheelView : public View {                       // a colour wheel, say
//       void drawRect(BitmapContext& ctx, const Rect& r) const override { ... ctx.cairo() ... }
//       void touchesMoved(const Touch& t) override { pick(t.locationInView(this)); }
//   };
//   auto picture = drawViewHierarchy(*wheel);             // Image of the view and its subviews
//   writeViewPng(*wheel, "wheel.png");
//
// A view tree is drawn back to front: each visible view's background colour, its drawRect, a
// gradient view's gradient, an image view's image, then its subviews, each clipped to its
// bounds when it clips to bounds and faded by its alpha. Text is not drawn (the text rendering
// shows it).
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

// A view whose content is a linear gradient: colours at locations (0..1, spread evenly when
// none are given) along the line from startPoint to endPoint, in unit coordinates of the
// bounds ((0.5, 0) to (0.5, 1) by default: top to bottom). Rendered as
// "(gradient #ff0000 → #0000ff)".
class GradientView : public View {
public:
    explicit GradientView(Rect frame = {}) : View(frame) {}
    const std::vector<Color>& colors() const { return colors_; }
    void setColors(std::vector<Color> c) {
        colors_ = std::move(c);
        setNeedsDisplay();
    }
    const std::vector<double>& locations() const { return locations_; }
    void setLocations(std::vector<double> l) {
        locations_ = std::move(l);
        setNeedsDisplay();
    }
    Point startPoint() const { return start_; }
    void setStartPoint(Point p) { start_ = p; }
    Point endPoint() const { return end_; }
    void setEndPoint(Point p) { end_ = p; }
    void drawRect(BitmapContext& ctx, const Rect& rect) const override;
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "GradientView"; }

private:
    std::vector<Color> colors_;
    std::vector<double> locations_;
    Point start_{0.5, 0}, end_{0.5, 1};
};

// The view and its visible subviews drawn into an image of its bounds' size at `scale` pixels
// per point (null for an empty view).
std::shared_ptr<Image> drawViewHierarchy(const View& v, double scale = 1.0);
// The same written as a PNG file.
Result writeViewPng(const View& v, const std::filesystem::path& file, double scale = 1.0);

}  // namespace platform::ui
