#pragma once
// The pictures of the history screens: kind icons, the row marks and the row menu's buttons,
// read once from the resources' "images" folder (a plain drawn badge stands in for a missing
// file), and the tinting of a kind icon.
#include <memory>
#include <string>

#include "platform/foundation/Color.h"
#include "platform/media/Image.h"

namespace tesmora {

class HistoryImages {
public:
    HistoryImages() = delete;

    // The picture "NAME.png" of the resources' images folder (kept after the first use).
    static std::shared_ptr<platform::Image> imageNamed(const std::string& name);
    // The name of a stored kind label's icon: the label with every blank made an underscore
    // ("Wi-Fi Network" gives "Wi-Fi_Network"); a label the application does not know gets the
    // plain text icon, so a stored value never names a file of its own.
    static std::string kindIconName(const std::string& codeType);
    // The icon filled with the colour where the icon is opaque, the icon laid over it in the
    // overlay blend mode. A null image gives null.
    static std::shared_ptr<platform::Image> colorizeImage(const std::shared_ptr<platform::Image>& image,
                                                          const platform::Color& color);
};

}  // namespace tesmora
