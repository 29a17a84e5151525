#pragma once
// MapView: a headless map. It keeps a region (centre and span), annotations (pins with a title
// and a subtitle), their views and the selected one, whose callout shows its title and
// subtitle. No map tiles are fetched: on the turn of the main run loop after it was given a
// region or an annotation the map "loads" — the delegate hears mapViewWillStartLoadingMap and
// then mapViewDidFinishLoadingMap. Annotation views are asked of the delegate
// (viewForAnnotation) on that turn too, then reported with didAddAnnotationViews.
//
//   auto map = std::make_shared<MapView>(Rect{0, 0, 320, 416});
//   map->setDelegate(d);
//   map->addAnnotation(pin);               // pin: a MapAnnotation
//   map->setRegion(coordinateRegionMakeWithDistance(pin->coordinate(), 2000, 2000), true);
//   ... didAddAnnotationViews: map->selectAnnotation(map->annotations().back(), true);
//
// Rendering: the centre and span, each pin with its title and place, and the open callout.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform::ui {

struct LocationCoordinate2D {
    double latitude = 0;
    double longitude = 0;
    bool operator==(const LocationCoordinate2D&) const = default;
};

struct CoordinateSpan {
    double latitudeDelta = 0;
    double longitudeDelta = 0;
};

struct CoordinateRegion {
    LocationCoordinate2D center;
    CoordinateSpan span;
};

// The region of that many metres north to south and east to west around the centre.
CoordinateRegion coordinateRegionMakeWithDistance(LocationCoordinate2D center, double latitudinalMeters,
                                                  double longitudinalMeters);
// The metres a span covers at a latitude (north to south, east to west).
std::pair<double, double> metersOfSpan(const CoordinateRegion& region);

// Something placed on the map.
class MapAnnotation {
public:
    virtual ~MapAnnotation() = default;
    virtual LocationCoordinate2D coordinate() const = 0;
    virtual std::string title() const { return ""; }
    virtual std::string subtitle() const { return ""; }
};

// The view of an annotation on the map.
class AnnotationView : public View {
public:
    AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier);
    std::shared_ptr<MapAnnotation> annotation() const { return annotation_; }
    void setAnnotation(std::shared_ptr<MapAnnotation> a) { annotation_ = std::move(a); }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    bool canShowCallout() const { return canShowCallout_; }
    void setCanShowCallout(bool v) { canShowCallout_ = v; }
    Point calloutOffset() const { return calloutOffset_; }
    void setCalloutOffset(Point p) { calloutOffset_ = p; }
    bool isSelected() const { return selected_; }
    void setSelected(bool v) { selected_ = v; }
    // Pins render as "Pin "Title" at lat, lon" with the callout under it while selected.
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "AnnotationView"; }

protected:
    virtual std::string kindName() const { return "Mark"; }

private:
    std::shared_ptr<MapAnnotation> annotation_;
    std::string reuseIdentifier_;
    bool canShowCallout_ = false;
    Point calloutOffset_;
    bool selected_ = false;
};

enum class PinAnnotationColor { Red = 0, Green = 1, Purple = 2 };

class PinAnnotationView : public AnnotationView {
public:
    using AnnotationView::AnnotationView;
    PinAnnotationColor pinColor() const { return color_; }
    void setPinColor(PinAnnotationColor c) { color_ = c; }
    bool animatesDrop() const { return animatesDrop_; }
    void setAnimatesDrop(bool v) { animatesDrop_ = v; }
    std::string className() const override { return "PinAnnotationView"; }

protected:
    std::string kindName() const override;

private:
    PinAnnotationColor color_ = PinAnnotationColor::Red;
    bool animatesDrop_ = false;
};

class MapView;

class MapViewDelegate {
public:
    virtual ~MapViewDelegate() = default;
    // The view for an annotation; null: a plain red pin.
    virtual std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& /*map*/,
                                                                     const std::shared_ptr<MapAnnotation>& /*a*/) {
        return nullptr;
    }
    virtual void mapViewDidAddAnnotationViews(MapView& /*map*/,
                                              const std::vector<std::shared_ptr<AnnotationView>>& /*views*/) {}
    virtual void mapViewWillStartLoadingMap(MapView& /*map*/) {}
    virtual void mapViewDidFinishLoadingMap(MapView& /*map*/) {}
    virtual void mapViewDidFailLoadingMap(MapView& /*map*/, const std::string& /*error*/) {}
    virtual void mapViewRegionDidChange(MapView& /*map*/, bool /*animated*/) {}
};

enum class MapType { Standard = 0, Satellite = 1, Hybrid = 2 };

class MapView : public View {
public:
    explicit MapView(Rect frame = {});

    void setDelegate(const std::shared_ptr<MapViewDelegate>& d) { delegate_ = d; }
    std::shared_ptr<MapViewDelegate> delegate() const { return delegate_.lock(); }

    const CoordinateRegion& region() const { return region_; }
    void setRegion(const CoordinateRegion& region, bool animated = false);
    LocationCoordinate2D centerCoordinate() const { return region_.center; }
    MapType mapType() const { return mapType_; }
    void setMapType(MapType t) { mapType_ = t; }

    // --- annotations
    void addAnnotation(const std::shared_ptr<MapAnnotation>& a);
    void removeAnnotation(const std::shared_ptr<MapAnnotation>& a);
    const std::vector<std::shared_ptr<MapAnnotation>>& annotations() const { return annotations_; }
    // The view shown for the annotation (null until it was made).
    std::shared_ptr<AnnotationView> viewForAnnotation(const std::shared_ptr<MapAnnotation>& a) const;
    // A view made earlier with that identifier and no longer shown (null when none).
    std::shared_ptr<AnnotationView> dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier);
    // Selects it (its callout opens when its view can show one); at most one is selected.
    void selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
    void deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool animated);
    std::vector<std::shared_ptr<MapAnnotation>> selectedAnnotations() const;

    // True after the map finished loading.
    bool isLoaded() const { return loaded_; }

    void render(RenderContext& ctx) const override;
    std::string className() const override { return "MapView"; }

private:
    void makeViews();
    void scheduleLoad();
    std::shared_ptr<MapView> self() { return std::static_pointer_cast<MapView>(shared_from_this()); }

    std::weak_ptr<MapViewDelegate> delegate_;
    CoordinateRegion region_;
    MapType mapType_ = MapType::Standard;
    std::vector<std::shared_ptr<MapAnnotation>> annotations_;
    std::vector<std::shared_ptr<AnnotationView>> views_;  // one per annotation once made
    std::vector<std::shared_ptr<AnnotationView>> reusable_;
    std::weak_ptr<MapAnnotation> selected_;
    bool loaded_ = false;
    bool loadScheduled_ = false;
    bool viewsScheduled_ = false;
};

}  // namespace platform::ui
