// The map view: region, pins made through the delegate, the selected pin's callout, the loading
// callbacks, and its text.
#include <gtest/gtest.h>

#include "platform/ui/MapView.h"
#include "platform/ui/ViewController.h"
#include "tests/platform/ui/UiTestSupport.h"

namespace platform::ui::test {
namespace {

// An annotation that holds fixed values: coordinate, title and subtitle are returned exactly as
// given to the constructor.
class Place : public MapAnnotation {
public:
    Place(LocationCoordinate2D c, std::string t, std::string s) : c_(c), t_(std::move(t)), s_(std::move(s)) {}
    LocationCoordinate2D coordinate() const override { return c_; }
    std::string title() const override { return t_; }
    std::string subtitle() const override { return s_; }

private:
    LocationCoordinate2D c_;
    std::string t_, s_;
};

class MapDelegate : public MapViewDelegate {
public:
    // Makes each pin view. It asks the map for a free view with identifier "Pin" and builds a new
    // one only when none is available, then colours it green and allows a callout. This reuse is
    // what lets the test find the same view object serving a later annotation.
    std::shared_ptr<AnnotationView> mapViewViewForAnnotation(MapView& map,
                                                             const std::shared_ptr<MapAnnotation>& a) override {
        calls.push_back("view");
        auto v = std::dynamic_pointer_cast<PinAnnotationView>(map.dequeueReusableAnnotationViewWithIdentifier("Pin"));
        if (!v) v = std::make_shared<PinAnnotationView>(a, "Pin");
        v->setPinColor(PinAnnotationColor::Green);
        v->setCanShowCallout(true);
        return v;
    }
    // Selects the last annotation as soon as views are added, which is why the pin is selected and
    // its callout rendered without any tap.
    void mapViewDidAddAnnotationViews(MapView& map, const std::vector<std::shared_ptr<AnnotationView>>& v) override {
        calls.push_back("added " + std::to_string(v.size()));
        map.selectAnnotation(map.annotations().back(), true);
    }
    void mapViewWillStartLoadingMap(MapView&) override { calls.push_back("will load"); }
    void mapViewDidFinishLoadingMap(MapView&) override { calls.push_back("loaded"); }
    std::vector<std::string> calls;
};

class MapViewTest : public UiTest {};

TEST_F(MapViewTest, RegionPinsCalloutAndLoading) {
    auto map = std::make_shared<MapView>(Rect{0, 0, 320, 416});
    auto delegate = std::make_shared<MapDelegate>();
    map->setDelegate(delegate);
    auto tower =
        std::make_shared<Place>(LocationCoordinate2D{48.85837, 2.294481}, "Tower", "48°51'30.13\"N, 2°17'40.13\"E");
    map->addAnnotation(tower);
    // A 2000 m by 2000 m region gives a latitude delta of about 2000 / 111300 ≈ 0.01797 degrees.
    // The longitude delta is wider, about 0.02733, because a degree of longitude is shorter away
    // from the equator. metersOfSpan turns the region back into 2000 m each way.
    map->setRegion(coordinateRegionMakeWithDistance(tower->coordinate(), 2000, 2000), true);
    EXPECT_NEAR(map->region().span.latitudeDelta, 0.01797, 1e-4);
    EXPECT_NEAR(map->region().span.longitudeDelta, 0.02733, 1e-4);
    auto [ns, ew] = metersOfSpan(map->region());
    EXPECT_NEAR(ns, 2000, 1e-6);
    EXPECT_NEAR(ew, 2000, 1e-6);

    // Nothing happens before the next turn of the run loop.
    EXPECT_TRUE(delegate->calls.empty());
    // No view exists for the pin yet; views are made only once the map is in a window and the run
    // loop turns.
    EXPECT_FALSE(map->viewForAnnotation(tower));

    auto root = std::make_shared<ViewController>();
    root->view()->addSubview(map);
    window->setRootViewController(root);
    // One idle pass runs the loading callbacks first, then makes the view, then reports it added,
    // which selects it.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"will load", "loaded", "view", "added 1"}));
    EXPECT_TRUE(map->isLoaded());
    auto view = std::dynamic_pointer_cast<PinAnnotationView>(map->viewForAnnotation(tower));
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isSelected());
    EXPECT_EQ(map->selectedAnnotations().size(), 1u);

    // The whole screen text: the map line with its centre and span in metres, the pin with its
    // colour, title and coordinate, and the callout's title and subtitle, which appear only while
    // the pin is selected.
    EXPECT_EQ(driver.render(),
              "┌ ──────────────────────────────────────\n"
              "Map: centre 48.858370, 2.294481; about 2000 m × 2000 m\n"
              "  Pin (green) \"Tower\" at 48.858370, 2.294481\n"
              "    Callout: Tower\n"
              "      48°51'30.13\"N, 2°17'40.13\"E\n");

    // Deselected: no callout. Removed: its view may serve again.
    map->deselectAnnotation(tower, false);
    EXPECT_EQ(driver.render().find("Callout"), std::string::npos);
    // Removing the pin frees its view under identifier "Pin", so the delegate's dequeue hands that
    // same view to the next annotation, and the view now points to that annotation.
    map->removeAnnotation(tower);
    EXPECT_TRUE(map->annotations().empty());
    auto second = std::make_shared<Place>(LocationCoordinate2D{-33.8567, 151.2153}, "Harbour", "");
    map->addAnnotation(second);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(map->viewForAnnotation(second), view);
    EXPECT_EQ(view->annotation(), second);
}

}  // namespace
}  // namespace platform::ui::test
