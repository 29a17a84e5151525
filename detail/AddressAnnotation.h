#pragma once
// The pin of the browser's map: a place with a title (the place's name) and a subtitle (its
// latitude and longitude in degrees, minutes and seconds).
#include <string>

#include "platform/ui/MapView.h"

namespace tesmora {

class AddressAnnotation : public platform::ui::MapAnnotation {
public:
    explicit AddressAnnotation(platform::ui::LocationCoordinate2D coordinate) : coordinate_(coordinate) {}

    platform::ui::LocationCoordinate2D coordinate() const override { return coordinate_; }
    std::string title() const override { return aTitle_; }
    std::string subtitle() const override { return aSubtitle_; }

    const std::string& aTitle() const { return aTitle_; }
    void setATitle(std::string t) { aTitle_ = std::move(t); }
    const std::string& aSubtitle() const { return aSubtitle_; }
    void setASubtitle(std::string s) { aSubtitle_ = std::move(s); }

private:
    const platform::ui::LocationCoordinate2D coordinate_;
    std::string aTitle_;
    std::string aSubtitle_;
};

}  // namespace tesmora
