#pragma once
// Tables: TableView (plain or grouped) fed by a TableViewDataSource, told about the user's
// actions through a TableViewDelegate (both held weakly), with TableViewCell rows.
//
// The counts and the row heights are read at once after a reload; cells are made only for the
// rows inside the table's bounds (its visible part) and follow its scrolling: a cell that
// scrolls out goes to the reuse queue of its reuse identifier, where the data source's
// dequeueReusableCellWithIdentifier finds it for the next row that scrolls in. So a table of
// 100,000 rows holds the dozen cells it shows. Changes:
//   table->beginUpdates(); table->deleteRowsAtIndexPaths({...}, RowAnimation::Fade);
//   table->insertRowsAtIndexPaths(...); table->endUpdates();
// endUpdates asks the data source for the new counts and checks them against the changes
// (old count − deleted + inserted); a mismatch is logged and answered by a full reload
// instead of the platform's crash. Every change is recorded (changeLog()) for tests.
//
// The rendering shows the visible rows and says how many lie above and below
// ("… 40 more rows below"); the driver scrolls to reach the others.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/TextInput.h"

namespace platform::ui {

struct IndexPath {
    int section = 0;
    int row = 0;
    auto operator<=>(const IndexPath&) const = default;
    bool operator==(const IndexPath&) const = default;
};
std::string toString(const IndexPath& ip);  // "[section, row]"

enum class TableViewStyle { Plain = 0, Grouped = 1 };
enum class TableViewCellStyle { Default = 0, Value1 = 1, Value2 = 2, Subtitle = 3 };
enum class TableViewCellAccessoryType { None = 0, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None = 0, Blue = 1, Gray = 2 };
enum class TableViewCellEditingStyle { None = 0, Delete = 1, Insert = 2 };
enum class TableViewRowAnimation { Fade = 0, Right, Left, Top, Bottom, None, Middle, Automatic = 100 };
enum class TableViewScrollPosition { None = 0, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None = 0, SingleLine, SingleLineEtched };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");
    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // The cell's content view: custom subviews go here.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // Made on first use (the platform's standard labels and picture).
    std::shared_ptr<Label> textLabel();
    std::shared_ptr<Label> detailTextLabel();  // null for the Default style
    std::shared_ptr<ImageView> imageView();
    // Without creating them (null when never used).
    std::shared_ptr<Label> textLabelIfAny() const { return textLabel_; }
    std::shared_ptr<Label> detailTextLabelIfAny() const { return detailTextLabel_; }
    std::shared_ptr<ImageView> imageViewIfAny() const { return imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessory_; }
    void setAccessoryType(TableViewCellAccessoryType a) { accessory_ = a; }
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessory_; }
    void setEditingAccessoryType(TableViewCellAccessoryType a) { editingAccessory_ = a; }
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    bool isSelected() const { return selected_; }
    void setSelected(bool v, bool animated = false) {
        (void)animated;
        selected_ = v;
    }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool v, bool animated = false) {
        (void)animated;
        highlighted_ = v;
    }
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool v, bool animated = false) {
        (void)animated;
        editing_ = v;
    }
    int indentationLevel() const { return indentation_; }
    void setIndentationLevel(int l) { indentation_ = l; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v) { backgroundView_ = std::move(v); }
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v) { selectedBackgroundView_ = std::move(v); }
    // Called before the cell is handed out again by dequeueReusableCellWithIdentifier.
    virtual void prepareForReuse() {}

    // The cell's text in one line: "Title", "Title: detail", custom labels joined with " | ";
    // `shown`: each label as the screen's text shows it, with the mark of its colour.
    std::string rowText(bool shown = false) const;
    // The delete button the table shows in the cell while its row confirms a deletion.
    std::shared_ptr<Button> deleteConfirmationButton() const { return deleteButton_.lock(); }
    void render(RenderContext& ctx) const override;
    std::string driverText() const override { return rowText(); }
    std::string className() const override { return "TableViewCell"; }
    void layoutSubviews() override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessory_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessory_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    bool selected_ = false, highlighted_ = false, editing_ = false;
    int indentation_ = 0;
    std::shared_ptr<View> backgroundView_, selectedBackgroundView_;
    std::weak_ptr<Button> deleteButton_;
    friend class TableView;
};

class TableView;

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& /*t*/) { return 1; }
    virtual int numberOfRowsInSection(TableView& t, int section) = 0;
    virtual std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& t, const IndexPath& ip) = 0;
    virtual std::optional<std::string> titleForHeaderInSection(TableView& /*t*/, int /*section*/) {
        return std::nullopt;
    }
    virtual std::optional<std::string> titleForFooterInSection(TableView& /*t*/, int /*section*/) {
        return std::nullopt;
    }
    virtual bool canEditRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) { return true; }
    virtual bool canMoveRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) { return false; }
    // Whether the data source implements commitEditingStyle (the platform offers swipe-to-delete
    // only then). Override together with commitEditingStyle.
    virtual bool implementsCommitEditingStyle() const { return false; }
    virtual void commitEditingStyle(TableView& /*t*/, TableViewCellEditingStyle /*style*/, const IndexPath& /*ip*/) {}
    virtual void moveRowAtIndexPath(TableView& /*t*/, const IndexPath& /*from*/, const IndexPath& /*to*/) {}
    virtual std::vector<std::string> sectionIndexTitlesForTableView(TableView& /*t*/) { return {}; }
    // Whether the section's count is the rows known so far, with more still being counted (the
    // data source then calls reloadRowCounts); the rendering shows the rows below as a bound.
    virtual bool moreRowsMayFollow(TableView& /*t*/, int /*section*/) { return false; }
};

class TableViewDelegate : public ScrollViewDelegate {
public:
    // nullopt: use the table's rowHeight.
    virtual std::optional<double> heightForRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {
        return std::nullopt;
    }
    virtual std::optional<double> heightForHeaderInSection(TableView& /*t*/, int /*section*/) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView& /*t*/, int /*section*/) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView& /*t*/, int /*section*/) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView& /*t*/, int /*section*/) { return nullptr; }
    virtual void willDisplayCell(TableView& /*t*/, TableViewCell& /*cell*/, const IndexPath& /*ip*/) {}
    // Return another index path to redirect the selection, nullopt to refuse it.
    virtual std::optional<IndexPath> willSelectRowAtIndexPath(TableView& /*t*/, const IndexPath& ip) { return ip; }
    virtual void didSelectRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {}
    virtual std::optional<IndexPath> willDeselectRowAtIndexPath(TableView& /*t*/, const IndexPath& ip) { return ip; }
    virtual void didDeselectRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {}
    virtual void accessoryButtonTappedForRowWithIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {}
    virtual TableViewCellEditingStyle editingStyleForRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> titleForDeleteConfirmationButton(TableView& /*t*/, const IndexPath& /*ip*/) {
        return std::nullopt;
    }
    virtual bool shouldIndentWhileEditingRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) { return true; }
    virtual void willBeginEditingRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {}
    virtual void didEndEditingRowAtIndexPath(TableView& /*t*/, const IndexPath& /*ip*/) {}
    virtual IndexPath targetIndexPathForMove(TableView& /*t*/, const IndexPath& /*from*/, const IndexPath& proposed) {
        return proposed;
    }
};

// One change made to a table, as recorded for tests.
struct TableChange {
    enum class Kind {
        InsertRow,
        DeleteRow,
        ReloadRow,
        MoveRow,
        InsertSection,
        DeleteSection,
        ReloadSection,
        ReloadData,
        AppendRows  // indexPath: the first new row; toIndexPath: the section and its new count
    };
    Kind kind;
    IndexPath indexPath;    // rows; section in indexPath.section for sections
    IndexPath toIndexPath;  // moves
    TableViewRowAnimation animation = TableViewRowAnimation::None;
    bool operator==(const TableChange&) const = default;
};
std::string toString(const TableChange& c);  // "insert row [0, 1] fade"

class TableView : public ScrollView {
public:
    explicit TableView(Rect frame = {}, TableViewStyle style = TableViewStyle::Plain);
    TableViewStyle style() const { return style_; }

    void setDataSource(const std::shared_ptr<TableViewDataSource>& ds) {
        dataSource_ = ds;
        setNeedsReload();
    }
    std::shared_ptr<TableViewDataSource> dataSource() const { return dataSource_.lock(); }
    void setDelegate(const std::shared_ptr<TableViewDelegate>& d);
    std::shared_ptr<TableViewDelegate> delegate() const { return delegate_.lock(); }

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) {
        rowHeight_ = h;
        setNeedsGeometry();
    }
    double sectionHeaderHeight() const { return headerHeight_; }
    void setSectionHeaderHeight(double h) {
        headerHeight_ = h;
        setNeedsGeometry();
    }
    double sectionFooterHeight() const { return footerHeight_; }
    void setSectionFooterHeight(double h) {
        footerHeight_ = h;
        setNeedsGeometry();
    }
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
    std::optional<Color> separatorColor() const { return separatorColor_; }
    void setSeparatorColor(std::optional<Color> c) { separatorColor_ = c; }
    const std::shared_ptr<View>& tableHeaderView() const { return headerView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return footerView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v) { backgroundView_ = std::move(v); }

    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool v) { allowsSelection_ = v; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool v) { allowsSelectionDuringEditing_ = v; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool v) { allowsMultipleSelection_ = v; }
    bool allowsMultipleSelectionDuringEditing() const { return allowsMultipleSelectionDuringEditing_; }
    void setAllowsMultipleSelectionDuringEditing(bool v) { allowsMultipleSelectionDuringEditing_ = v; }

    bool isEditing() const { return editing_; }
    // Turns editing on or off: every cell is told; selections are cleared when the selection
    // mode changes; leaving editing also closes a delete confirmation.
    virtual void setEditing(bool editing, bool animated = false);

    // --- data
    void reloadData();
    int numberOfSections();
    int numberOfRowsInSection(int section);
    std::optional<std::string> headerTitle(int section);
    std::optional<std::string> footerTitle(int section);
    // The cell shown for the row; for a row scrolled out of sight, a cell the data source
    // fills for it that the table does not show or keep (null when the row does not exist).
    std::shared_ptr<TableViewCell> cellForRowAtIndexPath(const IndexPath& ip);
    // Only the cell shown for the row (null when the row is not visible).
    std::shared_ptr<TableViewCell> visibleCellForRowAtIndexPath(const IndexPath& ip);
    // The cells shown now and their rows, in order.
    std::vector<std::shared_ptr<TableViewCell>> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell& cell);
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);  // table content coordinates
    Rect rectForRowAtIndexPath(const IndexPath& ip);
    Rect rectForSection(int section);
    // Rows in all sections, and the number of rows above / below the visible ones.
    int totalRowCount();
    int rowsAboveVisible();
    int rowsBelowVisible();
    // A free cell with the identifier from the reuse queue, or null.
    std::shared_ptr<TableViewCell> dequeueReusableCellWithIdentifier(const std::string& identifier);

    // The data source's counts grew by rows after the last ones of their sections (a list that
    // counted the rest of its rows): the new counts are read, and the rows shown, the selection,
    // the offset and a delete confirmation stay. Counts that changed otherwise reload the table.
    void reloadRowCounts();

    // --- changes
    void beginUpdates();
    void endUpdates();
    void insertRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a);
    void deleteRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a);
    void reloadRowsAtIndexPaths(const std::vector<IndexPath>& ips, TableViewRowAnimation a);
    void moveRowAtIndexPath(const IndexPath& from, const IndexPath& to);
    void insertSections(const std::vector<int>& sections, TableViewRowAnimation a);
    void deleteSections(const std::vector<int>& sections, TableViewRowAnimation a);
    void reloadSections(const std::vector<int>& sections, TableViewRowAnimation a);
    const std::vector<TableChange>& changeLog() const { return changeLog_; }
    void clearChangeLog() { changeLog_.clear(); }
    // Count mismatches found by endUpdates (each answered by a reload).
    int inconsistentUpdateCount() const { return inconsistentUpdates_; }

    // --- selection (from code: no delegate calls)
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    void selectRowAtIndexPath(const std::optional<IndexPath>& ip, bool animated, TableViewScrollPosition pos);
    void deselectRowAtIndexPath(const IndexPath& ip, bool animated);
    void scrollToRowAtIndexPath(const IndexPath& ip, TableViewScrollPosition pos, bool animated);

    // --- the user (driver)
    // A tap on a row: willSelect/didSelect (or deselect when it is selected in multiple
    // selection); nothing when selection is not allowed. Fails for a missing row.
    Result userTapRow(const IndexPath& ip);
    // The detail disclosure button of a row.
    Result userTapAccessory(const IndexPath& ip);
    // A sideways swipe over a row: the table's swipe recognizers (and those of its ancestors)
    // of that direction fire at the row's centre; when there are none and the data source
    // commits edits, the row shows its delete confirmation.
    Result userSwipeRow(const IndexPath& ip, SwipeDirection direction);
    // The delete button of a row (delete confirmation or editing control): commitEditingStyle.
    Result userDeleteRow(const IndexPath& ip);
    // The row showing its delete confirmation, if any, and the button the confirming cell shows
    // (a real button in the cell: a tap on it, or at its place, deletes the row).
    std::optional<IndexPath> deleteConfirmationRow() const { return deleteConfirmation_; }
    std::shared_ptr<Button> deleteConfirmationButton() const;
    // The row whose text (rowText) equals the text, else the first that contains it: the
    // visible rows first, then the others (their cells are asked for and not kept).
    std::optional<IndexPath> indexPathForRowWithText(const std::string& text);
    // The number of cells the table holds now (shown and waiting in the reuse queues).
    std::size_t cellCount() const;

    // Internal (search display): a table laid over this one's rows; rendering then shows this
    // table's header view and the covering table instead of the rows.
    void setCoveringTable(std::shared_ptr<TableView> t) { covering_ = t; }
    std::shared_ptr<TableView> coveringTable() const { return covering_.lock(); }

    std::shared_ptr<View> hitTest(Point p) override;
    void layoutSubviews() override;
    void render(RenderContext& ctx) const override;
    std::string className() const override { return "TableView"; }

protected:
    void didScroll() override;

private:
    // Where a section lies in the content: header, rows, footer (content coordinates).
    struct SectionInfo {
        int rows = 0;
        double top = 0, header = 0, footer = 0;
        double uniformRowHeight = 0;  // when every row has it (rowTops empty)
        std::vector<double> rowTops;  // rows + 1 offsets from the first row's top
        double rowsTop() const { return top + header; }
        double rowTop(int r) const;
        double rowsHeight() const { return rowTop(rows); }
        double bottom() const { return rowsTop() + rowsHeight() + footer; }
        // The first row whose bottom lies below y (rows when none).
        int rowAt(double y) const;
    };
    // What endUpdates applies, with the old and new shape of the table.
    struct PendingUpdates {
        std::vector<int> oldRows;  // per old section
        int oldSections = 0;
        std::vector<IndexPath> insertedRows, deletedRows;
        std::vector<int> insertedSections, deletedSections;
        std::vector<std::pair<IndexPath, IndexPath>> moves;
    };
    struct UpdatePlan {
        PendingUpdates changes;
        std::set<int> deletedSections, insertedSections;
        std::vector<int> newRows;       // per new section
        std::vector<int> oldSectionOf;  // per new section: its old section, -1 inserted
    };
    void setNeedsReload();
    void setNeedsGeometry();
    void ensureLoaded();
    void loadCounts();
    void computeGeometry();
    void layoutVisibleRows();
    void recycleCell(const std::shared_ptr<TableViewCell>& c);
    void recycleAll();
    std::shared_ptr<TableViewCell> makeCell(const IndexPath& ip);
    std::vector<IndexPath> visibleIndexPaths();  // the rows inside the bounds, in order
    void addChange(TableChange c);
    double heightForRow(const IndexPath& ip);
    bool rowExists(const IndexPath& ip);
    bool isRowSelected(const IndexPath& ip) const;
    void showDeleteConfirmation(std::optional<IndexPath> ip);
    void deleteConfirmedRow();
    // The steps of endUpdates.
    UpdatePlan planUpdates(PendingUpdates changes);
    bool countsMatch(const UpdatePlan& plan) const;
    std::optional<IndexPath> newIndexPathOf(const UpdatePlan& plan, const IndexPath& old) const;
    void moveCellsAndSelection(const UpdatePlan& plan);

    TableViewStyle style_;
    std::weak_ptr<TableViewDataSource> dataSource_;
    std::weak_ptr<TableViewDelegate> delegate_;
    double rowHeight_ = 44, headerHeight_ = 22, footerHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    std::optional<Color> separatorColor_;
    std::shared_ptr<View> headerView_, footerView_, backgroundView_;
    bool allowsSelection_ = true;
    bool allowsSelectionDuringEditing_ = false;
    bool allowsMultipleSelection_ = false;
    bool allowsMultipleSelectionDuringEditing_ = false;
    bool editing_ = false;

    bool countsLoaded_ = false;
    bool geometryValid_ = false;
    bool cellsValid_ = false;
    bool realizing_ = false;
    std::vector<SectionInfo> sections_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> reuseQueue_;
    std::vector<IndexPath> selected_;
    std::optional<IndexPath> deleteConfirmation_;
    std::shared_ptr<Button> deleteButton_;

    int updateDepth_ = 0;
    PendingUpdates pending_;
    std::vector<TableChange> changeLog_;
    int inconsistentUpdates_ = 0;
    std::weak_ptr<TableView> covering_;
};

}  // namespace platform::ui
