/*
 * Turns an event into labelled display rows and drives the event view and edit screens.
 * EventViewController rebuilds its rows through eventFieldRows when its event or store is set and
 * before it appears. Its Edit button presents an EventEditViewController, which reports back
 * through a relay that dismisses the editor and reloads. The editor's form is built on demand, and
 * formLoaded copies the event into it once its controls exist. save reads the form into a copy,
 * picks a calendar, and writes into the shared event only after the store accepts the copy.
 */
#include "platform/people/ui/EventScreens.h"

#include "platform/foundation/Date.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/ui/Bars.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialogs.h"

namespace platform::people {

namespace {

// An all-day event shows the day alone, and a timed one adds hour, minutes and AM/PM. Both are
// formatted in the given zone.
std::string dateText(double seconds, bool allDay, const std::string& zone) {
    return allDay ? formatDate(seconds, "EEEE, MMMM d, yyyy", zone)
                  : formatDate(seconds, "EEEE, MMMM d, yyyy h:mm a", zone);
}

// The last day of a repetition is shown in the zone it was read in: the event's, or the host's
// now for an event without one (an all-day event).
std::string repeatText(const RecurrenceRule& r, const std::string& eventZone) {
    // An empty event zone means the host's zone at the moment of formatting.
    const std::string zone = eventZone.empty() ? hostTimeZone() : eventZone;
    static const char* units[] = {"day", "week", "month", "year"};
    // The frequency's numeric value indexes this array. It must therefore lie in 0 to 3, with day,
    // week, month and year in that order.
    const char* unit = units[static_cast<int>(r.frequency)];
    // An interval of 1 or less reads "Every week". A larger one adds a count and an "s", so
    // interval 2 of a monthly rule gives "Every 2 months".
    std::string s = r.interval <= 1 ? formatString(L("Every %@"), {L(unit)})
                                    : formatString(L("Every %i %@s"), {r.interval, L(unit)});
    // An end date takes precedence over a count. Without an end date the count is shown, so a
    // count of 5 adds ", 5 times".
    if (r.end) {
        if (r.end->endDate)
            s += ", " + formatString(L("until %@"), {formatDate(*r.end->endDate, "MMMM d, yyyy", zone)});
        else
            s += ", " + formatString(L("%i times"), {r.end->occurrenceCount});
    }
    return s;
}

}  // namespace

// The title is shown whenever it is set, even when it is empty. Location, URL and notes need
// non-empty text.
std::vector<EventFieldRow> eventFieldRows(const Event& e, const EventStore* store) {
    std::vector<EventFieldRow> rows;
    const std::string zone = e.timeZone;
    if (e.title) rows.push_back({L("Title"), *e.title});
    if (e.location && !e.location->empty()) rows.push_back({L("Location"), *e.location});
    // The row appears only for all-day events. A timed event gets no "All-day: No" row.
    if (e.allDay) rows.push_back({L("All-day"), L("Yes")});
    if (e.startDate) rows.push_back({L("Starts"), dateText(*e.startDate, e.allDay, zone)});
    if (e.endDate) rows.push_back({L("Ends"), dateText(*e.endDate, e.allDay, zone)});
    // A timed event shows the zone its times are given in (the device's for a floating event).
    if (!e.allDay && e.startDate) rows.push_back({L("Time Zone"), formatDate(*e.startDate, "VV", zone)});
    // One Repeat row per rule, in the event's order.
    for (const auto& r : e.recurrenceRules) rows.push_back({L("Repeat"), repeatText(r, zone)});
    if (e.url && !e.url->empty()) rows.push_back({L("URL"), *e.url});
    if (e.notes && !e.notes->empty()) rows.push_back({L("Notes"), *e.notes});
    // The Calendar row needs a store, an identifier and a calendar the store knows. Without any of
    // these it is silently left out.
    if (store && !e.calendarIdentifier.empty()) {
        if (auto cal = store->calendarWithIdentifier(e.calendarIdentifier)) rows.push_back({L("Calendar"), cal->title});
    }
    return rows;
}

// --- EventViewController

namespace {
// Passes the edit screen's result back to the event screen: dismisses it and shows the saved
// values.
class EventViewEditRelay : public EventEditViewDelegate {
public:
    // Holds its owner weakly: the owner keeps this relay alive through editDelegate_, so a strong
    // pointer back would form a cycle.
    explicit EventViewEditRelay(std::weak_ptr<EventViewController> owner) : owner_(std::move(owner)) {}
    void eventEditViewControllerDidCompleteWithAction(EventEditViewController& /*c*/,
                                                      EventEditViewAction /*a*/) override {
        if (auto o = owner_.lock()) {
            // The editor saved into the same Event object the screen holds. Setting that pointer
            // again is enough to rerun reload and show the saved values.
            o->dismissModalViewControllerAnimated(true);
            o->setEvent(o->event());
        }
    }

private:
    std::weak_ptr<EventViewController> owner_;
};
}  // namespace

// Grouped table style; the title is set at construction.
EventViewController::EventViewController() : ui::TableViewController(static_cast<int>(ui::TableViewStyle::Grouped)) {
    setTitle(L("Event Details"));
}

// Rebuilds the rows from the current event and store. The table is told to reload only once its
// view exists; before that, viewDidLoad builds the rows.
void EventViewController::reload() {
    rows_ = event_ ? eventFieldRows(*event_, store_.get()) : std::vector<EventFieldRow>{};
    if (isViewLoaded()) tableView()->reloadData();
}

void EventViewController::setAllowsEditing(bool v) {
    allowsEditing_ = v;
    updateEditButton();
}

// The button's closure captures a weak pointer so the navigation item does not keep this
// controller alive. shared_from_this requires the controller to be held by a shared_ptr before
// editing is toggled or the view loads.
void EventViewController::updateEditButton() {
    if (!allowsEditing_) {
        navigationItem()->setRightBarButtonItem(nullptr);
        return;
    }
    std::weak_ptr<EventViewController> weak = std::static_pointer_cast<EventViewController>(shared_from_this());
    navigationItem()->setRightBarButtonItem(ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Edit, [weak] {
        if (auto self = weak.lock()) self->edit();
    }));
}

// Builds the rows directly, without reloadData, then adds or removes the Edit button for the
// current allowsEditing_.
void EventViewController::viewDidLoad() {
    rows_ = event_ ? eventFieldRows(*event_, store_.get()) : std::vector<EventFieldRow>{};
    updateEditButton();
}

// Rebuilding here picks up changes made to the event or store while the screen was hidden.
void EventViewController::viewWillAppear(bool animated) {
    reload();
    ui::TableViewController::viewWillAppear(animated);
}

// One section holding every row.
int EventViewController::numberOfRowsInSection(ui::TableView& /*t*/, int /*section*/) {
    return static_cast<int>(rows_.size());
}

std::shared_ptr<ui::TableViewCell> EventViewController::cellForRowAtIndexPath(ui::TableView& t,
                                                                              const ui::IndexPath& ip) {
    // Cells are reused under the "EventField" identifier. Value2 puts the label beside the value,
    // and zero lines lets long notes wrap. Rows also refuse selection through
    // willSelectRowAtIndexPath.
    auto cell = t.dequeueReusableCellWithIdentifier("EventField");
    if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Value2, "EventField");
    const auto& row = rows_[static_cast<std::size_t>(ip.row)];
    cell->textLabel()->setText(row.label);
    cell->detailTextLabel()->setText(row.value);
    cell->detailTextLabel()->setNumberOfLines(0);
    cell->setSelectionStyle(ui::TableViewCellSelectionStyle::None);
    return cell;
}

// Does nothing without an event. The editor gets the same Event pointer, so a save changes this
// screen's event in place. A fresh empty store is used when none was set. The relay is kept in
// editDelegate_ because the editor only holds its delegate weakly.
void EventViewController::edit() {
    if (!event_) return;
    auto editor = EventEditViewController::create();
    editor->setEventStore(store_ ? store_ : std::make_shared<EventStore>());
    editor->setEvent(event_);
    editDelegate_ =
        std::make_shared<EventViewEditRelay>(std::static_pointer_cast<EventViewController>(shared_from_this()));
    editor->setEditViewDelegate(editDelegate_);
    presentModalViewController(editor, true);
}

// --- EventEditViewController

class EventFormViewController : public ui::ViewController {
public:
    // Holds its editor weakly; the editor owns this form through form_ and its navigation stack.
    explicit EventFormViewController(std::weak_ptr<EventEditViewController> owner) : owner_(std::move(owner)) {
        setTitle(L("Add Event"));
    }
    // Stacks rows 37 points apart from y = 10, with labels at x = 10 and controls at x = 95. Text
    // fields are recorded under their localised names for field(). Cancel and Done call the editor
    // through a weak pointer. formLoaded runs last, once every control exists.
    void loadView() override {
        auto root = std::make_shared<ui::View>(Rect(0, 0, 320, 416));
        root->setBackgroundColor(Color::groupTableViewBackground());
        double y = 10;
        // Places a label at the current y without moving down. Each caller advances y after adding
        // its own control.
        auto addLabel = [&](const std::string& text) {
            auto label = std::make_shared<ui::Label>(Rect(10, y, 80, 31));
            label->setText(text);
            root->addSubview(label);
        };
        auto addField = [&](const std::string& name) {
            addLabel(L(name));
            auto f = std::make_shared<ui::TextField>(Rect(95, y, 215, 31));
            f->setPlaceholder(L(name));
            f->setBorderStyle(ui::TextBorderStyle::RoundedRect);
            root->addSubview(f);
            // The key is the localised name, so lookups must pass L("Title") and not "Title".
            fields.emplace_back(L(name), f);
            y += 37;
        };
        addField("Title");
        addField("Location");
        addLabel(L("All-day"));
        allDay = std::make_shared<ui::Switch>(Rect(95, y, 94, 27));
        allDay->setAccessibilityLabel(L("All-day"));
        root->addSubview(allDay);
        y += 37;
        addLabel(L("Starts"));
        start = std::make_shared<ui::DatePicker>(Rect(95, y, 215, 31));
        start->setAccessibilityLabel(L("Starts"));
        root->addSubview(start);
        y += 37;
        addLabel(L("Ends"));
        end = std::make_shared<ui::DatePicker>(Rect(95, y, 215, 31));
        end->setAccessibilityLabel(L("Ends"));
        root->addSubview(end);
        y += 37;
        addField("URL");
        addField("Notes");
        setView(root);

        std::weak_ptr<EventEditViewController> owner = owner_;
        navigationItem()->setLeftBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Cancel, [owner] {
                if (auto o = owner.lock()) o->cancel();
            }));
        navigationItem()->setRightBarButtonItem(
            ui::BarButtonItem::withSystemItem(ui::BarButtonSystemItem::Done, [owner] {
                if (auto o = owner.lock()) o->save();
            }));
        // Fills the controls from the editor's event now that they exist.
        if (auto o = owner_.lock()) o->formLoaded();
    }
    std::string className() const override { return "EventFormViewController"; }

    std::vector<std::pair<std::string, std::shared_ptr<ui::TextField>>> fields;
    std::shared_ptr<ui::Switch> allDay;
    std::shared_ptr<ui::DatePicker> start, end;

private:
    std::weak_ptr<EventEditViewController> owner_;
};

// The editor must come from here: the constructor alone leaves form_ empty, and the accessors cast
// and use form_ directly.
std::shared_ptr<EventEditViewController> EventEditViewController::create() {
    auto editor = std::make_shared<EventEditViewController>();
    editor->form_ = std::make_shared<EventFormViewController>(editor);
    editor->setViewControllers({editor->form_});
    return editor;
}

// A loaded form is refilled at once. Otherwise loadView will call formLoaded when the form is
// first shown.
void EventEditViewController::setEvent(std::shared_ptr<Event> e) {
    event_ = std::move(e);
    if (form_ && form_->isViewLoaded()) formLoaded();
}

// Does nothing without an event. An absent text clears its field. A missing start shows now, and a
// missing end shows the start plus 3600 seconds: no dates at all gives now and now + 3600.
void EventEditViewController::formLoaded() {
    auto form = std::static_pointer_cast<EventFormViewController>(form_);
    if (!event_) return;
    auto set = [&](const char* name, const std::optional<std::string>& v) {
        if (auto f = field(L(name))) f->setText(v.value_or(""));
    };
    set("Title", event_->title);
    set("Location", event_->location);
    set("URL", event_->url);
    set("Notes", event_->notes);
    form->allDay->setOn(event_->allDay);
    const double now = nowSeconds();
    form->start->setDate(event_->startDate.value_or(now));
    form->end->setDate(event_->endDate.value_or(event_->startDate.value_or(now) + 3600));
}

// Calling view() forces the form to load, so its controls exist before the search. The search
// matches the localised name and returns nullptr when nothing matches.
std::shared_ptr<ui::TextField> EventEditViewController::field(const std::string& placeholder) const {
    auto form = std::static_pointer_cast<EventFormViewController>(form_);
    form->view();
    for (const auto& [name, f] : form->fields)
        if (name == placeholder) return f;
    return nullptr;
}

// Like field(), each accessor first loads the form so the control it returns is never null.
std::shared_ptr<ui::Switch> EventEditViewController::allDaySwitch() const {
    auto form = std::static_pointer_cast<EventFormViewController>(form_);
    form->view();
    return form->allDay;
}
std::shared_ptr<ui::DatePicker> EventEditViewController::startPicker() const {
    auto form = std::static_pointer_cast<EventFormViewController>(form_);
    form->view();
    return form->start;
}
std::shared_ptr<ui::DatePicker> EventEditViewController::endPicker() const {
    auto form = std::static_pointer_cast<EventFormViewController>(form_);
    form->view();
    return form->end;
}

// keep holds the editor alive through delegate callbacks that may dismiss it. A missing event or
// store is created. endEditing commits the text still being typed. An empty field becomes an
// absent value.
bool EventEditViewController::save() {
    auto keep = shared_from_this();
    if (!event_) event_ = std::make_shared<Event>();
    if (!store_) store_ = std::make_shared<EventStore>();
    form_->view()->endEditing(true);
    // The form's values go into a copy first: a refused save leaves the event as it was.
    Event edited = *event_;
    auto text = [&](const char* name) -> std::optional<std::string> {
        auto f = field(L(name));
        if (!f || f->text().empty()) return std::nullopt;
        return f->text();
    };
    edited.title = text("Title");
    edited.location = text("Location");
    edited.url = text("URL");
    edited.notes = text("Notes");
    edited.allDay = allDaySwitch()->isOn();
    edited.startDate = startPicker()->date();
    edited.endDate = endPicker()->date();
    // An event with no calendar, or one the store no longer knows, goes to the delegate's calendar
    // for new events. Without a delegate or its choice, it goes to the store's default.
    if (edited.calendarIdentifier.empty() || !store_->calendarWithIdentifier(edited.calendarIdentifier)) {
        std::optional<Calendar> cal;
        if (auto d = delegate_.lock()) cal = d->eventEditViewControllerDefaultCalendarForNewEvents(*this);
        edited.calendarIdentifier = cal ? cal->identifier : store_->defaultCalendarForNewEvents().identifier;
    }
    // The store receives a separate copy. lastError_ is cleared first, so it stays empty after a
    // successful save.
    auto candidate = std::make_shared<Event>(edited);
    lastError_.clear();
    if (!store_->saveEvent(candidate, &lastError_)) {
        log("calendar: the event could not be saved: " + lastError_);
        ui::AlertView::make(L("Cannot Save Event"), lastError_, nullptr, L("OK"))->show();
        return false;
    }
    *event_ = *candidate;
    // The accepted values were copied into the shared event just before this call, so the delegate
    // and any screen holding that event see them.
    if (auto d = delegate_.lock()) d->eventEditViewControllerDidCompleteWithAction(*this, EventEditViewAction::Saved);
    return true;
}

// Nothing is written to the event or store. keep guards against the delegate dropping the last
// reference during its callback.
void EventEditViewController::cancel() {
    auto keep = shared_from_this();
    if (auto d = delegate_.lock())
        d->eventEditViewControllerDidCompleteWithAction(*this, EventEditViewAction::Canceled);
}

}  // namespace platform::people
