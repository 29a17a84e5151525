#include "platform/ui/TableView.h"

#include <algorithm>
#include <set>

#include "platform/foundation/Log.h"
#include "platform/foundation/Text.h"
#include "platform/ui/Render.h"
#include "platform/ui/Window.h"

namespace platform::ui {

std::string toString(const IndexPath& ip) {
    return "[" + std::to_string(ip.section) + ", " + std::to_string(ip.row) + "]";
}

std::string toString(const TableChange& c) {
    static const char* kinds[] = {"insert row",     "delete row",     "reload row",     "move row",
                                  "insert section", "delete section", "reload section", "reload data"};
    static const char* anims[] = {"fade", "right", "left", "top", "bottom", "none", "middle"};
    std::string s = kinds[static_cast<int>(c.kind)];
    switch (c.kind) {
    case TableChange::Kind::InsertRow:
    case TableChange::Kind::DeleteRow:
    case TableChange::Kind::ReloadRow: s += " " + toString(c.indexPath); break;
    case TableChange::Kind::MoveRow: s += " " + toString(c.indexPath) + " -> " + toString(c.toIndexPath); return s;
    case TableChange::Kind::ReloadData: return s;
    default: s += " " + std::to_string(c.indexPath.section); break;
    }
    int a = static_cast<int>(c.animation);
    s += " ";
    s += a == 100 ? "automatic" : (a >= 0 && a <= 6 ? anims[a] : "?");
    return s;
}

// --- TableViewCell

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect{0, 0, 320, 44}), style_(style), reuseIdentifier_(std::move(reuseIdentifier)) {
    contentView_ = std::make_shared<View>(Rect{0, 0, 320, 44});
    contentView_->setAutoresizingMask(Autoresizing::FlexibleSize);
    addSubview(contentView_);
}

std::shared_ptr<Label> TableViewCell::textLabel() {
    if (!textLabel_) {
        textLabel_ = std::make_shared<Label>(Rect{10, 0, frame().width() - 20, frame().height()});
        textLabel_->setFont(Font::boldSystemFont(style_ == TableViewCellStyle::Value2 ? 12 : 17));
        textLabel_->setBackgroundColor(Color::clear());
        contentView_->addSubview(textLabel_);
        layoutSubviews();
    }
    return textLabel_;
}

std::shared_ptr<Label> TableViewCell::detailTextLabel() {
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
        accessoryView_->setFrame({w - f.width() - 10, (h - f.height()) / 2, f.width(), f.height()});
        right = w - f.width() - 20;
    }
    contentView_->setFrame({0, 0, std::max(0.0, right), h});
    double cw = contentView_->frame().width();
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
    if (v.isHidden() || v.alpha() < 0.01) return "";
    RenderContext c;
    v.render(c);
    std::string s;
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

std::string TableViewCell::rowText() const {
    std::string title = textLabel_ && !textLabel_->isHidden() && textLabel_->alpha() >= 0.01 ? textLabel_->text() : "";
    std::string detail = detailTextLabel_ && !detailTextLabel_->isHidden() && detailTextLabel_->alpha() >= 0.01
                             ? detailTextLabel_->text()
                             : "";
    std::string s;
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
    for (auto& v : contentView_->subviews())
        if (v != textLabel_ && v != detailTextLabel_ && v != imageView_) addCustom(v);
    for (auto& v : subviews())
        if (v != contentView_ && v != accessoryView_ && v != backgroundView_ && v != selectedBackgroundView_)
            addCustom(v);
    if (accessoryView_) addCustom(accessoryView_);
    return s;
}

void TableViewCell::render(RenderContext& ctx) const {
    ctx.line(rowText());
}

// --- TableView

TableView::TableView(Rect frame, TableViewStyle style) : ScrollView(frame), style_(style) {
    if (style == TableViewStyle::Grouped) {
        setBackgroundColor(Color::groupTableViewBackground());
        headerHeight_ = 10;
        footerHeight_ = 10;
    }
}

void TableView::setDelegate(const std::shared_ptr<TableViewDelegate>& d) {
    delegate_ = d;
    setScrollDelegate(d);
    cellsValid_ = false;
}

void TableView::setTableHeaderView(std::shared_ptr<View> v) {
    if (headerView_) headerView_->removeFromSuperview();
    headerView_ = std::move(v);
    if (headerView_) addSubview(headerView_);
    relayoutRows();
}

void TableView::setTableFooterView(std::shared_ptr<View> v) {
    if (footerView_) footerView_->removeFromSuperview();
    footerView_ = std::move(v);
    if (footerView_) addSubview(footerView_);
    relayoutRows();
}

void TableView::setNeedsReload() {
    countsLoaded_ = false;
    cellsValid_ = false;
}

void TableView::setEditing(bool editing, bool animated) {
    (void)animated;
    ensureLoaded();
    bool changed = editing_ != editing;
    editing_ = editing;
    deleteConfirmation_.reset();
    if (changed) {
        for (auto& ip : selected_)
            if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false);
        selected_.clear();
    }
    for (auto& s : sections_)
        for (auto& c : s.cells)
            if (c) c->setEditing(editing, animated);
}

void TableView::recycleAll() {
    for (auto& s : sections_)
        for (auto& c : s.cells) {
            if (!c) continue;
            c->removeFromSuperview();
            c->setSelected(false);
            if (!c->reuseIdentifier().empty()) reuseQueue_[c->reuseIdentifier()].push_back(c);
        }
    for (auto& s : sections_) s.cells.clear();
}

void TableView::loadCounts() {
    sections_.clear();
    auto ds = dataSource();
    countsLoaded_ = true;
    if (!ds) return;
    int n = std::max(0, ds->numberOfSectionsInTableView(*this));
    sections_.resize(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s) {
        sections_[static_cast<std::size_t>(s)].rows = std::max(0, ds->numberOfRowsInSection(*this, s));
        sections_[static_cast<std::size_t>(s)].cells.assign(
            static_cast<std::size_t>(sections_[static_cast<std::size_t>(s)].rows), nullptr);
    }
}

void TableView::reloadData() {
    auto keep = shared_from_this();
    recycleAll();
    selected_.clear();
    deleteConfirmation_.reset();
    loadCounts();
    cellsValid_ = false;
    if (updateDepth_ == 0) addChange({TableChange::Kind::ReloadData, {}, {}, TableViewRowAnimation::None});
    // The cells are asked for when they are next needed (layout, rendering, a query).
}

void TableView::ensureLoaded() {
    if (realizing_) return;
    if (!countsLoaded_) {
        recycleAll();
        loadCounts();
    }
    if (!cellsValid_) realizeCells();
}

void TableView::realizeCells() {
    auto ds = dataSource();
    if (!ds || realizing_) {
        cellsValid_ = true;
        return;
    }
    auto keep = shared_from_this();
    realizing_ = true;
    auto d = delegate();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        auto& sec = sections_[s];
        sec.cells.resize(static_cast<std::size_t>(sec.rows));
        for (int r = 0; r < sec.rows; ++r) {
            auto& slot = sec.cells[static_cast<std::size_t>(r)];
            if (slot) continue;
            IndexPath ip{static_cast<int>(s), r};
            auto cell = ds->cellForRowAtIndexPath(*this, ip);
            if (!cell) cell = std::make_shared<TableViewCell>();
            slot = cell;
            cell->setEditing(editing_);
            if (cell->superview().get() != this) addSubview(cell);
        }
    }
    realizing_ = false;
    cellsValid_ = true;
    relayoutRows();
    if (d)
        for (std::size_t s = 0; s < sections_.size(); ++s)
            for (std::size_t r = 0; r < sections_[s].cells.size(); ++r)
                if (auto& c = sections_[s].cells[r])
                    d->willDisplayCell(*this, *c, {static_cast<int>(s), static_cast<int>(r)});
}

double TableView::heightForRow(const IndexPath& ip) {
    if (auto d = delegate())
        if (auto h = d->heightForRowAtIndexPath(*this, ip)) return *h;
    return rowHeight_;
}

void TableView::relayoutRows() {
    if (realizing_) return;
    double w = frame().width();
    double y = 0;
    if (headerView_) {
        Rect f = headerView_->frame();
        headerView_->setFrame({0, 0, w, f.height()});
        y += f.height();
    }
    auto ds = dataSource();
    auto d = delegate();
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        int si = static_cast<int>(s);
        std::optional<double> hh = d ? d->heightForHeaderInSection(*this, si) : std::nullopt;
        bool hasTitle = ds && ds->titleForHeaderInSection(*this, si).has_value();
        y += hh.value_or(hasTitle ? (style_ == TableViewStyle::Grouped ? 36 : 22)
                                  : (style_ == TableViewStyle::Grouped ? headerHeight_ : 0));
        for (std::size_t r = 0; r < sections_[s].cells.size(); ++r) {
            double h = heightForRow({si, static_cast<int>(r)});
            if (auto& c = sections_[s].cells[r]) c->setFrame({0, y, w, h});
            y += h;
        }
        std::optional<double> fh = d ? d->heightForFooterInSection(*this, si) : std::nullopt;
        bool hasFooter = ds && ds->titleForFooterInSection(*this, si).has_value();
        y += fh.value_or(hasFooter ? 30 : (style_ == TableViewStyle::Grouped ? footerHeight_ : 0));
    }
    if (footerView_) {
        Rect f = footerView_->frame();
        footerView_->setFrame({0, y, w, f.height()});
        y += f.height();
    }
    setContentSize({w, y});
}

void TableView::layoutSubviews() {
    relayoutRows();
}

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
    return ip.section >= 0 && ip.section < static_cast<int>(sections_.size()) && ip.row >= 0 &&
           ip.row < sections_[static_cast<std::size_t>(ip.section)].rows;
}

std::shared_ptr<TableViewCell> TableView::cellForRowAtIndexPath(const IndexPath& ip) {
    ensureLoaded();
    if (!rowExists(ip)) return nullptr;
    auto& cells = sections_[static_cast<std::size_t>(ip.section)].cells;
    return static_cast<std::size_t>(ip.row) < cells.size() ? cells[static_cast<std::size_t>(ip.row)] : nullptr;
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() {
    ensureLoaded();
    std::vector<std::shared_ptr<TableViewCell>> out;
    for (auto& s : sections_)
        for (auto& c : s.cells)
            if (c) out.push_back(c);
    return out;
}

std::vector<IndexPath> TableView::indexPathsForVisibleRows() {
    ensureLoaded();
    std::vector<IndexPath> out;
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (int r = 0; r < sections_[s].rows; ++r) out.push_back({static_cast<int>(s), r});
    return out;
}

std::optional<IndexPath> TableView::indexPathForCell(const TableViewCell& cell) {
    ensureLoaded();
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].cells.size(); ++r)
            if (sections_[s].cells[r].get() == &cell) return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    return std::nullopt;
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    ensureLoaded();
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].cells.size(); ++r)
            if (auto& c = sections_[s].cells[r]; c && c->frame().contains(p))
                return IndexPath{static_cast<int>(s), static_cast<int>(r)};
    return std::nullopt;
}

Rect TableView::rectForRowAtIndexPath(const IndexPath& ip) {
    auto c = cellForRowAtIndexPath(ip);
    return c ? c->frame() : Rect{};
}

Rect TableView::rectForSection(int section) {
    ensureLoaded();
    Rect r;
    if (section < 0 || section >= static_cast<int>(sections_.size())) return r;
    for (auto& c : sections_[static_cast<std::size_t>(section)].cells)
        if (c) r = r.unionWith(c->frame());
    return r;
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCellWithIdentifier(const std::string& identifier) {
    auto it = reuseQueue_.find(identifier);
    if (it == reuseQueue_.end() || it->second.empty()) return nullptr;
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
    if (updateDepth_++ > 0) return;
    // Counts only: rows not realised yet are asked for after the changes, at their new places.
    if (!countsLoaded_) {
        recycleAll();
        loadCounts();
    }
    pending_ = PendingUpdates{};
    pending_.oldSections = static_cast<int>(sections_.size());
    for (auto& s : sections_) pending_.oldRows.push_back(s.rows);
}

void TableView::insertRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a) {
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
    if (updateDepth_ == 0) return;
    if (--updateDepth_ > 0) return;
    auto keep = shared_from_this();
    auto ds = dataSource();
    PendingUpdates p = std::move(pending_);
    pending_ = PendingUpdates{};
    std::set<int> delSec(p.deletedSections.begin(), p.deletedSections.end());
    std::set<int> insSec(p.insertedSections.begin(), p.insertedSections.end());

    // New counts from the data source.
    std::vector<int> newRows;
    int newSections = ds ? std::max(0, ds->numberOfSectionsInTableView(*this)) : 0;
    for (int s = 0; s < newSections; ++s) newRows.push_back(ds ? std::max(0, ds->numberOfRowsInSection(*this, s)) : 0);

    // Old section of each new section that was neither inserted (-1 for inserted ones).
    std::vector<int> oldOf;
    {
        std::vector<int> surviving;
        for (int s = 0; s < p.oldSections; ++s)
            if (!delSec.count(s)) surviving.push_back(s);
        std::size_t k = 0;
        for (int s = 0; s < newSections; ++s) {
            if (insSec.count(s))
                oldOf.push_back(-1);
            else
                oldOf.push_back(k < surviving.size() ? surviving[k++] : -2);
        }
        bool ok = p.oldSections - static_cast<int>(delSec.size()) + static_cast<int>(insSec.size()) == newSections;
        for (int s = 0; ok && s < newSections; ++s) {
            int o = oldOf[static_cast<std::size_t>(s)];
            if (o == -2) ok = false;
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
            if (expect != newRows[static_cast<std::size_t>(s)]) ok = false;
        }
        if (!ok) {
            ++inconsistentUpdates_;
            platform::log("table view: the data source's counts do not match the changes; reloading");
            reloadData();
            return;
        }
    }

    // Apply to the cells: take out deleted and moved rows (old index paths).
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> cells;
    for (auto& s : sections_) cells.push_back(s.cells);
    std::map<std::pair<int, int>, std::shared_ptr<TableViewCell>> moved;
    std::vector<std::pair<int, int>> removals;
    for (auto& ip : p.deletedRows) removals.push_back({ip.section, ip.row});
    for (auto& m : p.moves) removals.push_back({m.first.section, m.first.row});
    std::sort(removals.begin(), removals.end());
    removals.erase(std::unique(removals.begin(), removals.end()), removals.end());
    auto isMoveSource = [&](int s, int r) {
        for (auto& m : p.moves)
            if (m.first.section == s && m.first.row == r) return true;
        return false;
    };
    for (auto it = removals.rbegin(); it != removals.rend(); ++it) {
        auto [s, r] = *it;
        if (s < 0 || s >= static_cast<int>(cells.size())) continue;
        auto& sec = cells[static_cast<std::size_t>(s)];
        if (r < 0 || r >= static_cast<int>(sec.size())) continue;
        auto c = sec[static_cast<std::size_t>(r)];
        sec.erase(sec.begin() + r);
        if (isMoveSource(s, r)) {
            moved[{s, r}] = c;
        } else if (c) {
            c->removeFromSuperview();
            c->setSelected(false);
            if (!c->reuseIdentifier().empty()) reuseQueue_[c->reuseIdentifier()].push_back(c);
        }
    }
    // Sections: drop deleted, add inserted.
    std::vector<std::vector<std::shared_ptr<TableViewCell>>> next;
    for (int s = 0; s < newSections; ++s) {
        int o = oldOf[static_cast<std::size_t>(s)];
        if (o >= 0 && o < static_cast<int>(cells.size()))
            next.push_back(std::move(cells[static_cast<std::size_t>(o)]));
        else
            next.emplace_back(static_cast<std::size_t>(newRows[static_cast<std::size_t>(s)]), nullptr);
    }
    for (int s = 0; s < static_cast<int>(cells.size()); ++s)
        if (delSec.count(s))
            for (auto& c : cells[static_cast<std::size_t>(s)])
                if (c) c->removeFromSuperview();
    // Insertions (new index paths), ascending.
    std::vector<std::tuple<int, int, std::shared_ptr<TableViewCell>>> inserts;
    for (auto& ip : p.insertedRows)
        if (!insSec.count(ip.section)) inserts.emplace_back(ip.section, ip.row, nullptr);
    for (auto& m : p.moves) inserts.emplace_back(m.second.section, m.second.row, moved[{m.first.section, m.first.row}]);
    std::sort(inserts.begin(), inserts.end(), [](auto& a, auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    for (auto& [s, r, c] : inserts) {
        if (s < 0 || s >= static_cast<int>(next.size())) continue;
        auto& sec = next[static_cast<std::size_t>(s)];
        int at = std::clamp(r, 0, static_cast<int>(sec.size()));
        sec.insert(sec.begin() + at, c);
    }
    sections_.clear();
    for (int s = 0; s < newSections; ++s) {
        SectionInfo si;
        si.rows = newRows[static_cast<std::size_t>(s)];
        si.cells = std::move(next[static_cast<std::size_t>(s)]);
        si.cells.resize(static_cast<std::size_t>(si.rows));
        sections_.push_back(std::move(si));
    }
    countsLoaded_ = true;
    cellsValid_ = false;
    deleteConfirmation_.reset();
    realizeCells();
    // The selection follows the cells.
    selected_.clear();
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].cells.size(); ++r)
            if (auto& c = sections_[s].cells[r]; c && c->isSelected())
                selected_.push_back({static_cast<int>(s), static_cast<int>(r)});
}

// --- selection

std::optional<IndexPath> TableView::indexPathForSelectedRow() const {
    if (selected_.empty()) return std::nullopt;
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
    if (!ip) {
        for (auto& s : selected_)
            if (auto c = cellForRowAtIndexPath(s)) c->setSelected(false);
        selected_.clear();
        return;
    }
    if (!rowExists(*ip)) return;
    if (!multiple) {
        for (auto& s : selected_)
            if (auto c = cellForRowAtIndexPath(s)) c->setSelected(false);
        selected_.clear();
    }
    if (std::find(selected_.begin(), selected_.end(), *ip) == selected_.end()) selected_.push_back(*ip);
    if (auto c = cellForRowAtIndexPath(*ip)) c->setSelected(true, animated);
    if (pos != TableViewScrollPosition::None) scrollToRowAtIndexPath(*ip, pos, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath& ip, bool animated) {
    selected_.erase(std::remove(selected_.begin(), selected_.end(), ip), selected_.end());
    if (auto c = cellForRowAtIndexPath(ip)) c->setSelected(false, animated);
}

void TableView::scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition pos, bool animated) {
    Rect r = rectForRowAtIndexPath(ip);
    if (r.isEmpty()) return;
    if (pos == TableViewScrollPosition::Top) {
        double maxY = std::max(0.0, contentSize().height - bounds().height());
        setContentOffset({0, std::min(r.y(), maxY)}, animated);
    } else {
        scrollRectToVisible(r, animated);
    }
}

// --- the user

Result TableView::userTapRow(const IndexPath& ip) {
    ensureLoaded();
    if (!rowExists(ip)) return Result::failure("no row " + toString(ip) + " in the table");
    auto keep = shared_from_this();
    if (deleteConfirmation_) {
        auto row = *deleteConfirmation_;
        deleteConfirmation_.reset();
        if (auto d = delegate()) d->didEndEditingRowAtIndexPath(*this, row);
        return Result::success();
    }
    if (editing_ ? !(allowsSelectionDuringEditing_ || allowsMultipleSelectionDuringEditing_) : !allowsSelection_)
        return Result::success();
    bool multiple = editing_ ? allowsMultipleSelectionDuringEditing_ : allowsMultipleSelection_;
    auto d = delegate();
    bool isSelected = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
    if (multiple && isSelected) {
        std::optional<IndexPath> target = d ? d->willDeselectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
        if (!target) return Result::success();
        deselectRowAtIndexPath(*target, false);
        if ((d = delegate())) d->didDeselectRowAtIndexPath(*this, *target);
        return Result::success();
    }
    std::optional<IndexPath> target = d ? d->willSelectRowAtIndexPath(*this, ip) : std::optional<IndexPath>(ip);
    if (!target || !rowExists(*target)) return Result::success();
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
    auto c = cellForRowAtIndexPath(ip);
    if (!c) return Result::failure("no row " + toString(ip) + " in the table");
    if (c->accessoryType() != TableViewCellAccessoryType::DetailDisclosureButton)
        return Result::failure("the row has no detail button");
    auto keep = shared_from_this();
    if (auto d = delegate()) d->accessoryButtonTappedForRowWithIndexPath(*this, ip);
    return Result::success();
}

Result TableView::userSwipeRow(const IndexPath& ip, SwipeDirection direction) {
    auto cell = cellForRowAtIndexPath(ip);
    if (!cell) return Result::failure("no row " + toString(ip) + " in the table");
    auto keep = shared_from_this();
    Point where = cell->convertPointToView(cell->bounds().center(), nullptr);
    std::vector<std::shared_ptr<GestureRecognizer>> found;
    for (std::shared_ptr<View> v = shared_from_this(); v; v = v->superview())
        for (auto& g : v->gestureRecognizers())
            if (auto sw = std::dynamic_pointer_cast<SwipeGestureRecognizer>(g);
                sw && sw->direction() == direction && sw->isEnabled())
                found.push_back(g);
    for (auto& g : cell->gestureRecognizers())
        if (auto sw = std::dynamic_pointer_cast<SwipeGestureRecognizer>(g);
            sw && sw->direction() == direction && sw->isEnabled())
            found.push_back(g);
    if (!found.empty()) {
        for (auto& g : found) g->perform(where);
        return Result::success();
    }
    auto ds = dataSource();
    if (!editing_ && ds && ds->implementsCommitEditingStyle() && ds->canEditRowAtIndexPath(*this, ip)) {
        auto d = delegate();
        auto style = d ? d->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete;
        if (style == TableViewCellEditingStyle::Delete) {
            if (d) d->willBeginEditingRowAtIndexPath(*this, ip);
            deleteConfirmation_ = ip;
            return Result::success();
        }
    }
    return Result::failure("the row does not react to a swipe");
}

Result TableView::userDeleteRow(const IndexPath& ip) {
    ensureLoaded();
    if (!rowExists(ip)) return Result::failure("no row " + toString(ip) + " in the table");
    auto keep = shared_from_this();
    auto ds = dataSource();
    auto d = delegate();
    bool confirming = deleteConfirmation_ && *deleteConfirmation_ == ip;
    bool editable = editing_ && !allowsMultipleSelectionDuringEditing_ && ds && ds->canEditRowAtIndexPath(*this, ip) &&
                    (d ? d->editingStyleForRowAtIndexPath(*this, ip) : TableViewCellEditingStyle::Delete) ==
                        TableViewCellEditingStyle::Delete;
    if (!confirming && !editable) return Result::failure("the row shows no delete button");
    if (!ds || !ds->implementsCommitEditingStyle()) return Result::failure("the table cannot delete rows");
    deleteConfirmation_.reset();
    ds->commitEditingStyle(*this, TableViewCellEditingStyle::Delete, ip);
    if (confirming)
        if ((d = delegate())) d->didEndEditingRowAtIndexPath(*this, ip);
    return Result::success();
}

std::optional<IndexPath> TableView::indexPathForRowWithText(const std::string& text) {
    ensureLoaded();
    std::optional<IndexPath> partial;
    for (std::size_t s = 0; s < sections_.size(); ++s)
        for (std::size_t r = 0; r < sections_[s].cells.size(); ++r) {
            auto& c = sections_[s].cells[r];
            if (!c) continue;
            std::string t = c->rowText();
            IndexPath ip{static_cast<int>(s), static_cast<int>(r)};
            if (t == text) return ip;
            if (!partial &&
                (t.find(text) != std::string::npos || (c->textLabelIfAny() && c->textLabelIfAny()->text() == text)))
                partial = ip;
        }
    return partial;
}

std::shared_ptr<View> TableView::hitTest(Point p) {
    ensureLoaded();
    return ScrollView::hitTest(p);
}

void TableView::render(RenderContext& ctx) const {
    auto* self = const_cast<TableView*>(this);
    self->ensureLoaded();
    if (headerView_ && !headerView_->isHidden()) headerView_->render(ctx);
    if (auto cover = covering_.lock(); cover && !cover->isHidden() && cover->superview()) {
        cover->render(ctx);
        return;
    }
    auto ds = dataSource();
    auto d = delegate();
    int total = 0;
    bool multi = editing_ && allowsMultipleSelectionDuringEditing_;
    for (std::size_t s = 0; s < sections_.size(); ++s) {
        int si = static_cast<int>(s);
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
        const auto& cells = sections_[s].cells;
        for (std::size_t r = 0; r < cells.size(); ++r) {
            if (static_cast<int>(r) >= kRenderMaxRowsPerSection) {
                ctx.line("… " + std::to_string(cells.size() - r) + " more rows");
                break;
            }
            auto& c = cells[r];
            if (!c || c->isHidden()) continue;
            IndexPath ip{si, static_cast<int>(r)};
            bool sel = std::find(selected_.begin(), selected_.end(), ip) != selected_.end();
            std::string line;
            if (multi)
                line = sel ? "[x] " : "[ ] ";
            else if (editing_ && ds && ds->canEditRowAtIndexPath(*self, ip))
                line = "(-) ";
            else if (sel)
                line = "▸ ";
            std::string text = c->rowText();
            line += text.empty() ? "(row)" : text;
            auto acc = editing_ ? c->editingAccessoryType() : c->accessoryType();
            if (acc == TableViewCellAccessoryType::DisclosureIndicator)
                line += " >";
            else if (acc == TableViewCellAccessoryType::Checkmark)
                line += " ✓";
            else if (acc == TableViewCellAccessoryType::DetailDisclosureButton)
                line += " (i)";
            if (deleteConfirmation_ && *deleteConfirmation_ == ip) line += " [Delete]";
            ctx.line(line);
            ++total;
        }
        std::optional<std::string> footer = ds ? ds->titleForFooterInSection(*self, si) : std::nullopt;
        if (footer && !footer->empty()) ctx.line("(" + *footer + ")");
        if (indented) ctx.outdent();
    }
    if (total == 0 && sections_.empty()) ctx.line("(empty table)");
    if (footerView_ && !footerView_->isHidden()) footerView_->render(ctx);
    // Other views laid over the table (overlays, row menus).
    for (auto& sv : subviews()) {
        if (sv == headerView_ || sv == footerView_ || std::dynamic_pointer_cast<TableViewCell>(sv)) continue;
        if (sv->isHidden() || sv->alpha() < 0.01) continue;
        sv->render(ctx);
    }
}

}  // namespace platform::ui
