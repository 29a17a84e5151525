/*
 * Implements a table of sections and rows that a data source fills (counts, cells, titles) and a
 * delegate shapes (heights, selection and editing callbacks). Work is deferred through three
 * flags: counts, geometry and cells each become stale on their own, and ensureLoaded() rebuilds
 * only what is stale, making cells just for rows inside the bounds and queuing the rest by reuse
 * identifier. Changes made between beginUpdates() and endUpdates() are checked against the data
 * source's new counts and carry the shown cells and the selection to their new index paths, or
 * fall back to a full reload. Each change is also logged as a TableChange, and render() writes the
 * rows as text lines.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "platform/foundation/Localization.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace platform::ui {

std::string toString(const IndexPath& ip) {
    return "[" + std::to_string(ip.section) + ", " + std::to_string(ip.row) + "]";
}

// kinds is indexed by the Kind value and must keep its order. Moves and appends print both paths
// and no animation ("move row [0, 1] -> [0, 3]"); section kinds print the section only ("delete
// section 2 fade").
std::string toString(const TableChange& c) {
    static const char* kinds[] = {"insert row",     "delete row",     "reload row",  "move row",   "insert section",
                                  "delete section", "reload section", "reload data", "append rows"};
    static const char* anims[] = {"fade", "right", "left", "top", "bottom", "none", "middle"};
    std::string s = kinds[static_cast<int>(c.kind)];
    switch (c.kind) {
    case TableChange::Kind::InsertRow:
    case TableChange::Kind::DeleteRow:
    case TableChange::Kind::ReloadRow: s += " " + toString(c.indexPath); break;
    case TableChange::Kind::MoveRow:
    case TableChange::Kind::AppendRows: s += " " + toString(c.indexPath) + " -> " + toString(c.toIndexPath); return s;
    case TableChange::Kind::ReloadData: return s;
    default: s += " " + std::to_string(c.indexPath.section); break;
    }
    int a = static_cast<int>(c.animation);
    s += " ";
    // Animation 100 prints as automatic and any value outside 0–6 as "?", so an unknown value
    // never indexes past anims.
    s += a == 100 ? "automatic" : (a >= 0 && a <= 6 ? anims[a] : "?");
    return s;
}

// --- TableViewCell

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    // Labels and the image go into this content view, which fills the cell and resizes with it;
    // the accessory and the delete button go on the cell itself.
    contentView_ = std::make_shared<View>(Rect{0, 0, 320, 44});
    contentView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        // Made on first request and then placed by layoutSubviews(); Value2 titles are 12-point
        // bold, other styles 17.
        textLabel_ = std::make_shared<Label>(Rect{10, 0, frame().width() - 20, frame().height()});
        textLabel_->setFont(Font::boldSystemFont(style_ == TableViewCellStyle::Value2 ? 12 : 17));
        textLabel_->setBackgroundColor(Color::clear());
        contentView_->addSubview(textLabel_);
        layoutSubviews();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
    // Default-style cells have no detail label, so callers must handle nullptr.
    if (style_ == TableViewCellStyle::Default) return nullptr;
    if (!detailTextLabel_) {
        detailTextLabel_ = std::make_shared<Label>(Rect{10, 0, frame().width() - 20, frame().height()});
        detailTextLabel_->setFont(Font::systemFont(style_ == TableViewCellStyle::Subtitle ? 14 : 15));
        detailTextLabel_->setBackgroundColor(Color::clear());
        contentView_->addSubview(detailTextLabel_);
        layoutSubviews();
    }
    return detailTextLabel_;
}

std::shared_ptr<ImageView> TableViewCell::imageView() {
    if (!imageView_) {
        imageView_ = std::make_shared<ImageView>(Rect{0, 0, 0, 0});
        // Inserted at index 0 so the image lies beneath the labels.
        contentView_->insertSubview(imageView_, 0);
    }
    return imageView_;
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    if (accessoryView_) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) {
        addSubview(accessoryView_);
        layoutSubviews();
    }
}

void TableViewCell::layoutSubviews() {
    double w = frame().width(), h = frame().height();
    double right = w;
    if (accessoryView_) {
        Rect f = accessoryView_->frame();
        // The accessory sits 10 points from the right edge, centred vertically, and the content
        // view stops 10 points before it: in a 320-wide cell a 20-wide accessory goes at x 290 and
        // the content view is 280 wide.
        accessoryView_->setFrame({w - f.width() - 10, (h - f.height()) / 2, f.width(), f.height()});
        right = w - f.width() - 20;
    }
    contentView_->setFrame({0, 0, std::max(0.0, right), h});
    double cw = contentView_->frame().width();
    // Value2 has a fixed title column (x 10, width 67) and the detail from x 83, so content 280
    // wide gives a 187-wide detail. Subtitle stacks the labels in halves; other styles put the
    // title across the row and the detail in its right half.
    if (style_ == TableViewCellStyle::Value2) {
        if (textLabel_) textLabel_->setFrame({10, 0, 67, h});
        if (detailTextLabel_) detailTextLabel_->setFrame({83, 0, std::max(0.0, cw - 93), h});
    } else if (style_ == TableViewCellStyle::Subtitle) {
        if (textLabel_) textLabel_->setFrame({10, 2, cw - 20, h / 2});
        if (detailTextLabel_) detailTextLabel_->setFrame({10, h / 2, cw - 20, h / 2 - 2});
    } else {
        if (textLabel_) textLabel_->setFrame({10, 0, cw - 20, h});
        if (detailTextLabel_) detailTextLabel_->setFrame({cw / 2, 0, cw / 2 - 10, h});
    }
}

namespace {
std::string inlineRender(const View& v) {
    // Hidden or nearly transparent views render nothing, with the same alpha test the row labels
    // use.
    if (v.isHidden() || v.alpha() < 0.01) return "";
    RenderContext c;
    v.render(c);
    std::string s;
    // The view renders into a throwaway context; each line loses its indentation and non-empty
    // lines join with single spaces, so a view of several lines fits in one row.
    for (auto& l : c.lines()) {
        std::string t = l;
        std::size_t p = t.find_first_not_of(' ');
        t = p == std::string::npos ? "" : t.substr(p);
        if (t.empty()) continue;
        if (!s.empty()) s += " ";
        s += t;
    }
    return s;
}
}  // namespace

std::string TableViewCell::rowText(bool shown) const {
    auto text = [shown](const std::shared_ptr<Label>& label) {
        if (!label || label->isHidden() || label->alpha() < 0.01) return std::string();
        return shown ? label->shownText() : label->text();
    };
    std::string title = text(textLabel_);
    std::string detail = text(detailTextLabel_);
    std::string s;
    // Two texts join as "Title — detail" for Subtitle and "Title: detail" otherwise; with one
    // empty, the other stands alone.
    if (!detail.empty() && !title.empty()) {
        s = style_ == TableViewCellStyle::Subtitle ? title + " — " + detail : title + ": " + detail;
    } else {
        s = title.empty() ? detail : title;
    }
    auto addCustom = [&](const std::shared_ptr<View>& v) {
        std::string t = inlineRender(*v);
        if (t.empty()) return;
        if (!s.empty()) s += " | ";
        s += t;
    };
    // Custom views follow in a fixed order, each after " | ": extra subviews of the content view,
    // then extra subviews of the cell (skipping its content view, accessory, backgrounds and
    // delete button), then the accessory.
    for (auto& v : contentView_->subviews())
        if (v != textLabel_ && v != detailTextLabel_ && v != imageView_) addCustom(v);
    auto deleteButton = deleteButton_.lock();
    for (auto& v : subviews())
        if (v != contentView_ && v != accessoryView_ && v != backgroundView_ && v != selectedBackgroundView_ &&
            v != deleteButton)
            addCustom(v);
    if (accessoryView_) addCustom(accessoryView_);
    return s;
}

void TableViewCell::render(RenderContext& ctx) const {
    ctx.line(rowText(true));
}

// --- TableView

namespace {
constexpr double kDeleteButtonWidth = 82;
constexpr double kDeleteButtonHeight = 30;
}  // namespace

double TableView::SectionInfo::rowTop(int r) const {
    // r is clamped to 0..rows, so rowTop(rows) is the height of all rows; uniform rows of 44 give
    // rowTop(3) = 132.
    r = std::clamp(r, 0, rows);
    if (rowTops.empty()) return uniformRowHeight * r;
    return rowTops[static_cast<std::size_t>(r)];
}

int TableView::SectionInfo::rowAt(double y) const {
    // y is in content coordinates; points above the first row, such as in the section header, give
    // row 0.
    double rel = y - rowsTop();
    if (rel < 0) return 0;
    if (rowTops.empty()) {
        // With zero-height rows no row contains y, so the result is rows, one past the last.
        if (uniformRowHeight <= 0) return rows;
        return std::clamp(static_cast<int>(std::floor(rel / uniformRowHeight)), 0, rows);
    }
    // Row r ends at rowTops[r + 1]: the first end below y.
    auto it = std::upper_bound(rowTops.begin() + 1, rowTops.end(), rel);
    return static_cast<int>(it - (rowTops.begin() + 1));
}

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    // Grouped tables get the grouped background and 10-point gaps for headers and footers that
    // have no title.
    if (style == TableViewStyle::Grouped) {
        setBackgroundColor(Color::groupTableViewBackground());
        headerHeight_ = 10;
        footerHeight_ = 10;
    }
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    delegate_ = d;
    // The delegate also receives the scroll callbacks, and it may answer other heights, so
    // geometry is redone.
    setScrollDelegate(d);
    setNeedsGeometry();
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (headerView_) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    if (headerView_) {
        addSubview(headerView_);
        Rect f = headerView_->frame();
        // The header view spans the table's width and keeps its own height.
        headerView_->setFrame({0, 0, frame().width(), f.height()});
    }
    setNeedsGeometry();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    if (footerView_) addSubview(footerView_);
    setNeedsGeometry();
}

void TableView::setNeedsReload() {
    // Dropping the counts makes the next ensureLoaded() recycle every cell and read the data
    // source again.
    countsLoaded_ = false;
    setNeedsGeometry();
}

void TableView::setNeedsGeometry() {
    // Cell frames come from the geometry, so stale geometry always makes the cells stale too.
    geometryValid_ = false;
    cellsValid_ = false;
}

void TableView::setEditing(bool editing, bool animated) {
    ensureLoaded();
    // The selection is cleared only when the mode actually changes; a delete confirmation goes in
    // either case, and every visible cell learns the mode.
    bool changed = editing_ != editing;
    editing_ = editing;
    showDeleteConfirmation(std::nullopt);
    if (changed) {
        for (auto& ip : selected_)
            if (auto c = visibleCellForRowAtIndexPath(ip)) c->setSelected(false);
        selected_.clear();
    }
    for (auto& [ip, c] : visible_) c->setEditing(editing, animated);
}

// --- cells

void TableView::recycleCell(const std::shared_ptr<TableViewCell>& c) {
    if (!c) return;
    // A cell leaves unlinked from its delete button and unselected; one without a reuse identifier
    // is not queued.
    if (auto b = c->deleteButton_.lock()) b->removeFromSuperview();
    c->deleteButton_.reset();
    c->removeFromSuperview();
    c->setSelected(false);
    if (!c->reuseIdentifier().empty()) reuseQueue_[c->reuseIdentifier()].push_back(c);
}

void TableView::recycleAll() {
    // A moved-from map is valid but unspecified, so clear() makes visible_ definitely empty before
    // the cells are recycled.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [ip, c] : cells) recycleCell(c);
}

std::shared_ptr<TableViewCell> TableView::makeCell(const IndexPath& ip) {
    auto ds = dataSource();
    // The data source may give no cell, or be absent; a default cell stands in so every visible
    // row has one.
    std::shared_ptr<TableViewCell> cell = ds ? ds->cellForRowAtIndexPath(*this, ip) : nullptr;
    if (!cell) cell = std::make_shared<TableViewCell>();
    cell->setEditing(editing_);
    // A reused cell takes the table's current editing mode and this row's selection.
    cell->setSelected(isRowSelected(ip));
    return cell;
}

void TableView::loadCounts() {
    sections_.clear();
    countsLoaded_ = true;
    setNeedsGeometry();
    auto ds = dataSource();
    if (!ds) return;
    // Negative counts from the data source are taken as 0.
    int n = std::max(0, ds->numberOfSectionsInTableView(*this));
    sections_.resize(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s)
        sections_[static_cast<std::size_t>(s)].rows = std::max(0, ds->numberOfRowsInSection(*this, s));
}

void TableView::reloadData() {
    auto keep = shared_from_this();
    recycleAll();
    selected_.clear();
    showDeleteConfirmation(std::nullopt);
    loadCounts();
    // Inside a batch the reload is not logged as a change of its own.
    if (updateDepth_ == 0) addChange({TableChange::Kind::ReloadData, {}, {}, TableViewRowAnimation::None});
    // The cells are asked for when they are next needed (layout, rendering, a query).
}

void TableView::reloadRowCounts() {
    // Counts never read are simply reread when next needed; inside a batch they are left for
    // endUpdates(), which reads them itself.
    if (!countsLoaded_ || updateDepth_ > 0) {
        // Not read yet (they are read when needed), or read again when the updates end.
        if (updateDepth_ == 0) setNeedsReload();
        return;
    }
    auto ds = dataSource();
    const int n = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    std::vector<int> rows;
    for (int s = 0; s < n; ++s) rows.push_back(std::max(0, ds->numberOfRowsInSection(*this, s)));
    // Only growth within the same sections is applied in place: rows [3, 5] becoming [3, 7] log
    // "append rows [1, 5] -> [1, 7]"; a change in the number of sections or a shrinking section
    // reloads everything.
    bool grew = n == static_cast<int>(sections_.size());
    for (int s = 0; grew && s < n; ++s)
        grew = rows[static_cast<std::size_t>(s)] >= sections_[static_cast<std::size_t>(s)].rows;
    if (!grew) {
        reloadData();
        return;
    }
    auto keep = shared_from_this();
    bool changed = false;
    for (int s = 0; s < n; ++s) {
        auto& sec = sections_[static_cast<std::size_t>(s)];
        const int now = rows[static_cast<std::size_t>(s)];
        if (now == sec.rows) continue;
        addChange({TableChange::Kind::AppendRows, {s, sec.rows}, {s, now}, TableViewRowAnimation::None});
        sec.rows = now;
        changed = true;
    }
    if (!changed) return;
    // The rows shown, the selection and the offset stay; the new rows get their cells when they
    // come into sight.
    setNeedsGeometry();
    // Recomputes the geometry and makes cells for any new rows now in sight.
    ensureLoaded();
}

void TableView::ensureLoaded() {
    // realizing_ is set while cells are being made, so a data source that calls back into the
    // table does not restart loading half-way.
    if (realizing_) return;
    if (!countsLoaded_) {
        recycleAll();
        loadCounts();
    }
    // Order matters: counts before geometry, and geometry before the cells it places.
    if (!geometryValid_) computeGeometry();
    if (!cellsValid_) layoutVisibleRows();
}

double TableView::heightForRow(const IndexPath& ip) {
    // The delegate's height wins; nullopt falls back to rowHeight_.
    if (auto d = delegate())
        if (auto h = d->heightForRowAtIndexPath(*this, ip)) return *h;
    return rowHeight_;
}

void TableView::computeGeometry() {
    geometryValid_ = true;
    cellsValid_ = false;
    auto ds = dataSource();
    auto d = delegate();
    // Sections start below the table header view and follow one another, each from the previous
    // one's bottom().
    double y = headerView_ ? headerView_->frame().height() : 0;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        auto& sec = sections_[s];
        int si = static_cast<int>(s);
        sec.top = y;
        std::optional<double> hh = d ? d->heightForHeaderInSection(*this, si) : std::nullopt;
        bool hasTitle = ds && ds->titleForHeaderInSection(*this, si).has_value();
        // Header height: the delegate's value, else 36 (grouped) or 22 (plain) with a title, else
        // headerHeight_ for grouped (10 after construction) or 0 for plain.
        sec.header = hh.value_or(hasTitle ? (style_ == TableViewStyle::Grouped ? 36 : 22)
                                          : (style_ == TableViewStyle::Grouped ? headerHeight_ : 0));
        // Row heights: one number while every row has the same, offsets once they differ.
        sec.rowTops.clear();
        // Heights 44, 44, 60: row 1 matches and is skipped; row 2 differs, so rowTops is filled
        // with {0, 44, 88} and 148 appended, and later rows are then appended one by one. A table
        // of equal rows keeps rowTops empty however many rows it has.
        sec.uniformRowHeight = sec.rows > 0 ? heightForRow({si, 0}) : rowHeight_;
        for (int r = 1; r < sec.rows; ++r) {
            double h = heightForRow({si, r});
            if (sec.rowTops.empty() && h == sec.uniformRowHeight) continue;
            if (sec.rowTops.empty()) {
                sec.rowTops.reserve(static_cast<std::size_t>(sec.rows) + 1);
                for (int k = 0; k <= r; ++k) sec.rowTops.push_back(sec.uniformRowHeight * k);
            }
            sec.rowTops.push_back(sec.rowTops.back() + h);
        }
        std::optional<double> fh = d ? d->heightForFooterInSection(*this, si) : std::nullopt;
        bool hasFooter = ds && ds->titleForFooterInSection(*this, si).has_value();
        // Footer height: the delegate's value, else 30 with a title, else footerHeight_ for
        // grouped or 0 for plain.
        sec.footer = fh.value_or(hasFooter ? 30 : (style_ == TableViewStyle::Grouped ? footerHeight_ : 0));
        y = sec.bottom();
    }
    if (footerView_) y += footerView_->frame().height();
    setContentSize({frame().width(), y});
    // A shorter table pulls the offset back (no scrolling is reported).
    double maxY = std::max(0.0, y + contentInset().bottom - bounds().height());
    if (contentOffset().y > maxY) setBounds({Point{contentOffset().x, maxY}, bounds().size});
}

std::vector<IndexPath> TableView::visibleIndexPaths() {
    std::vector<IndexPath> out;
    double y0 = contentOffset().y, y1 = y0 + bounds().height();
    // Bounds with no height show no rows.
    if (bounds().height() <= 0) return out;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& sec = sections_[s];
        // Empty sections and those wholly outside the bounds are skipped. Uniform 44-point rows
        // from y 0, offset 100, height 200: rowAt gives row 2 and the loop stops before row 7,
        // whose top 308 is past 300.
        if (sec.bottom() <= y0 || sec.rowsTop() >= y1 || sec.rows == 0) continue;
        for (int r = sec.rowAt(y0); r < sec.rows && sec.rowsTop() + sec.rowTop(r) < y1; ++r)
            out.push_back({static_cast<int>(s), r});
    }
    return out;
}

void TableView::layoutVisibleRows() {
    if (realizing_) return;
    auto keep = shared_from_this();
    if (!geometryValid_) computeGeometry();
    double w = frame().width();
    // The header view is pinned to the top and the footer view to the bottom of the content.
    if (headerView_) headerView_->setFrame({0, 0, w, headerView_->frame().height()});
    if (footerView_) {
        double fh = footerView_->frame().height();
        footerView_->setFrame({0, contentSize().height - fh, w, fh});
    }
    auto want = visibleIndexPaths();
    std::set<IndexPath> wanted(want.begin(), want.end());
    // Rows that left sight are recycled first, so their cells are already queued when the data
    // source dequeues for the new rows.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (wanted.count(it->first)) {
            ++it;
            continue;
        }
        auto cell = it->second;
        it = visible_.erase(it);
        recycleCell(cell);
    }
    std::vector<std::pair<IndexPath, std::shared_ptr<TableViewCell>>> appeared;
    // While realizing_ is set, rectForRowAtIndexPath skips ensureLoaded() and re-entrant layout
    // calls return at once.
    realizing_ = true;
    for (auto& ip : want) {
        // operator[] adds an empty entry for a newly visible row, which is filled just below.
        auto cell = visible_[ip];
        if (!cell) {
            cell = makeCell(ip);
            visible_[ip] = cell;
            // A data source that keeps its cells may hand back one that waits in the queue.
            if (auto q = reuseQueue_.find(cell->reuseIdentifier()); q != reuseQueue_.end())
                q->second.erase(std::remove(q->second.begin(), q->second.end(), cell), q->second.end());
            appeared.emplace_back(ip, cell);
        }
        cell->setFrame(rectForRowAtIndexPath(ip));
        // Cells go in at index 0, beneath every other subview such as the header, footer and
        // overlays.
        if (cell->superview().get() != this) insertSubview(cell, 0);
    }
    realizing_ = false;
    cellsValid_ = true;
    // The confirming row's cell may have just appeared or been replaced, so the delete button is
    // placed again.
    if (deleteConfirmation_) showDeleteConfirmation(deleteConfirmation_);
    // willDisplayCell comes after every cell has its frame and realizing_ is clear, so the
    // delegate may query the table.
    if (auto d = delegate())
        for (auto& [ip, cell] : appeared) d->willDisplayCell(*this, *cell, ip);
}

void TableView::layoutSubviews() {
    // Layout and scrolling only mark the cells stale; a table whose counts were never read stays
    // unloaded.
    cellsValid_ = false;
    if (countsLoaded_) ensureLoaded();
}

void TableView::didScroll() {
    cellsValid_ = false;
    if (countsLoaded_) ensureLoaded();
}

// --- queries

int TableView::numberOfSections() {
    if (!countsLoaded_) ensureLoaded();
    return static_cast<int>(sections_.size());
}

int TableView::numberOfRowsInSection(int section) {
    if (!countsLoaded_) ensureLoaded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return 0;
    return sections_[static_cast<std::size_t>(section)].rows;
}

std::optional<std::string> TableView::headerTitle(int section) {
    auto ds = dataSource();
    return ds ? ds->titleForHeaderInSection(*this, section) : std::nullopt;
}

std::optional<std::string> TableView::footerTitle(int section) {
    auto ds = dataSource();
    return ds ? ds->titleForFooterInSection(*this, section) : std::nullopt;
}

bool TableView::rowExists(const IndexPath& ip) {
    // rowExists does not load; its callers call ensureLoaded() first.
    return ip.section >= 0 && ip.section < static_cast<int>(sections_.size()) && ip.row >= 0 &&
           ip.row < sections_[static_cast<std::size_t>(ip.section)].rows;
}

bool TableView::isRowSelected(const IndexPath& ip) const {
    // A linear search; selected_ keeps rows in the order they were selected.
    return std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
}

std::shared_ptr<TableViewCell> TableView::visibleCellForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    auto it = visible_.find(ip);
    return it == visible_.end() ? nullptr : it->second;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    if (!rowExists(ip)) return nullptr;
    if (auto it = visible_.find(ip); it != visible_.end()) return it->second;
    // No cell without a data source, or while cells are being made.
    if (!dataSource() || realizing_) return nullptr;
    auto keep = shared_from_this();
    realizing_ = true;
    // An off-screen row gets a fresh cell that the table does not keep in visible_.
    auto cell = makeCell(ip);
    realizing_ = false;
    cell->setFrame(rectForRowAtIndexPath(ip));
    return cell;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& [ip, c] : visible_) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<IndexPath> out;
    for (auto& [ip, c] : visible_) out.push_back(ip);
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    ensureLoaded();
    for (auto& [ip, c] : visible_)
        if (c.get() == &cell) return ip;
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureLoaded();
    // Points beside the table, or in headers, footers and gaps, give nullopt.
    if (p.x < 0 || p.x >= frame().width()) return std::nullopt;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& sec = sections_[s];
        if (p.y < sec.rowsTop() || p.y >= sec.rowsTop() + sec.rowsHeight()) continue;
        int r = sec.rowAt(p.y);
        if (r < sec.rows) return IndexPath{static_cast<int>(s), r};
    }
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    if (!realizing_) ensureLoaded();
    if (!rowExists(ip)) return {};
    const auto& sec = sections_[static_cast<std::size_t>(ip.section)];
    double top = sec.rowTop(ip.row);
    // The row height is the difference of two offsets: with {0, 44, 104, 148}, row 1 starts 44
    // below rowsTop() and is 60 high.
    return {0, sec.rowsTop() + top, frame().width(), sec.rowTop(ip.row + 1) - top};
}

Rect TableView::rectForSection(int section) {
    ensureLoaded();
    if (section < 0 || section >= static_cast<int>(sections_.size())) return {};
    const auto& sec = sections_[static_cast<std::size_t>(section)];
    if (sec.rows == 0) return {};
    return {0, sec.rowsTop(), frame().width(), sec.rowsHeight()};
}

int TableView::totalRowCount() {
    ensureLoaded();
    int n = 0;
    for (auto& s : sections_) n += s.rows;
    return n;
}

int TableView::rowsAboveVisible() {
    ensureLoaded();
    // With nothing shown, the rows of sections that end at or above the offset count; zero-height
    // bounds count none.
    if (visible_.empty()) {
        // Nothing shown: rows lie above when the content is scrolled past them.
        int n = 0;
        for (auto& s : sections_)
            if (s.rowsTop() + s.rowsHeight() <= contentOffset().y) n += s.rows;
        return bounds().height() <= 0 ? 0 : n;
    }
    // visible_ is ordered and its first key is taken as the topmost shown row: first row [1, 3]
    // with 10 rows in section 0 gives 13 above.
    IndexPath first = visible_.begin()->first;
    int n = first.row;
    for (int s = 0; s < first.section; ++s) n += sections_[static_cast<std::size_t>(s)].rows;
    return n;
}

int TableView::rowsBelowVisible() {
    // Example: 50 rows, 13 above and 8 shown leave 29 below.
    return totalRowCount() - rowsAboveVisible() - static_cast<int>(visible_.size());
}

std::size_t TableView::cellCount() const {
    std::size_t n = visible_.size();
    for (auto& [id, q] : reuseQueue_) n += q.size();
    return n;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuseQueue_.find(identifier);
    if (it == reuseQueue_.end() || it->second.empty()) return nullptr;
    // Last in, first out; prepareForReuse() runs before the cell is handed out.
    auto c = it->second.back();
    it->second.pop_back();
    c->prepareForReuse();
    return c;
}

// --- changes

void TableView::addChange(TableChange c) {
    changeLog_.push_back(c);
}

void TableView::beginUpdates() {
    // Nested begins only deepen the batch; the outermost one snapshots the section and row counts
    // that countsMatch() checks the changes against.
    if (updateDepth_++ > 0) return;
    // Counts only: rows not shown yet are asked for after the changes, at their new places.
    if (!countsLoaded_) {
        recycleAll();
        loadCounts();
    }
    pending_ = PendingUpdates{};
    pending_.oldSections = static_cast<int>(sections_.size());
    for (auto& s : sections_) pending_.oldRows.push_back(s.rows);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a) {
    // Outside a batch each call wraps itself in one, so a single call is applied at once.
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    for (auto& ip : ips) {
        pending_.insertedRows.push_back(ip);
        addChange({TableChange::Kind::InsertRow, ip, {}, a});
    }
    if (own) endUpdates();
}

void TableView::deleteRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a) {
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    for (auto& ip : ips) {
        pending_.deletedRows.push_back(ip);
        addChange({TableChange::Kind::DeleteRow, ip, {}, a});
    }
    if (own) endUpdates();
}

void TableView::reloadRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a) {
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    for (auto& ip : ips) {
        // A reload is a deletion and an insertion at the same place.
        pending_.deletedRows.push_back(ip);
        pending_.insertedRows.push_back(ip);
        addChange({TableChange::Kind::ReloadRow, ip, {}, a});
    }
    if (own) endUpdates();
}

void TableView::moveRowAtIndexPath(const IndexPath& from, const IndexPath& to) {
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    pending_.moves.push_back({from, to});
    addChange({TableChange::Kind::MoveRow, from, to, TableViewRowAnimation::None});
    if (own) endUpdates();
}

void TableView::insertSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    for (int s : sections) {
        pending_.insertedSections.push_back(s);
        addChange({TableChange::Kind::InsertSection, {s, 0}, {}, a});
    }
    if (own) endUpdates();
}

void TableView::deleteSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    for (int s : sections) {
        pending_.deletedSections.push_back(s);
        addChange({TableChange::Kind::DeleteSection, {s, 0}, {}, a});
    }
    if (own) endUpdates();
}

void TableView::reloadSections(const std::vector<int>& sections, TableViewRowAnimation a) {
    bool own = updateDepth_ == 0;
    if (own) beginUpdates();
    for (int s : sections) {
        pending_.deletedSections.push_back(s);
        pending_.insertedSections.push_back(s);
        addChange({TableChange::Kind::ReloadSection, {s, 0}, {}, a});
    }
    if (own) endUpdates();
}

void TableView::endUpdates() {
    // An unmatched end is ignored, and only the outermost end applies the batch.
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    auto keep = shared_from_this();
    // pending_ is emptied before planning, so a batch begun during the callbacks below starts
    // clean.
    UpdatePlan plan = planUpdates(std::exchange(pending_, PendingUpdates{}));
    // A mismatch is counted, logged and answered with a full reload rather than an error.
    if (!countsMatch(plan)) {
        ++inconsistentUpdates_;
        platform::log("table view: the data source's counts do not match the changes; reloading");
        reloadData();
        return;
    }
    moveCellsAndSelection(plan);
    // The new shape; the rows that are visible now get their cells.
    sections_.assign(plan.newRows.size(), SectionInfo{});
    for (std::size_t s = 0; s < sections_.size(); ++s) sections_[s].rows = plan.newRows[s];
    countsLoaded_ = true;
    setNeedsGeometry();
    // The confirming row may have moved or gone, so the confirmation ends.
    showDeleteConfirmation(std::nullopt);
    ensureLoaded();
}

// The new counts from the data source and, for each new section, the old section it continues
// (-1 for an inserted one, -2 when the old sections run out: a mismatch).
TableView::UpdatePlan TableView::planUpdates(PendingUpdates changes) {
    UpdatePlan plan;
    plan.changes = std::move(changes);
    const auto& p = plan.changes;
    // Sets, so the same section named twice counts once.
    plan.deletedSections = {p.deletedSections.begin(), p.deletedSections.end()};
    plan.insertedSections = {p.insertedSections.begin(), p.insertedSections.end()};
    auto ds = dataSource();
    int newSections = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < newSections; ++s)
        plan.newRows.push_back(ds ? std::max(0, ds->numberOfRowsInSection(*this, s)) : 0);
    std::vector<int> surviving;
    for (int s = 0; s < p.oldSections; ++s)
        if (!plan.deletedSections.count(s)) surviving.push_back(s);
    // Example: 4 old sections, section 1 deleted, section 0 inserted: surviving is [0, 2, 3] and
    // the new sections map to -1, 0, 2, 3.
    std::size_t k = 0;
    for (int s = 0; s < newSections; ++s) {
        if (plan.insertedSections.count(s))
            plan.oldSectionOf.push_back(-1);
        else
            plan.oldSectionOf.push_back(k < surviving.size() ? surviving[k++] : -2);
    }
    return plan;
}

// Old count − deleted + inserted (moves out and in) must give the data source's new count, for
// the sections and for the rows of every section that stays.
bool TableView::countsMatch(const UpdatePlan& plan) const {
    const auto& p = plan.changes;
    int newSections = static_cast<int>(plan.newRows.size());
    if (p.oldSections - static_cast<int>(plan.deletedSections.size()) +
            static_cast<int>(plan.insertedSections.size()) !=
        newSections)
        return false;
    // Example: an old section of 5 rows with 2 rows deleted, 1 inserted and 1 moved out must now
    // have 3. Deletions name old sections and insertions new ones.
    for (int s = 0; s < newSections; ++s) {
        int o = plan.oldSectionOf[static_cast<std::size_t>(s)];
        if (o == -2) return false;
        if (o < 0) continue;
        int expect = p.oldRows[static_cast<std::size_t>(o)];
        for (auto& ip : p.deletedRows)
            if (ip.section == o) --expect;
        for (auto& ip : p.insertedRows)
            if (ip.section == s) ++expect;
        for (auto& m : p.moves) {
            if (m.first.section == o) --expect;
            if (m.second.section == s) ++expect;
        }
        if (expect != plan.newRows[static_cast<std::size_t>(s)]) return false;
    }
    return true;
}

// Where a row (old index path) is after the changes: deleted rows and rows of deleted sections
// have no place; a moved row is where it was moved to; any other row first closes up over the
// rows taken out before it, then makes room for the rows put in at or before it, in order.
std::optional<IndexPath> TableView::newIndexPathOf(const UpdatePlan& plan, const IndexPath& old) const {
    const auto& p = plan.changes;
    if (plan.deletedSections.count(old.section)) return std::nullopt;
    auto sec = std::find(plan.oldSectionOf.begin(), plan.oldSectionOf.end(), old.section);
    if (sec == plan.oldSectionOf.end()) return std::nullopt;
    int s = static_cast<int>(sec - plan.oldSectionOf.begin());
    if (std::find(p.deletedRows.begin(), p.deletedRows.end(), old) != p.deletedRows.end()) return std::nullopt;
    for (auto& m : p.moves)
        if (m.first == old) return m.second;
    // A set, so a row both deleted and moved out is taken away once.
    std::set<int> removed;
    for (auto& ip : p.deletedRows)
        if (ip.section == old.section && ip.row < old.row) removed.insert(ip.row);
    for (auto& m : p.moves)
        if (m.first.section == old.section && m.first.row < old.row) removed.insert(m.first.row);
    // Example: old [0, 5] with [0, 1] and [0, 3] deleted and [0, 0] inserted: two rows above go,
    // giving 3, then the insert at 0 ≤ 3 gives [0, 4].
    int row = old.row - static_cast<int>(removed.size());
    std::vector<int> inserts;
    if (!plan.insertedSections.count(s))
        for (auto& ip : p.insertedRows)
            if (ip.section == s) inserts.push_back(ip.row);
    for (auto& m : p.moves)
        if (m.second.section == s) inserts.push_back(m.second.row);
    std::sort(inserts.begin(), inserts.end());
    for (int at : inserts)
        if (at <= row) ++row;
    return IndexPath{s, row};
}

// The shown cells and the selection follow their rows; cells of rows that went are recycled.
void TableView::moveCellsAndSelection(const UpdatePlan& plan) {
    std::map<IndexPath, std::shared_ptr<TableViewCell>> moved;
    for (auto& [ip, cell] : visible_) {
        // Cells of surviving rows move to their new paths; the others are recycled.
        if (auto to = newIndexPathOf(plan, ip))
            moved[*to] = cell;
        else
            recycleCell(cell);
    }
    visible_ = std::move(moved);
    std::vector<IndexPath> selected;
    for (auto& ip : selected_)
        if (auto to = newIndexPathOf(plan, ip)) selected.push_back(*to);
    selected_ = std::move(selected);
}

// --- selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
    // The lowest selected path, not the one selected first.
    return *std::min_element(selected_.begin(), selected_.end());
}

std::vector<IndexPath> TableView::indexPathsForSelectedRows() const {
    auto v = selected_;
    std::sort(v.begin(), v.end());
    return v;
}

void TableView::selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition pos) {
    ensureLoaded();
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    // Single selection, or nullopt, clears the earlier selection without delegate callbacks.
    if (!ip || !multiple) {
        for (auto& s : selected_)
            if (auto c = visibleCellForRowAtIndexPath(s)) c->setSelected(false);
        selected_.clear();
    }
    // nullopt or a row that does not exist only clears.
    if (!ip || !rowExists(*ip)) return;
    if (!isRowSelected(*ip)) selected_.push_back(*ip);
    if (auto c = visibleCellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
    if (pos != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, pos, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto c = visibleCellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition pos, bool animated) {
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty()) return;
    double h = bounds().height();
    double maxY = std::max(0.0, contentSize().height + contentInset().bottom - h);
    // Offsets stay between -contentInset().top and maxY: content 1000, bounds 400 and no insets
    // give maxY 600, so Top for a row at 800 scrolls to 600.
    auto clamped = [&](double y) { return std::clamp(y, -contentInset().top, std::max(-contentInset().top, maxY)); };
    switch (pos) {
    case TableViewScrollPosition::Top: setContentOffset({0, clamped(r.y())}, animated); break;
    case TableViewScrollPosition::Middle: setContentOffset({0, clamped(r.midY() - h / 2)}, animated); break;
    case TableViewScrollPosition::Bottom: setContentOffset({0, clamped(r.maxY() - h)}, animated); break;
    case TableViewScrollPosition::None: scrollRectToVisible(r, animated); break;
    }
}

// --- the user

Result TableView::userTapRow(const IndexPath& ip) {
    ensureLoaded();
    if (!rowExists(ip)) return Result::failure("no row " + toString(ip) + " in the table");
    auto keep = shared_from_this();
    // A tap while a delete button shows only dismisses it and ends the row's editing; nothing is
    // selected.
    if (deleteConfirmation_) {
        auto row = *deleteConfirmation_;
        showDeleteConfirmation(std::nullopt);
        if (auto d = delegate()) d->didEndEditingRowAtIndexPath(*this, row);
        return Result::success();
    }
    // With selection off in the current mode the tap succeeds and does nothing.
    if (editing_ ? !(allowsSelectionDuringEditing_ || allowsMultipleSelectionDuringEditing_) : !allowsSelection_)
        return Result::success();
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    auto d = delegate();
    // In multiple selection a selected row toggles off; willDeselect may redirect to another row
    // or cancel with nullopt.
    if (multiple && isRowSelected(ip)) {
        std::optional<IndexPath> target = d ? d->willDeselectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
        if (!target) return Result::success();
        deselectRowAtIndexPath(*target, false);
        // The delegate is fetched again after each callback, so one released or replaced during it
        // is not called.
        if ((d = delegate())) d->didDeselectRowAtIndexPath(*this, *target);
        return Result::success();
    }
    // willSelect may redirect or cancel; a redirect to a row that does not exist is dropped.
    std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
    if (!target || !rowExists(*target)) return Result::success();
    // Single selection: other rows are deselected, with their callbacks, before the target is
    // selected.
    if (!multiple) {
        auto previous = selected_;
        for (auto& old : previous) {
            if (old == *target) continue;
            deselectRowAtIndexPath(old, false);
            if ((d = delegate())) d->didDeselectRowAtIndexPath(*this, old);
        }
    }
    selectRowAtIndexPath(*target, false, TableViewScrollPosition::None);
    if ((d = delegate())) d->didSelectRowAtIndexPath(*this, *target);
    return Result::success();
}

Result TableView::userTapAccessory(const IndexPath& ip) {
    // cellForRowAtIndexPath makes a cell for an off-screen row, so the row need not be visible.
    auto c = cellForRowAtIndexPath(ip);
    if (!c) return Result::failure("no row " + toString(ip) + " in the table");
    if (c->accessoryType() != TableViewCellAccessoryType::DetailDisclosureButton)
        return Result::failure("the row has no detail button");
    auto keep = shared_from_this();
    if (auto d = delegate()) d->accessoryButtonTappedForRowWithIndexPath(*this, ip);
    return Result::success();
}

Result TableView::userSwipeRow(const IndexPath& ip, SwipeDirection direction) {
    ensureLoaded();
    if (!rowExists(ip)) return Result::failure("no row " + toString(ip) + " in the table");
    auto keep = shared_from_this();
    // An off-screen row is scrolled into view so that it has a cell and a point on screen.
    if (!visible_.count(ip)) scrollToRowAtIndexPath(ip, TableViewScrollPosition::None, false);
    auto cell = visibleCellForRowAtIndexPath(ip);
    if (!cell) return Result::failure("the row " + toString(ip) + " is not on screen");
    // The cell's centre in window coordinates is the point handed to the recognizers.
    Point where = cell->convertPointToView(cell->bounds().center(), nullptr);
    std::vector<std::shared_ptr<GestureRecognizer>> found;
    auto matches = [direction](const std::shared_ptr<GestureRecognizer>& g) {
        auto sw = std::dynamic_pointer_cast<SwipeGestureRecognizer>(g);
        return sw && sw->direction() == direction && sw->isEnabled();
    };
    // Enabled swipe recognizers of the same direction on the table and each ancestor, then on the
    // cell, all fire in that order.
    for (std::shared_ptr<View> v = shared_from_this(); v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (matches(g)) found.push_back(g);
    for (auto& g : cell->gestureRecognizers())
        if (matches(g)) found.push_back(g);
    if (!found.empty()) {
        for (auto& g : found) g->perform(where);
        return Result::success();
    }
    auto ds = dataSource();
    // Without recognizers, swipe-to-delete applies only outside editing, when the data source can
    // commit edits and allows this row; with no delegate the style is Delete.
    if (!editing_ && ds && ds->implementsCommitEditingStyle() && ds->canEditRowAtIndexPath(*this, ip)) {
        auto d = delegate();
        auto style = d ? d->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
        if (style == TableViewCellEditingStyle::Delete) {
            if (d) d->willBeginEditingRowAtIndexPath(*this, ip);
            showDeleteConfirmation(ip);
            return Result::success();
        }
    }
    return Result::failure("the row does not react to a swipe");
}

std::shared_ptr<Button> TableView::deleteConfirmationButton() const {
    return deleteConfirmation_ ? deleteButton_ : nullptr;
}

// Shows the delete button in the confirming row's cell (when it is visible), or takes it away.
void TableView::showDeleteConfirmation(std::optional<IndexPath> ip) {
    // The button is first taken from whichever cell holds it, clearing that cell's link to it.
    if (deleteButton_) {
        if (auto cell = std::dynamic_pointer_cast<TableViewCell>(deleteButton_->superview()))
            cell->deleteButton_.reset();
        deleteButton_->removeFromSuperview();
    }
    deleteConfirmation_ = ip;
    if (!ip) return;
    if (!deleteButton_) {
        // Made once and reused; its tap runs deleteConfirmedRow().
        deleteButton_ = std::make_shared<Button>(ButtonType::Custom);
        deleteButton_->addTarget(bindWeak(this, &TableView::deleteConfirmedRow), ControlEvent::TouchUpInside);
    }
    auto d = delegate();
    auto title = d ? d->titleForDeleteConfirmationButton(*this, *ip) : std::nullopt;
    // The delegate's title, else the localized "Delete".
    deleteButton_->setTitle(title.value_or(L("Delete")));
    auto it = visible_.find(*ip);
    // An off-screen row keeps its confirmation; layoutVisibleRows() calls this again once its cell
    // appears.
    if (it == visible_.end()) return;
    auto& cell = it->second;
    Rect b = cell->bounds();
    // Right-aligned 10 points in and centred: a 320×44 cell puts the 82×30 button at (228, 7).
    deleteButton_->setFrame({b.width() - kDeleteButtonWidth - 10, (b.height() - kDeleteButtonHeight) / 2,
                             kDeleteButtonWidth, kDeleteButtonHeight});
    cell->addSubview(deleteButton_);
    cell->deleteButton_ = deleteButton_;
}

void TableView::deleteConfirmedRow() {
    if (!deleteConfirmation_) return;
    IndexPath ip = *deleteConfirmation_;  // deleting takes the confirmation away
    userDeleteRow(ip);
}

Result TableView::userDeleteRow(const IndexPath& ip) {
    ensureLoaded();
    if (!rowExists(ip)) return Result::failure("no row " + toString(ip) + " in the table");
    auto keep = shared_from_this();
    auto ds = dataSource();
    auto d = delegate();
    bool confirming = deleteConfirmation_ && *deleteConfirmation_ == ip;
    // Deletion in editing mode needs single-selection editing, an editable row and the Delete
    // style.
    bool editable = editing_ && !allowsMultipleSelectionDuringEditing_ && ds && ds->canEditRowAtIndexPath(*this, ip) &&
                    (d ? d->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete) ==
                        TableViewCellEditingStyle::Delete;
    if (!confirming && !editable) return Result::failure("the row shows no delete button");
    if (!ds || !ds->implementsCommitEditingStyle()) return Result::failure("the table cannot delete rows");
    // The button goes before the commit, so the data source's updates run with no confirmation
    // pending.
    showDeleteConfirmation(std::nullopt);
    ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
    // Only a swipe confirmation ends with didEndEditingRowAtIndexPath.
    if (confirming)
        if ((d = delegate())) d->didEndEditingRowAtIndexPath(*this, ip);
    return Result::success();
}

std::optional<IndexPath> TableView::indexPathForRowWithText(const std::string& text) {
    ensureLoaded();
    // Exact: the whole row text. Partial: a substring of it, or the title label's own text equal
    // to the search.
    auto matches = [&](const TableViewCell& c, bool exact) {
        std::string t = c.rowText();
        if (exact) return t == text;
        return t.find(text) != std::string::npos || (c.textLabelIfAny() && c.textLabelIfAny()->text() == text);
    };
    // Visible rows are searched first, an exact match before a partial one; then every other row
    // in order, where an exact match returns at once and the first partial match is kept as the
    // fallback.
    for (bool exact : {true, false})
        for (auto& [ip, c] : visible_)
            if (matches(*c, exact)) return ip;
    std::optional<IndexPath> partial;
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (int r = 0; r < sections_[s].rows; ++r) {
            IndexPath ip{static_cast<int>(s), r};
            if (visible_.count(ip)) continue;
            // Each off-screen row gets a temporary cell from the data source.
            auto c = cellForRowAtIndexPath(ip);
            if (!c) continue;
            if (matches(*c, true)) return ip;
            if (!partial && matches(*c, false)) partial = ip;
        }
    return partial;
}

std::shared_ptr<View> TableView::hitTest(Point p) {
    // Cells must exist before the hit test can find them.
    ensureLoaded();
    return ScrollView::hitTest(p);
}

void TableView::render(RenderContext& ctx) const {
    // Rendering loads lazily, which changes state, hence the const_cast.
    auto* self = const_cast<TableView*>(this);
    self->ensureLoaded();
    bool whole = ctx.options.wholeContent;
    Rect shown = bounds();
    // With whole content everything counts as in sight.
    auto inSight = [&](double top, double bottom) { return whole || (bottom > shown.minY() && top < shown.maxY()); };
    if (headerView_ && !headerView_->isHidden() && inSight(headerView_->frame().minY(), headerView_->frame().maxY()))
        headerView_->render(ctx);
    // A covering table that is shown and attached is written instead of this table's rows; the
    // header view still comes first.
    if (auto cover = covering_.lock(); cover && !cover->isHidden() && cover->superview()) {
        cover->render(ctx);
        return;
    }
    // The rows to show: the visible ones, or (whole content) every row up to the limit, each made
    // as its line is written and given back for reuse right after, so that a printout of
    // thousands of rows holds one row at a time.
    int budget = whole ? std::max(0, ctx.options.maxRows) : 0;
    int before = 0, after = 0;
    if (!whole) {
        before = self->rowsAboveVisible();
        after = self->rowsBelowVisible();
    }
    auto ds = dataSource();
    auto d = delegate();
    bool multi = editing_ && allowsMultipleSelectionDuringEditing_;
    // Views laid over the table besides the rows (a row's menu, overlays). One that lies over a
    // whole row, as a menu slid out from under the row does, is written right after that row;
    // the others after the rows.
    std::vector<std::shared_ptr<View>> overlays;
    // Overlays are the visible subviews that are neither cells nor the header or footer view.
    for (auto& sv : subviews()) {
        if (sv == headerView_ || sv == footerView_ || std::dynamic_pointer_cast<TableViewCell>(sv)) continue;
        if (sv->isHidden() || sv->alpha() < 0.01) continue;
        overlays.push_back(sv);
    }
    auto renderOverlaysOfRow = [&](const IndexPath& ip) {
        if (overlays.empty()) return;
        const Rect row = self->rectForRowAtIndexPath(ip);
        for (auto it = overlays.begin(); it != overlays.end();) {
            const Rect f = (*it)->frame();
            // Within half a point, the overlay must lie inside the row's height and span its full
            // width: for a row (0, 88, 320, 44), a frame (0, 88, 320, 44) qualifies and (0, 88,
            // 200, 44) does not.
            const bool overRow = !f.isEmpty() && f.minY() >= row.minY() - 0.5 && f.maxY() <= row.maxY() + 0.5 &&
                                 f.minX() <= row.minX() + 0.5 && f.maxX() >= row.maxX() - 0.5;
            if (!overRow) {
                ++it;
                continue;
            }
            (*it)->render(ctx);
            // Written once, then dropped from the list so the final pass skips it.
            it = overlays.erase(it);
        }
    };
    auto renderRow = [&](const IndexPath& ip, const TableViewCell& c) {
        if (c.isHidden()) return;
        bool sel = isRowSelected(ip);
        std::string line;
        // Prefixes: checkboxes in multiple-selection editing, "(-) " for editable rows while
        // editing, "▸ " for a selected row otherwise.
        if (multi)
            line = sel ? "[x] " : "[ ] ";
        else if (editing_ && ds && ds->canEditRowAtIndexPath(*self, ip))
            line = "(-) ";
        else if (sel)
            line = "▸ ";
        std::string text = c.rowText(true);
        line += text.empty() ? "(row)" : text;
        // While editing, the editing accessory is shown instead.
        auto acc = editing_ ? c.editingAccessoryType() : c.accessoryType();
        if (acc == TableViewCellAccessoryType::DisclosureIndicator)
            line += " >";
        else if (acc == TableViewCellAccessoryType::Checkmark)
            line += " ✓";
        else if (acc == TableViewCellAccessoryType::DetailDisclosureButton)
            line += " (i)";
        if (auto b = c.deleteConfirmationButton()) line += " [" + b->currentTitle() + "]";
        ctx.line(line);
        renderOverlaysOfRow(ip);
    };
    if (before > 0) ctx.line("… " + std::to_string(before) + (before == 1 ? " more row above" : " more rows above"));
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        const auto& sec = sections_[s];
        int si = static_cast<int>(s);
        // The first visible cell of this section, when visible_ has one.
        auto first = visible_.lower_bound({si, 0});
        bool rowsShown = whole ? sec.rows > 0 && budget > 0 : first != visible_.end() && first->first.section == si;
        // A section with no rows to write that is also out of sight is left out, header and footer
        // too.
        if (!rowsShown && !inSight(sec.top, sec.bottom())) continue;
        std::optional<std::string> header = ds ? ds->titleForHeaderInSection(*self, si) : std::nullopt;
        bool indented = false;
        if (d)
            if (auto hv = d->viewForHeaderInSection(*self, si); hv && !hv->isHidden()) {
                hv->render(ctx);
                indented = true;
            }
        if (!indented && header && !header->empty()) {
            ctx.line("Section \"" + *header + "\"");
            indented = true;
        }
        if (indented) ctx.indent();
        if (whole) {
            for (int r = 0; r < sec.rows; ++r) {
                // Rows past the budget are only counted toward the line below.
                if (budget-- <= 0) {
                    ++after;
                    continue;
                }
                IndexPath ip{si, r};
                if (auto shown = visible_.find(ip); shown != visible_.end()) {
                    renderRow(ip, *shown->second);
                } else if (auto c = self->cellForRowAtIndexPath(ip)) {
                    renderRow(ip, *c);
                    // The temporary cell is queued again at once, so the next row can reuse it;
                    // one without an identifier is dropped.
                    if (!c->reuseIdentifier().empty()) self->recycleCell(c);
                }
            }
        } else {
            for (auto it = first; it != visible_.end() && it->first.section == si; ++it)
                renderRow(it->first, *it->second);
        }
        std::optional<std::string> footer = ds ? ds->titleForFooterInSection(*self, si) : std::nullopt;
        double footerTop = sec.rowsTop() + sec.rowsHeight();
        // The footer counts as at least one point high, so a zero-height footer at the edge of
        // sight is still written.
        if (footer && !footer->empty() && inSight(footerTop, footerTop + std::max(sec.footer, 1.0)))
            ctx.line("(" + *footer + ")");
        if (indented) ctx.outdent();
    }
    // Rows the data source has not counted yet lie below the known ones.
    bool open = false;
    // If any section may still grow, the count below becomes a lower bound: "… 300+ more rows
    // below".
    for (std::size_t s = 0; ds && !open && s < sections_.size(); ++s)
        open = ds->moreRowsMayFollow(*self, static_cast<int>(s));
    if (open)
        ctx.line(after > 0 ? "… " + std::to_string(after) + "+ more rows below" : "… more rows below");
    else if (after > 0)
        ctx.line("… " + std::to_string(after) + (after == 1 ? " more row below" : " more rows below"));
    if (sections_.empty()) ctx.line("(empty table)");
    if (footerView_ && !footerView_->isHidden() && inSight(footerView_->frame().minY(), footerView_->frame().maxY()))
        footerView_->render(ctx);
    // Overlays that lay over no row come last.
    for (auto& sv : overlays) sv->render(ctx);
}

}  // namespace platform::ui
