#pragma once
// The map of the location form: a map that the user aims by dragging it (the point under the
// crosshair is the map's centre) and that can show the user's own position. Position fixes and
// location failures reach it from the device's location service through locateUser() and
// failToLocateUser(); the map reports them to its delegate when it shows the user's location.
#include <memory>
#include <optional>

#include "platform/ui/MapView.h"

namespace tesmora {

class EditorMapView;

// The map's own reports besides those of every map.
class EditorMapViewDelegate : public platform::ui::MapViewDelegate {
public:
    // A new fix of the user's position (none when the update carries no location).
    virtual void mapViewDidUpdateUserLocation(EditorMapView& /*map*/,
                                              const std::optional<platform::ui::LocationCoordinate2D>& /*location*/) {}
    // The position could not be found; code 1: the user denied access to the location.
    virtual void mapViewDidFailToLocateUserWithError(EditorMapView& /*map*/, int /*code*/) {}
};

class EditorMapView : public platform::ui::MapView {
public:
    // The location service's error code for access denied.
    static constexpr int kLocationErrorDenied = 1;

    // A map showing a wide area around 0, 0 until the user's position is known (use this, not
    // the constructor alone).
    static std::shared_ptr<EditorMapView> make(platform::Rect frame);
    explicit EditorMapView(platform::Rect frame = {});

    void setEditorDelegate(const std::shared_ptr<EditorMapViewDelegate>& d) {
        editorDelegate_ = d;
        setDelegate(d);
    }
    std::shared_ptr<EditorMapViewDelegate> editorDelegate() const { return editorDelegate_.lock(); }

    bool showsUserLocation() const { return showsUserLocation_; }
    void setShowsUserLocation(bool v) { showsUserLocation_ = v; }
    // The last fix of the user's position.
    std::optional<platform::ui::LocationCoordinate2D> userLocation() const { return userLocation_; }

    // The location service's reports (ignored while the map does not show the user's location).
    void locateUser(const std::optional<platform::ui::LocationCoordinate2D>& location);
    void failToLocateUser(int code);

    // A finger dragging the map moves its centre the other way: the place under the finger
    // stays under it.
    void touchesBegan(const platform::ui::Touch& t) override;
    void touchesMoved(const platform::ui::Touch& t) override;
    void touchesEnded(const platform::ui::Touch& t) override;
    std::string className() const override { return "EditorMapView"; }

private:
    void panBy(platform::Point delta);

    std::weak_ptr<EditorMapViewDelegate> editorDelegate_;
    bool showsUserLocation_ = false;
    std::optional<platform::ui::LocationCoordinate2D> userLocation_;
};

}  // namespace tesmora
