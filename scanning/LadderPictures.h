#pragma once
// The pictures the album ladder decodes at one size: the photo scaled (aspect fill, nearest
// pixel) so that its shorter side is the size, its inverted copy, its sharpened copy and the
// inverted sharpened copy.
//
// The decoder reads a picture only through its grey subset: at most 360 pixels on the shorter
// side, each subset pixel the picture pixel under its centre. So the pictures are made at the
// subset's resolution, directly from the photo: each subset pixel is computed from the photo
// pixels the scaled (and sharpened, inverted) picture would hold there, with the same arithmetic
// the full-size picture and its grey copy would have given. Nothing is drawn at the scaled size:
// a photo smaller than the size is not enlarged pixel by pixel, and a 5-megapixel photo costs a
// few hundred thousand samples per pass instead of whole-picture copies.
//
// Each picture is a Grey8 image of the subset's pixel size (its scale is subset pixels per
// point of the scaled size), with rows padded to 16 bytes, which a decoder told that the picture
// is its subset (Decoder::setPictureIsSubset) reads as it is.
//
// What every size reads of one photo is worked out once per photo (LadderPictures::prepare):
// whether all its pixels are alike and, for a photo of at most 720 pixels on its shorter side
// (at most four photo pixels a sample of the largest pictures) and of at most about 11
// megapixels, each pixel's grey value, that of its inverted copy and its colour as the sharpened
// copy maps it, each made when first needed. A picture is then a gather of those values; any
// other photo is sampled pixel by pixel instead, with the same arithmetic.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/media/Image.h"
#include "scanning/Decoder.h"

namespace platform {
struct ImageFileInfo;
}

namespace tesmora {

class LadderPictures {
public:
    // What the sizes of the ladder share of one photo. Not for use by several threads at once.
    class Photo;
    static std::shared_ptr<const Photo> prepare(std::shared_ptr<const platform::Image> photo);

    // The most heap the pictures of one size may take, with their readers' bitmaps; and the most
    // that heapNeeded answers.
    static constexpr std::size_t kHeapCeiling = std::size_t{256} << 20;

    // About how much fresh heap an album decode of the photo takes at most, its largest size
    // given: the values prepared for a photo (above) and the black and white and the reader's
    // bitmap of the full-size passes for it, the pictures of the largest size alive at once and
    // the readers' bitmaps of them; nothing for a photo whose pictures are not made (below).
    // Never more than kHeapCeiling.
    static std::size_t heapNeeded(const platform::Image& photo, double largestSize);
    // The same before the photo is read, from its file's header, with the photo's own pixels
    // when they are a block of the heap (platform::kLargestHeapBlock).
    static std::size_t heapNeeded(const platform::ImageFileInfo& file, double largestSize);

    // The photo scaled so that its shorter side is `size` (the longer one in proportion, whole
    // pixels rounded up). Null pictures come from a photo without pixels, and from one so much
    // longer than wide that the pictures of this size would take more than kHeapCeiling (its
    // size is then 0 × 0).
    LadderPictures(std::shared_ptr<const Photo> photo, double size);
    LadderPictures(std::shared_ptr<const platform::Image> photo, double size);
    ~LadderPictures();

    // The scaled size in pixels, as the picture would be drawn.
    int width() const { return width_; }
    int height() const { return height_; }

    enum class Kind { Resized, Inverted, Sharpened, SharpenedInverted };
    // The picture of a pass, made anew on each call. (The inverted copy of the sharpened picture
    // is made with it and handed out by the next call for it.)
    std::shared_ptr<platform::Image> picture(Kind kind) const;

    // The grey copy of a whole photo and of its inverted copy at the photo's own size (what the
    // last passes, after the ladder, read): the decoder's grey values for it, and those of its
    // inverted copy.
    static std::shared_ptr<platform::Image> fullSizeGrey(const platform::Image& photo, bool inverted);

    // Grey pictures for the passes after the ladder, each of the same size and scale as the grey
    // picture it is made from:
    // - the values stretched so that the darkest and lightest hundredth span 0 … 255 (a print
    //   in low contrast);
    // - each value set against the mean and spread of its neighbourhood, `radius` pixels each way
    //   (light that changes across the print: a glare, a shadow);
    // - a small blur (sensor grain).
    static std::shared_ptr<platform::Image> contrastStretched(const platform::Image& grey);
    static std::shared_ptr<platform::Image> locallyNormalised(const platform::Image& grey, int radius);
    static std::shared_ptr<platform::Image> smoothed(const platform::Image& grey);

private:
    std::shared_ptr<const Photo> prepared_;
    std::shared_ptr<const platform::Image> photo_;
    int width_ = 0;
    int height_ = 0;
    SubsetSize subset_;
    bool oneValue_ = false;  // every pixel of the photo alike
    // The inverted copy of the sharpened picture, made with it (see picture()).
    mutable std::shared_ptr<platform::Image> sharpenedInverted_;
    // For each subset column and row: the scaled picture's column and row it samples, and for
    // each scaled column and row, the photo's.
    std::vector<int> columns_, rows_;
    std::vector<int> photoColumns_, photoRows_;
};

}  // namespace tesmora
