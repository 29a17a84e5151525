// The History and Create tabs as the tesmora program's commands take them: every step is a
// user's (a tab, a row, a field typed, a button), made through the driver on what is on screen;
// and what the screen of a scanned code shows.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "app/TesmoraAppDelegate.h"
#include "core/Keys.h"
#include "creation/CodeGeneratorViewController.h"
#include "creation/ColorPickerViewController.h"
#include "creation/CreateDetailViewController.h"
#include "creation/CreateEventDatePickerController.h"
#include "creation/CreateViewController.h"
#include "creation/PayloadText.h"
#include "detail/CodeDetailViewController.h"
#include "history/HistoryViewController.h"
#include "parsing/CodeTypes.h"
#include "platform/foundation/Files.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Text.h"
#include "platform/media/ImageFile.h"
#include "platform/people/ui/EventScreens.h"
#include "platform/people/ui/PersonScreens.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/Render.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "shell/AppHost.h"
#include "shell/CreateKinds.h"

namespace tesmora::shell {

namespace fs = std::filesystem;
namespace ui = platform::ui;
using platform::L;
using ui::Result;

namespace {

// How far one drag moves the map at most, as a part of its size (the finger stays on it).
constexpr double kLongestDrag = 0.45;
// Close enough to the place (degrees): far below the six decimals a location code carries.
constexpr double kAimTolerance = 1e-9;
constexpr int kMostDrags = 64;

// A printout cannot be scrolled: lists are shown whole.
ui::RenderOptions printout() {
    return {.wholeContent = true, .maxRows = INT_MAX};
}

bool sameText(const std::string& a, const std::string& b) {
    return platform::toLower(a) == platform::toLower(b);
}

// The lines of a screen's text that hold a colour's mark, without their indentation and the
// selection's mark.
std::vector<std::string> markedLines(const std::string& text) {
    std::vector<std::string> lines;
    for (std::string line : platform::split(text, "\n")) {
        if (!ui::hasColorMark(line)) continue;
        line.erase(0, line.find_first_not_of(' '));
        if (line.starts_with("▸ ")) line.erase(0, std::string_view("▸ ").size());
        lines.push_back(std::move(line));
    }
    return lines;
}

// The longitude difference the short way round.
double longitudeStep(double from, double to) {
    double d = std::fmod(to - from, 360.0);
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    return d;
}

}  // namespace

template <typename Screen>
std::shared_ptr<Screen> AppHost::visibleScreen() const {
    auto window = driver_.window();
    if (!window) return nullptr;
    for (const auto& vc : window->visibleViewControllers())
        if (auto screen = std::dynamic_pointer_cast<Screen>(vc)) return screen;
    return nullptr;
}

// The screen that shows a scanned code, as a script reads it.
bool AppHost::readResultScreen(PhotoOutcome& out) const {
    if (auto detail = visibleScreen<CodeDetailViewController>()) {
        if (!detail->codeKeys().empty()) out.kindLabel = detail->codeKeys().front();
        out.fields = detail->shownFields();
        return true;
    }
    auto take = [&out](const auto& rows) {
        for (const auto& row : rows) out.fields.emplace_back(row.label, row.value);
    };
    if (auto card = visibleScreen<platform::people::UnknownPersonViewController>()) {
        out.kindLabel = CodeKindLabel::ContactCard;
        if (auto person = card->displayedPerson()) take(platform::people::personFieldRows(*person));
        return true;
    }
    if (auto screen = visibleScreen<platform::people::EventViewController>()) {
        out.kindLabel = CodeKindLabel::Event;
        if (auto event = screen->event()) take(platform::people::eventFieldRows(*event, screen->eventStore().get()));
        return true;
    }
    return false;
}

Result AppHost::fillEntry(const std::string& label, const std::string& value) {
    // A tap puts the caret in the entry; what it holds is selected and typed over.
    if (auto r = driver_.typeText(label, ""); !r) return r;
    settle();
    auto window = driver_.window();
    auto* input = window ? dynamic_cast<ui::TextInput*>(window->firstResponder().get()) : nullptr;
    if (!input) return Result::failure("the entry \"" + label + "\" does not take text");
    if (const std::string held = input->currentText(); !held.empty()) {
        if (auto r = driver_.selectText(0, platform::utf16Length(held)); !r) return r;
        if (auto r = driver_.deleteBackward(); !r) return r;
    }
    auto r = driver_.typeText(value);
    settle();
    return r;
}

Result AppHost::aimMap(double latitude, double longitude) {
    auto editor = visibleScreen<CreateDetailViewController>();
    auto map = editor ? editor->theMapView() : nullptr;
    if (!map) return Result::failure("no map on screen");
    // The place under the finger stays under it: a drag moves the map's centre the other way.
    for (int round = 0; round < kMostDrags; ++round) {
        const ui::CoordinateRegion region = map->region();
        const double dLatitude = latitude - region.center.latitude;
        const double dLongitude = longitudeStep(region.center.longitude, longitude);
        if (std::fabs(dLatitude) <= kAimTolerance && std::fabs(dLongitude) <= kAimTolerance) return Result::success();
        const platform::Rect bounds = map->bounds();
        const double width = bounds.width(), height = bounds.height();
        if (width <= 0 || height <= 0 || region.span.latitudeDelta <= 0 || region.span.longitudeDelta <= 0)
            return Result::failure("the map cannot be dragged");
        const double dy =
            std::clamp(dLatitude / region.span.latitudeDelta * height, -kLongestDrag * height, kLongestDrag * height);
        const double dx =
            std::clamp(-dLongitude / region.span.longitudeDelta * width, -kLongestDrag * width, kLongestDrag * width);
        const platform::Point from{width / 2, height / 2};
        if (auto r = driver_.drag(map->accessibilityLabel(), from, {from.x + dx, from.y + dy}); !r) return r;
        settle();
    }
    return Result::failure("the map did not come to rest over the place");
}

WalkOutcome AppHost::setEventDates(const std::vector<std::pair<const CreateField*, std::string>>& values) {
    WalkOutcome out;
    out.kind = WalkOutcome::Done;
    auto bad = [&](const CreateField& field, const std::string& why) {
        out.kind = WalkOutcome::BadValue;
        out.message = field.name + ": " + why;
        return out;
    };
    bool opened = false;
    for (const auto& [field, value] : values) {
        if (field->entry != CreateEntry::Switch && field->entry != CreateEntry::DateRow) continue;
        if (!opened) {
            if (auto r = driver_.tap(L("Date/Time Settings")); !r) {
                out.kind = WalkOutcome::Failed;
                out.message = "cannot open the event's dates: " + r.message;
                return out;
            }
            settle();
            opened = true;
        }
        if (field->entry == CreateEntry::Switch) {
            const bool on = value == "on" || value == "yes";
            if (auto r = driver_.setSwitch(L(field->label), on); !r) return bad(*field, r.message);
        } else {
            if (auto r = driver_.selectRow(L(field->label)); !r) return bad(*field, r.message);
            settle();
            if (auto r = driver_.setDate("", value); !r) return bad(*field, r.message);
        }
        settle();
    }
    if (opened) {
        // What the screen says by colour alone (the start turns red while the end lies before
        // it) is read off its text, as the user reads it, and becomes a note.
        if (auto screen = visibleScreen<CreateEventDatePickerController>(); screen && screen->isViewLoaded())
            for (const std::string& line : markedLines(ui::renderView(*screen->view(), printout()))) {
                const bool startRed = line.starts_with(L("Starts") + ":") && line.ends_with(ui::colorMark({1, 0, 0}));
                out.notes.push_back("the date screen shows \"" + line + "\"" +
                                    (startRed ? ": the event ends before it starts" : ""));
            }
        // The phone pushed the dates on the form's stack; the tablet shows them in a pop-over
        // over its form sheet, which a tap outside closes.
        if (auto r = tablet_ ? driver_.tapOutsidePopover() : driver_.goBack(); !r) {
            out.kind = WalkOutcome::Failed;
            out.message = "cannot leave the event's dates: " + r.message;
        }
        settle();
    }
    return out;
}

WalkOutcome AppHost::setGeneratorChoices(const GeneratorChoices& choices, std::vector<std::string>& notes) {
    WalkOutcome out;
    out.kind = WalkOutcome::Done;
    auto stop = [&](const std::string& why, WalkOutcome::Kind kind = WalkOutcome::Failed) {
        out.kind = kind;
        out.message = why;
        return out;
    };
    // An alert the screens show on the way (the colour warning) is read and closed.
    auto readAlert = [&] {
        auto window = driver_.window();
        auto alert = window ? window->visibleAlert() : nullptr;
        if (!alert) return;
        notes.push_back("the application said \"" + alertText(*alert) + "\"");
        if (alert->cancelButtonIndex() >= 0)
            driver_.dismissAlert(alert->buttonTitleAtIndex(alert->cancelButtonIndex()));
        settle();
    };

    // The generator's own buttons: the tablet's main screen shows a Settings button of its own in
    // its toolbar.
    auto generator = delegate_ ? delegate_->shownGenerator() : nullptr;
    if (!generator) return stop("the generator is not on screen");
    const ui::View& pane = *generator->view();

    if (choices.settings()) {
        // QR Code Settings: each row, the value's title in its list, back; then Done (the phone's
        // screen) or a tap outside the tablet's pop-over, which keeps the choices as they are.
        if (auto r = driver_.tap(L("Settings"), pane); !r)
            return stop("cannot open the QR code settings: " + r.message);
        settle();
        const std::pair<const char*, std::optional<int>> rows[] = {{kQRCodeErrorCorrectionLevelKey, choices.level},
                                                                   {kQRCodeMarginKey, choices.margin},
                                                                   {kQRCodeExportSizeKey, choices.size}};
        for (const auto& [key, value] : rows) {
            if (!value) continue;
            const auto choice = generatorSettingChoice(key, *value);
            if (!choice)
                return stop(std::string("the settings offer no ") + std::to_string(*value) + " for " + key,
                            WalkOutcome::BadValue);
            if (auto r = driver_.tap(choice->row); !r) return stop("cannot open " + choice->row + ": " + r.message);
            settle();
            if (auto r = driver_.tap(choice->value); !r)
                return stop("cannot choose " + choice->value + ": " + r.message, WalkOutcome::BadValue);
            settle();
            if (auto r = driver_.goBack(); !r) return stop("cannot leave " + choice->row + ": " + r.message);
            settle();
        }
        if (auto r = tablet_ ? driver_.tapOutsidePopover() : driver_.tap(L("Done")); !r)
            return stop("cannot close the QR code settings: " + r.message);
        settle();
    }

    if (choices.colors()) {
        // Colors: the switch to the colour, the colour entered into the picker; then Done.
        if (auto r = driver_.tap(L("Colors"), pane); !r) return stop("cannot open the colours: " + r.message);
        settle();
        auto screen = visibleScreen<ColorPickerViewController>();
        auto picker = screen ? screen->picker() : nullptr;
        if (!picker) return stop("the colours are not on screen");
        const std::pair<const char*, std::optional<platform::Color>> colors[] = {{"Background", choices.background},
                                                                                 {"Foreground", choices.foreground}};
        for (const auto& [segment, color] : colors) {
            if (!color) continue;
            if (auto r = driver_.selectSegment(L(segment)); !r)
                return stop("cannot choose the " + L(segment) + ": " + r.message);
            settle();
            picker->userSelectColor(*color);
            settle();
        }
        if (auto r = driver_.tap(L("Done")); !r) return stop("cannot close the colours: " + r.message);
        settle();
        readAlert();
    }
    return out;
}

void AppHost::failWalk(WalkOutcome& out, const std::string& why, WalkOutcome::Kind kind) {
    out.kind = kind;
    out.message = why;
    out.screen = driver_.render(printout());
}

std::shared_ptr<HistoryViewController> AppHost::openHistoryList(WalkOutcome& out) {
    auto failed = [&](const std::string& why,
                      WalkOutcome::Kind kind = WalkOutcome::Failed) -> std::shared_ptr<HistoryViewController> {
        failWalk(out, why, kind);
        return nullptr;
    };
    if (auto e = readyForUser(out.notes))
        return failed(e->reason, e->store ? WalkOutcome::StoreFailed : WalkOutcome::Failed);
    if (!tablet_) {
        if (auto r = driver_.tap(L("History")); !r) return failed("cannot open the History tab: " + r.message);
        settle();
    }
    auto history = delegate_ ? delegate_->historyList() : nullptr;
    if (!history) return failed("this device has no History list");
    const auto onScreen = [&] { return history->isViewLoaded() && history->view()->window(); };
    if (tablet_ && !onScreen()) {
        // Held upright, the tablet shows the list in a pop-over from its History button.
        if (auto r = driver_.tap(L("History")); !r) return failed("cannot open the History list: " + r.message);
        settle();
    }
    if (!onScreen()) return failed("the History list is not on screen");
    return history;
}

WalkOutcome AppHost::showHistory(const std::optional<std::string>& search,
                                 const std::function<void(const std::string&)>& print) {
    WalkOutcome out;
    auto history = openHistoryList(out);
    if (!history) return out;
    auto failed = [&](const std::string& why) {
        failWalk(out, why);
        return out;
    };
    if (search) {
        if (auto r = driver_.typeText(L("Search"), *search); !r) return failed("cannot search: " + r.message);
        settle();
    }
    auto window = driver_.window();
    if (auto alert = window ? window->visibleAlert() : nullptr) return failed(alertText(*alert));
    out.kind = WalkOutcome::Done;
    auto nav = history->navigationController();
    const ui::View& list = nav ? *nav->view() : *history->view();
    // A printout of thousands of rows is streamed, a row at a time.
    if (print)
        ui::renderView(list, printout(), print);
    else
        out.screen = ui::renderView(list, printout());
    return out;
}

WalkOutcome AppHost::exportHistoryCsv() {
    WalkOutcome out;
    auto history = openHistoryList(out);
    if (!history) return out;
    auto failed = [&](const std::string& why) {
        failWalk(out, why);
        return out;
    };
    // An alert instead of the next sheet says why the export stops (nothing to export); the user
    // reads it and closes it.
    auto alertUp = [&]() -> std::optional<std::string> {
        auto window = driver_.window();
        auto alert = window ? window->visibleAlert() : nullptr;
        if (!alert) return std::nullopt;
        const std::string text = alertText(*alert);
        if (alert->cancelButtonIndex() >= 0)
            driver_.dismissAlert(alert->buttonTitleAtIndex(alert->cancelButtonIndex()));
        settle();
        return text;
    };
    // The export button and "Export All": the History tab writes the CSV text of every code (a
    // page of codes at a time, behind its waiting overlay when they are many).
    if (auto r = driver_.tap("Action"); !r) return failed("cannot export the history (Action): " + r.message);
    settle();
    if (auto r = driver_.dismissSheet(L("Export All")); !r)
        return failed("cannot export the history (" + L("Export All") + "): " + r.message);
    settle();
    if (history->isBusy()) return failed("the export did not end");
    if (auto said = alertUp()) return failed(*said);
    // The export's text is the file; the destination sheet ("Send by Email", "Upload to Dropbox")
    // is closed again.
    auto window = driver_.window();
    auto sheet = window ? window->visibleActionSheet() : nullptr;
    if (!sheet) return failed("the export did not offer its destinations");
    const std::string& text = history->csvFileString();
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    out.bytes.assign(bytes, bytes + text.size());
    history->setCsvFileString({});
    driver_.dismissSheet(L("Cancel"));
    settle();
    out.kind = WalkOutcome::Done;
    out.screen = driver_.render();
    return out;
}

WalkOutcome AppHost::createCode(const CreateRequest& request, bool wantPng, bool wantSvg) {
    WalkOutcome out;
    auto failed = [&](const std::string& why, WalkOutcome::Kind kind = WalkOutcome::Failed) {
        out.kind = kind;
        out.message = why;
        out.screen = driver_.render(printout());
        return out;
    };
    // An alert the user reads and closes: a note, or the reason the code is not made.
    auto closeAlert = [&](const ui::AlertView& alert) {
        const std::string text = alertText(alert);
        if (alert.cancelButtonIndex() >= 0) driver_.dismissAlert(alert.buttonTitleAtIndex(alert.cancelButtonIndex()));
        settle();
        return text;
    };
    auto visibleAlert = [&] {
        auto window = driver_.window();
        return window ? window->visibleAlert() : nullptr;
    };
    if (!request.kind) return failed("no kind to create");
    const CreateKindRow& row = *request.kind->row;
    if (auto e = readyForUser(out.notes))
        return failed(e->reason, e->store ? WalkOutcome::StoreFailed : WalkOutcome::Failed);

    // The Create tab, the kind's row, and for a contact card or an event a new one.
    if (auto r = driver_.tap(L("Create")); !r) return failed("cannot open the Create tab: " + r.message);
    settle();
    if (auto list = delegate_ ? delegate_->createScreen() : nullptr; !list || !list->isVisible())
        return failed("the Create tab's list is not on screen");
    // The kind's row by its place in the list: its title may be part of another's ("Text").
    if (auto r = driver_.selectRowAtIndex(request.kind->index, request.kind->section); !r)
        return failed("cannot choose " + L(row.title) + ": " + r.message);
    settle();
    if (row.action != CreateRowAction::Editor) {
        if (auto r = driver_.dismissSheet(L("Create New")); !r) return failed("cannot start a new one: " + r.message);
        settle();
    }
    // What the form says as it opens (the clipboard is empty, say) is read and closed.
    if (auto alert = visibleAlert()) out.notes.push_back("the application said \"" + closeAlert(*alert) + "\"");

    // The form, field by field in its order.
    std::optional<double> latitude, longitude;
    for (const auto& [field, value] : request.values) {
        Result r;
        switch (field->entry) {
        case CreateEntry::Text: r = fillEntry(L(field->label), value); break;
        case CreateEntry::Segment: {
            auto editor = visibleScreen<CreateDetailViewController>();
            auto control = editor ? editor->encControl() : nullptr;
            if (!control) return failed("no " + field->name + " choice on screen");
            std::string choices, title;
            for (std::size_t i = 0; i < control->numberOfSegments(); ++i) {
                const std::string t = control->titleForSegment(i);
                choices += (i ? ", " : "") + t;
                if (sameText(t, value)) title = t;
            }
            if (title.empty())
                return failed(field->name + " must be one of " + choices + ", not '" + value + "'",
                              WalkOutcome::BadValue);
            r = driver_.selectSegment(title);
            settle();
            break;
        }
        case CreateEntry::Latitude:
        case CreateEntry::Longitude: {
            double v = 0;
            std::from_chars(value.data(), value.data() + value.size(), v);
            (field->entry == CreateEntry::Latitude ? latitude : longitude) = v;
            break;
        }
        case CreateEntry::DateRow:
        case CreateEntry::Switch: break;  // on the date screen, below
        }
        if (!r) return failed(field->name + ": " + r.message, WalkOutcome::BadValue);
        if (!r.message.empty()) out.notes.push_back(field->name + ": " + r.message);
    }
    if (latitude || longitude) {
        auto editor = visibleScreen<CreateDetailViewController>();
        auto map = editor ? editor->theMapView() : nullptr;
        const ui::LocationCoordinate2D centre = map ? map->centerCoordinate() : ui::LocationCoordinate2D{};
        if (auto r = aimMap(latitude.value_or(centre.latitude), longitude.value_or(centre.longitude)); !r)
            return failed("cannot aim the map: " + r.message);
    }
    WalkOutcome dates = setEventDates(request.values);
    out.notes.insert(out.notes.end(), dates.notes.begin(), dates.notes.end());
    if (dates.kind != WalkOutcome::Done) return failed(dates.message, dates.kind);

    // Preview Content, then Create on the preview; where the form has no preview (the tablet's
    // form sheet) its own Create makes the code at once.
    const bool previews = driver_.isShowing(L("Preview Content"));
    if (auto r = driver_.tap(L(previews ? "Preview Content" : "Create")); !r)
        return failed((previews ? "cannot preview the code: " : "cannot create the code: ") + r.message);
    settle();
    for (int round = 0; round < 3; ++round) {
        auto alert = visibleAlert();
        if (!alert) break;
        const bool empty = alert->title() == L(kEmptyPayloadTitle) && alert->message() == L(kEmptyPayloadMessage);
        const std::string text = closeAlert(*alert);
        if (empty) return failed(text);
        // A repaired card, the old-system warning: the code is still made.
        out.notes.push_back("the application said \"" + text + "\"");
    }
    if (previews) {
        if (auto r = driver_.tap(L("Create")); !r) return failed("cannot create the code: " + r.message);
        settle();
    }
    if (auto alert = visibleAlert()) return failed(closeAlert(*alert));
    auto generator = delegate_ ? delegate_->shownGenerator() : nullptr;
    if (!generator) return failed("Create did not show the generator");
    if (WalkOutcome chosen = setGeneratorChoices(request.generator, out.notes); chosen.kind != WalkOutcome::Done)
        return failed(chosen.message, chosen.kind);
    // A chosen export size too small for this code: the generator says what it does instead.
    if (const std::string note = generator->exportSizeNote(); !note.empty() && (wantPng || request.generator.size))
        out.notes.push_back("the generator said \"" + note + "\"");

    // The generator's own exports: the PNG and the SVG its mail carries.
    if (wantPng) {
        auto image = generator->imageForExporting();
        if (!image) return failed("the generator drew no code");
        auto png = platform::encodePng(*image);
        if (!png) return failed("the generator's picture cannot be written as PNG: " + png.error().message);
        out.bytes = std::move(png).value();
    }
    if (wantSvg) {
        out.svg = generator->codeVector();
        if (out.svg.empty()) return failed("the generator made no SVG of the code");
    }
    out.kind = WalkOutcome::Done;
    out.screen = driver_.render(printout());
    return out;
}

}  // namespace tesmora::shell
