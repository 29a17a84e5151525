/*
 * Implements the headless map: conversions between metres and degrees of span, annotation views
 * drawn as text lines, and the map's region, annotations, views and single weakly held selection.
 * addAnnotation and setRegion post work to the main run loop. At most one load and one view-making
 * pass are pending at a time, each guarded by a flag and holding the map only weakly. makeViews
 * asks the delegate for a view for each annotation that has none. removeAnnotation moves dropped
 * views into the pool that dequeueReusableAnnotationViewWithIdentifier hands out again.
 */
#include "platform/ui/MapView.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/foundation/Localization.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Render.h"

namespace platform::ui {

namespace {

// Metres in one degree of latitude; a degree of longitude is this scaled by the cosine of the
// latitude.
constexpr double kMetersPerDegree = 111320.0;
constexpr double kPi = 3.14159265358979323846;

// Floored at 1e-6 so dividing by it stays finite at the poles, where the cosine reaches zero; at
// latitude 60 the cosine is 0.5, giving 55660 m.
double metersPerDegreeOfLongitude(double latitude) {
    return std::max(1e-6, kMetersPerDegree * std::cos(latitude * kPi / 180.0));
}

// Six decimals, in the C locale.
std::string decimal(double v) {
    char buf[64];
    // std::to_chars ignores the locale, so the decimal point is always '.'; fixed with 6 digits
    // turns 51.5 into "51.500000".
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    return std::string(buf, r.ptr);
}

std::string place(LocationCoordinate2D c) {
    return decimal(c.latitude) + ", " + decimal(c.longitude);
}

}  // namespace

// Example at latitude 60 with 2000 m each way: latitudeDelta = 2000 / 111320 ≈ 0.01797 and
// longitudeDelta = 2000 / 55660 ≈ 0.03593.
CoordinateRegion coordinateRegionMakeWithDistance(LocationCoordinate2D center, double latitudinalMeters,
                                                  double longitudinalMeters) {
    CoordinateRegion r;
    r.center = center;
    r.span.latitudeDelta = latitudinalMeters / kMetersPerDegree;
    r.span.longitudeDelta = longitudinalMeters / metersPerDegreeOfLongitude(center.latitude);
    return r;
}

std::pair<double, double> metersOfSpan(const CoordinateRegion& region) {
    return {region.span.latitudeDelta * kMetersPerDegree,
            region.span.longitudeDelta * metersPerDegreeOfLongitude(region.center.latitude)};
}

// ---- annotation views

AnnotationView::AnnotationView(std::shared_ptr<MapAnnotation> annotation, std::string reuseIdentifier)
    : View(Rect{0, 0, 32, 39}), annotation_(std::move(annotation)), reuseIdentifier_(std::move(reuseIdentifier)) {}

void AnnotationView::render(RenderContext& ctx) const {
    if (!annotation_) return;
    const std::string title = annotation_->title();
    ctx.line(kindName() + (title.empty() ? "" : " \"" + title + "\"") + " " + L("at") + " " +
             place(annotation_->coordinate()));
    // The callout lines, indented under the view's own line, appear only while the view is
    // selected and allows a callout.
    if (!selected_ || !canShowCallout_) return;
    ctx.indent();
    ctx.line(L("Callout:") + " " + title);
    ctx.indent();
    ctx.line(annotation_->subtitle());
    ctx.outdent();
    ctx.outdent();
}

std::string PinAnnotationView::kindName() const {
    switch (color_) {
    case PinAnnotationColor::Red: return L("Pin (red)");
    case PinAnnotationColor::Green: return L("Pin (green)");
    case PinAnnotationColor::Purple: return L("Pin (purple)");
    }
    return L("Pin");
}

// ---- the map

MapView::MapView(Rect frame) : View(frame) {
    setBackgroundColor(Color{0.9, 0.9, 0.85, 1});
}

void MapView::setRegion(const CoordinateRegion& region, bool animated) {
    region_ = region;
    // Latitude and both deltas are clamped into range; the delegate hears of the change before the
    // load is scheduled.
    region_.center.latitude = std::clamp(region_.center.latitude, -90.0, 90.0);
    region_.span.latitudeDelta = std::clamp(region_.span.latitudeDelta, 0.0, 180.0);
    region_.span.longitudeDelta = std::clamp(region_.span.longitudeDelta, 0.0, 360.0);
    if (auto d = delegate()) d->mapViewRegionDidChange(*this, animated);
    scheduleLoad();
}

void MapView::addAnnotation(const std::shared_ptr<MapAnnotation>& a) {
    // Null and already-present annotations, compared by pointer, are ignored, so no annotation
    // gets two entries or two views.
    if (!a || std::find(annotations_.begin(), annotations_.end(), a) != annotations_.end()) return;
    annotations_.push_back(a);
    scheduleLoad();
    // The flag keeps at most one makeViews pass queued; the weak pointer makes the posted task do
    // nothing if the map is gone.
    if (!viewsScheduled_) {
        viewsScheduled_ = true;
        std::weak_ptr<MapView> weak = self();
        RunLoop::main().post([weak] {
            if (auto me = weak.lock()) me->makeViews();
        });
    }
}

void MapView::removeAnnotation(const std::shared_ptr<MapAnnotation>& a) {
    annotations_.erase(std::remove(annotations_.begin(), annotations_.end(), a), annotations_.end());
    // Dropped views leave the view tree deselected and go to the reuse pool.
    for (auto it = views_.begin(); it != views_.end();) {
        if ((*it)->annotation() == a) {
            (*it)->removeFromSuperview();
            (*it)->setSelected(false);
            reusable_.push_back(*it);
            it = views_.erase(it);
        } else {
            ++it;
        }
    }
    if (selected_.lock() == a) selected_.reset();
}

std::shared_ptr<AnnotationView> MapView::viewForAnnotation(const std::shared_ptr<MapAnnotation>& a) const {
    for (auto& v : views_)
        if (v->annotation() == a) return v;
    return nullptr;
}

std::shared_ptr<AnnotationView> MapView::dequeueReusableAnnotationViewWithIdentifier(const std::string& identifier) {
    for (auto it = reusable_.begin(); it != reusable_.end(); ++it)
        if ((*it)->reuseIdentifier() == identifier) {
            auto v = *it;
            reusable_.erase(it);
            return v;
        }
    return nullptr;
}

void MapView::selectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool /*animated*/) {
    // Only annotations on the map can be selected; each view's flag is recomputed, which clears
    // the previously selected view.
    if (!a || std::find(annotations_.begin(), annotations_.end(), a) == annotations_.end()) return;
    selected_ = a;
    for (auto& v : views_) v->setSelected(v->annotation() == a);
}

void MapView::deselectAnnotation(const std::shared_ptr<MapAnnotation>& a, bool /*animated*/) {
    if (selected_.lock() != a) return;
    selected_.reset();
    for (auto& v : views_) v->setSelected(false);
}

std::vector<std::shared_ptr<MapAnnotation>> MapView::selectedAnnotations() const {
    // The selection is held weakly, so an annotation destroyed elsewhere reads as no selection.
    if (auto a = selected_.lock()) return {a};
    return {};
}

void MapView::makeViews() {
    // Cleared first so an addAnnotation made from a delegate callback queues another pass; keep
    // holds the map alive while the delegate runs.
    viewsScheduled_ = false;
    auto keep = self();
    std::vector<std::shared_ptr<AnnotationView>> added;
    for (const auto& a : annotations_) {
        if (viewForAnnotation(a)) continue;
        std::shared_ptr<AnnotationView> v;
        if (auto d = delegate()) v = d->mapViewViewForAnnotation(*this, a);
        if (!v) v = std::make_shared<PinAnnotationView>(a, "pin");
        // A delegate-supplied view, perhaps dequeued from the pool, is pointed at this annotation
        // and given the current selection state.
        v->setAnnotation(a);
        v->setSelected(selected_.lock() == a);
        addSubview(v);
        views_.push_back(v);
        added.push_back(v);
    }
    if (!added.empty())
        if (auto d = delegate()) d->mapViewDidAddAnnotationViews(*this, added);
}

void MapView::scheduleLoad() {
    // Repeated calls before the task runs collapse into one load; the flag is cleared before the
    // callbacks so a setRegion made inside them schedules a fresh one.
    if (loadScheduled_) return;
    loadScheduled_ = true;
    std::weak_ptr<MapView> weak = self();
    // No tiles to fetch: the map has loaded as soon as it was asked to.
    RunLoop::main().post([weak] {
        auto me = weak.lock();
        if (!me) return;
        me->loadScheduled_ = false;
        if (auto d = me->delegate()) d->mapViewWillStartLoadingMap(*me);
        me->loaded_ = true;
        if (auto d = me->delegate()) d->mapViewDidFinishLoadingMap(*me);
    });
}

void MapView::render(RenderContext& ctx) const {
    // The span is rounded to whole metres, so a region built from 2000 × 2000 m reads about 2000 m
    // × 2000 m.
    const auto [ns, ew] = metersOfSpan(region_);
    ctx.line(formatString(
        L("Map: centre %@; about %@ m × %@ m"),
        {place(region_.center), static_cast<long long>(std::lround(ns)), static_cast<long long>(std::lround(ew))}));
    ctx.indent();
    // Annotations whose view is not made yet still appear as a plain pin line; made views that are
    // hidden are left out.
    for (const auto& a : annotations_) {
        if (auto v = viewForAnnotation(a)) {
            if (!v->isHidden()) v->render(ctx);
        } else {
            const std::string title = a->title();
            ctx.line(L("Pin") + (title.empty() ? "" : " \"" + title + "\"") + " " + L("at") + " " +
                     place(a->coordinate()));
        }
    }
    ctx.outdent();
}

}  // namespace platform::ui
