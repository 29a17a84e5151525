#pragma once
// Drawing into bitmaps: a bitmap context over a cairo image surface. (PNG bytes: ImageFile.h.)
//
// Coordinates are in points with the origin at the top left and y growing downwards; a context
// made at scale s has s × s pixels per point. Images draw upright, so no flip is needed before
// drawing an image. Colours are given as red, green, blue and alpha components in 0..1 (not
// premultiplied).
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/media/Image.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

// How a drawing operation combines with what the context holds (the usual blend modes and
// Porter-Duff operators).
enum class BlendMode {
    Normal,
    Multiply,
    Screen,
    Overlay,
    Darken,
    Lighten,
    ColorDodge,
    ColorBurn,
    SoftLight,
    HardLight,
    Difference,
    Exclusion,
    Hue,
    Saturation,
    Color,
    Luminosity,
    Clear,
    Copy,
    SourceIn,
    SourceOut,
    SourceAtop,
    DestinationOver,
    DestinationIn,
    DestinationOut,
    DestinationAtop,
    Xor,
    PlusLighter,
};

// Image sampling when an image is drawn at another size. None picks the nearest pixel, so
// enlarged pixels stay sharp squares.
enum class InterpolationQuality { Default, None, Low, Medium, High };

class BitmapContext {
public:
    // A context of width × height points at `scale` pixels per point (pixel sizes are rounded
    // up), cleared to transparent (or to opaque black when `opaque`). The format of the pixels is
    // BGRA32, or BGRX32 when opaque; Grey8 draws in colour and gives grey images. Answers an
    // empty pointer for a non-positive or non-finite size or scale, or a size beyond the
    // image limits.
    static std::unique_ptr<BitmapContext> create(double width, double height, double scale = 1.0, bool opaque = false,
                                                 PixelFormat format = PixelFormat::BGRA32);
    // The same with pixels left unspecified, for a caller that paints every pixel first (with
    // BlendMode::Copy, or an opaque colour): no time goes into clearing a picture about to be
    // covered.
    static std::unique_ptr<BitmapContext> createForOverwrite(double width, double height, double scale = 1.0,
                                                             bool opaque = false,
                                                             PixelFormat format = PixelFormat::BGRA32);
    // A context whose pixels start as a copy of `image` (same pixel size, scale and format;
    // RGBA32 becomes BGRA32).
    static std::unique_ptr<BitmapContext> withContentsOf(const Image& image);

    ~BitmapContext();
    BitmapContext(const BitmapContext&) = delete;
    BitmapContext& operator=(const BitmapContext&) = delete;

    int pixelWidth() const { return pixelWidth_; }
    int pixelHeight() const { return pixelHeight_; }
    double scale() const { return scale_; }
    // Size in points.
    double width() const { return pixelWidth_ / scale_; }
    double height() const { return pixelHeight_ / scale_; }

    // Graphics state: transform, colours, blend mode, alpha, interpolation, antialiasing and
    // clip are saved and restored together.
    void saveState();
    void restoreState();

    void translate(double tx, double ty);
    void scaleBy(double sx, double sy);

    void setFillColor(double red, double green, double blue, double alpha = 1.0);
    void setBlendMode(BlendMode mode);
    void setAlpha(double alpha);
    void setInterpolationQuality(InterpolationQuality quality);
    void setShouldAntialias(bool antialias);

    // Fills a rectangle with the fill colour in the current blend mode.
    void fillRect(double x, double y, double width, double height);
    // Fills the whole context (in the current transform's coordinates of the context's bounds).
    void fillAll();
    // Makes a rectangle transparent (opaque black in an opaque context), whatever the blend mode.
    void clearRect(double x, double y, double width, double height);
    // Draws an image scaled into a rectangle, upright, with the current interpolation quality.
    void drawImage(const Image& image, double x, double y, double width, double height);

    // Narrows the clip to a rectangle.
    void clipToRect(double x, double y, double width, double height);
    // Narrows the clip by a mask image laid over a rectangle: the mask's alpha where it has
    // alpha, else its grey value (white lets drawing through, black keeps it out). Outside the
    // rectangle nothing is drawn. The mask clip lasts until the state that was current before it
    // is restored, or until resetClip().
    void clipToMask(const Image& mask, double x, double y, double width, double height);
    // Drops every clip.
    void resetClip();

    // A copy of the context's pixels as an image (the context's format and scale).
    std::shared_ptr<Image> image() const;
    // The context's pixels themselves, without a copy; the context is finished and further
    // drawing does nothing (image() and takeImage() then answer an empty pointer).
    std::shared_ptr<Image> takeImage();

    // The underlying cairo context, for drawing this interface does not cover.
    cairo_t* cairo() const { return cr(); }

private:
    BitmapContext() = default;
    static std::unique_ptr<BitmapContext> make(double width, double height, double scale, bool opaque,
                                               PixelFormat format, bool cleared);
    struct State;
    template <typename Draw>
    void paintThroughMask(Draw draw);
    // The cairo context over the pixels, made on first need: a context that is only filled with
    // solid rectangles on whole pixels (a code's modules) paints its pixels itself, and cairo is
    // then never loaded.
    cairo_t* cr() const;
    bool fillPixels(double x0, double y0, double x1, double y1);

    std::shared_ptr<Image> pixels_;  // the surface's memory (BGRA32 or BGRX32)
    mutable cairo_surface_t* surface_ = nullptr;
    mutable cairo_t* cr_ = nullptr;
    int pixelWidth_ = 0;
    int pixelHeight_ = 0;
    double scale_ = 1.0;
    PixelFormat format_ = PixelFormat::BGRA32;
    std::vector<std::shared_ptr<State>> saved_;
    std::shared_ptr<State> state_;
};

}  // namespace platform
