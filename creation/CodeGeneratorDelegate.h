#pragma once
// What the tablet's generator pane asks of its host (the tablet's main screen): where its code is
// drawn, and the code shown full screen. The phone's generator has no host.
#include <memory>

#include "platform/foundation/Geometry.h"

namespace platform {
class Image;
}

namespace tesmora {

class CodeGeneratorDelegate {
public:
    virtual ~CodeGeneratorDelegate() = default;
    // The frame of the code button in the pane's view, after every layout that has a code.
    virtual void codeGeneratorSetCodeDisplayRect(const platform::Rect& rect) = 0;
    // The user asked for the code full screen; the image is a copy of the drawn one.
    virtual void codeGeneratorFullScreenCodeViewRequestedWithCopyOfImage(std::shared_ptr<platform::Image> image) = 0;
};

}  // namespace tesmora
