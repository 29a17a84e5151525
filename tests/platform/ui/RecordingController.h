/*
 * Recorder keeps an ordered list of event strings. Each RecordingController appends
 * "<name>.<call>" to the Recorder it shares with other controllers, so calls from several screens
 * are interleaved in the order they happened. The rotates flag decides whether every orientation
 * is accepted or only portrait.
 */
#pragma once
// A screen that records its life-cycle and rotation calls, for the controller tests.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ViewController.h"

namespace platform::ui::test {

class Recorder {
public:
    std::vector<std::string> events;
    void add(const std::string& e) { events.push_back(e); }
    std::string joined() const {
        std::string s;
        // Joins the events with commas, with no leading comma, and gives an empty string when
        // there are no events.
        for (auto& e : events) s += (s.empty() ? "" : ",") + e;
        return s;
    }
    void clear() { events.clear(); }
};

class RecordingController : public ViewController {
public:
    RecordingController(std::string name, std::shared_ptr<Recorder> rec, bool rotates = false)
        : name_(std::move(name)), rec_(std::move(rec)), rotates_(rotates) {
        setTitle(name_);
    }
    void loadView() override {
        rec_->add(name_ + ".loadView");
        // Recorded first, then the base class builds the view, so a subclass still gets a view.
        ViewController::loadView();
    }
    void viewDidLoad() override { rec_->add(name_ + ".viewDidLoad"); }
    void viewDidUnload() override { rec_->add(name_ + ".viewDidUnload"); }
    void viewWillAppear(bool) override { rec_->add(name_ + ".willAppear"); }
    void viewDidAppear(bool) override { rec_->add(name_ + ".didAppear"); }
    void viewWillDisappear(bool) override { rec_->add(name_ + ".willDisappear"); }
    void viewDidDisappear(bool) override { rec_->add(name_ + ".didDisappear"); }
    bool shouldAutorotateToInterfaceOrientation(InterfaceOrientation o) const override {
        // With rotates false, only portrait is accepted, so such a screen can block a rotation.
        return rotates_ || o == InterfaceOrientation::Portrait;
    }
    void willRotateToInterfaceOrientation(InterfaceOrientation, double) override { rec_->add(name_ + ".willRotate"); }
    void willAnimateRotationToInterfaceOrientation(InterfaceOrientation, double) override {
        rec_->add(name_ + ".willAnimateRotation");
    }
    void didRotateFromInterfaceOrientation(InterfaceOrientation) override { rec_->add(name_ + ".didRotate"); }
    std::string className() const override { return "RecordingController"; }

private:
    std::string name_;
    std::shared_ptr<Recorder> rec_;
    bool rotates_;
};

}  // namespace platform::ui::test
