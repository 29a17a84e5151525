/*
 * Aims the location form's map by hand and passes on location reports. make() builds the map with
 * its starting region. Each drag step reaches touchesMoved, and panBy turns it into a shift of the
 * region's centre in proportion to the visible span. Location fixes and failures go to the weakly
 * held editor delegate, and only while showsUserLocation_ is set.
 */
#include "creation/EditorMapView.h"

#include <algorithm>
#include <cmath>

namespace tesmora {

namespace ui = platform::ui;

EditorMapView::EditorMapView(platform::Rect frame) : MapView(frame) {
    setAccessibilityLabel("Map");
}

std::shared_ptr<EditorMapView> EditorMapView::make(platform::Rect frame) {
    auto map = std::make_shared<EditorMapView>(frame);
    // Until the user's position is known the map shows a wide area around 0, 0.
    ui::CoordinateRegion region;
    region.span.latitudeDelta = 90;
    region.span.longitudeDelta = 90;
    map->setRegion(region, false);
    return map;
}

void EditorMapView::locateUser(const std::optional<ui::LocationCoordinate2D>& location) {
    if (!showsUserLocation_) return;
    if (location) userLocation_ = location;
    if (auto d = editorDelegate()) d->mapViewDidUpdateUserLocation(*this, location);
}

void EditorMapView::failToLocateUser(int code) {
    if (!showsUserLocation_) return;
    if (auto d = editorDelegate()) d->mapViewDidFailToLocateUserWithError(*this, code);
}

void EditorMapView::panBy(platform::Point delta) {
    const platform::Rect b = bounds();
    // A map that has not been laid out yet has a zero-sized view and would divide by zero, so a
    // drag before layout moves nothing.
    if (b.width() <= 0 || b.height() <= 0) return;
    ui::CoordinateRegion r = region();
    // Dragging down shows what lies north; dragging right what lies west.
    r.center.latitude = std::clamp(r.center.latitude + delta.y / b.height() * r.span.latitudeDelta, -90.0, 90.0);
    double longitude = r.center.longitude - delta.x / b.width() * r.span.longitudeDelta;
    // The longitude wraps into [-180, 180). fmod keeps the sign of its first operand, so a
    // negative remainder is raised by 360. For example, 190 gives fmod(370, 360) = 10 and then 10
    // - 180 = -170.
    longitude = std::fmod(longitude + 180.0, 360.0);
    if (longitude < 0) longitude += 360.0;
    r.center.longitude = longitude - 180.0;
    setRegion(r, false);
}

void EditorMapView::touchesBegan(const ui::Touch&) {}

void EditorMapView::touchesMoved(const ui::Touch& t) {
    const platform::Point now = t.locationInView(this);
    const platform::Point before = t.previousLocationInView(this);
    panBy({now.x - before.x, now.y - before.y});
}

void EditorMapView::touchesEnded(const ui::Touch&) {}

}  // namespace tesmora
