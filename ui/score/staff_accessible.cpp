/*
 * Presents the staff to assistive technology as a Qt accessible table whose cells are made on
 * first request. Qt asks the factory for a view's interface and gets a StaffTable, which creates,
 * registers and later deletes its StaffCells. A cell holds the view and its table position, and
 * reads text, rectangle and state from the view at each call, so score changes need no copying
 * here. Table positions count from the top left, cursor positions from the lowest line and the
 * key-signature column, and the small helpers convert between them. Announcements run the other
 * way, from the view to Qt, naming a cell by child index.
 */
#include "ui/score/staff_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <vector>

#include "score/score_grid.h"
#include "ui/score/score_editor.h"
#include "ui/score/staff_cell_names.h"
#include "ui/score/staff_cursor.h"
#include "ui/score/staff_view.h"

namespace ob {
namespace {

constexpr int kRows = ScoreGrid::kRows;
constexpr int kColumns = StaffCursor::kColumnCount;

// Rows from the top of the staff, as it is read.
int LineOfRow(int row) {
    return kRows - 1 - row;
}
// Table column 0 is the key-signature column, -2 to the cursor; table column 2 is grid column 0.
int CursorColumnOf(int tableColumn) {
    return tableColumn + StaffCursor::kFirstColumn;
}
int ChildIndexOf(int column, int line) {
    return LineOfRow(line) * kColumns + (column - StaffCursor::kFirstColumn);
}

// A cell has no QObject of its own, so Qt cannot find or make it through the factory; the table
// registers it by hand and deletes it. The guarded view pointer turns null when the view dies,
// which makes the cell invalid instead of leaving it with a dangling pointer.
class StaffCell final : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    StaffCell(StaffView* view, int row, int tableColumn)
        : m_view(view), m_row(row), m_column(tableColumn) {}

    bool isValid() const override { return !m_view.isNull(); }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(m_view.data());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!m_view) {
            return {};
        }
        const ScoreEditor& model = m_view->model();
        const int column = CursorColumnOf(m_column);
        const int line = LineOfRow(m_row);
        // The name carries the position and the content, so a change of content is also a change
        // of name.
        switch (t) {
            case QAccessible::Name:
                return LineName(model.grid().Clef, line) + u'、' + ColumnName(column) + u'、' +
                       PlaceContentName(model, column, line);
            case QAccessible::Value:
                return PlaceContentName(model, column, line);
            default:
                return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!m_view) {
            return {};
        }
        const QRect place = StaffView::PlaceRect(CursorColumnOf(m_column), LineOfRow(m_row));
        // PlaceRect is in the view's coordinates, while Qt expects screen coordinates here.
        return QRect(m_view->mapToGlobal(place.topLeft()), place.size());
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        if (m_view) {
            const StaffCursor& cursor = m_view->Cursor();
            state.invisible = !m_view->isVisible();
            // The cursor keeps its place while the view is without focus, so matching the place
            // alone is not enough.
            state.focused = m_view->hasFocus() && cursor.column() == CursorColumnOf(m_column) &&
                            cursor.line() == LineOfRow(m_row);
        }
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) {
            // The cast matters because the result is a void pointer: the caller takes it for the
            // table-cell base, which lies at another address than the first base.
            return static_cast<QAccessibleTableCellInterface*>(this);
        }
        return nullptr;
    }

    // The staff has no selection; the cursor is reported as focus instead.
    bool isSelected() const override { return false; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return m_column; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    QPointer<StaffView> m_view;
    int m_row;
    int m_column;
};

// The table is the view's own interface. Its children are counted in full, 21 * 66 = 1386, though
// a cell object exists only once cellAt has been asked for it.
class StaffTable final : public QAccessibleWidget, public QAccessibleTableInterface {
  public:
    explicit StaffTable(StaffView* view)
        : QAccessibleWidget(view, QAccessible::Table), m_cells(kRows * kColumns, 0) {}
    // Qt keeps a registered interface until it is deleted by id, so the cells made here have to go
    // with the table.
    ~StaffTable() override {
        for (const QAccessible::Id id : m_cells) {
            if (id != 0) {
                QAccessible::deleteAccessibleInterface(id);
            }
        }
    }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return QStringLiteral("五線");
            case QAccessible::Description:
                return QStringLiteral(
                    "音符、休符、臨時記号を置く表。行は音の高さ、列は小節と拍の位置");
            default:
                return QAccessibleWidget::text(t);
        }
    }
    int childCount() const override { return kRows * kColumns; }
    QAccessibleInterface* focusChild() const override {
        const auto* view = static_cast<const StaffView*>(widget());
        if (!view->hasFocus()) {
            return nullptr;
        }
        const StaffCursor& cursor = view->Cursor();
        return child(ChildIndexOf(cursor.column(), cursor.line()));
    }
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) {
            return nullptr;
        }
        // Undoes ChildIndexOf: 662 / 66 is row 10 and 662 % 66 is table column 2.
        return cellAt(index / kColumns, index % kColumns);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        for (qsizetype i = 0; i < qsizetype(m_cells.size()); ++i) {
            // A cell not made yet cannot be the one passed in, so empty entries are skipped rather
            // than filled.
            if (m_cells[i] != 0 && QAccessible::accessibleInterface(m_cells[i]) == child) {
                return int(i);
            }
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QPoint point = widget()->mapFromGlobal(QPoint(x, y));
        for (int row = 0; row < kRows; ++row) {
            // Neighbouring places overlap at their edges. Trying the highest line and the
            // rightmost column first picks the one on top, in the same order as the view's
            // HitTest.
            for (int column = kColumns - 1; column >= 0; --column) {
                if (StaffView::PlaceRect(CursorColumnOf(column), LineOfRow(row)).contains(point)) {
                    return cellAt(row, column);
                }
            }
        }
        return nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) {
            return static_cast<QAccessibleTableInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        if (row < 0 || row >= kRows || column < 0 || column >= kColumns) {
            return nullptr;
        }
        // A reference, so that the id of a new cell is stored in the table and the next request
        // finds the same cell.
        QAccessible::Id& id = m_cells[row * kColumns + column];
        if (id == 0) {
            id = QAccessible::registerAccessibleInterface(
                new StaffCell(static_cast<StaffView*>(widget()), row, column));
        }
        return QAccessible::accessibleInterface(id);
    }
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override {
        return ColumnName(CursorColumnOf(column));
    }
    QString rowDescription(int row) const override {
        // The clef is read at each call, since the same row names another note under another clef.
        return LineName(static_cast<StaffView*>(widget())->model().grid().Clef, LineOfRow(row));
    }
    int columnCount() const override { return kColumns; }
    int rowCount() const override { return kRows; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return 0; }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override { return {}; }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int) const override { return false; }
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // The size is fixed by constants, so no rows or columns come or go that would shift the stored
    // ids.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

  private:
    // Ids at row * kColumns + column, 0 for a cell not made yet. Mutable because the const cellAt
    // fills it in.
    mutable std::vector<QAccessible::Id> m_cells;
};

QAccessibleInterface* StaffFactory(const QString&, QObject* object) {
    if (auto* view = qobject_cast<StaffView*>(object)) {
        return new StaffTable(view);
    }
    // Null leaves an object of another kind to the other installed factories.
    return nullptr;
}

void Announce(StaffView& view, QAccessible::Event type, int column, int line) {
    // Spares the work when no assistive technology is listening.
    if (!QAccessible::isActive()) {
        return;
    }
    QAccessibleEvent event(&view, type);
    // Qt resolves this index through StaffTable::child, so both have to use the same numbering.
    event.setChild(ChildIndexOf(column, line));
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void InstallStaffAccessibility() {
    // The initialiser of a local static runs once, however many views call this from their
    // constructors; a plain call would install the factory again each time.
    static const bool installed = [] {
        QAccessible::installFactory(StaffFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void AnnounceCursorPlace(StaffView& view) {
    const StaffCursor& cursor = view.Cursor();
    Announce(view, QAccessible::Focus, cursor.column(), cursor.line());
}

void AnnouncePlaceChanged(StaffView& view, int column, int line) {
    // NameChanged fits because the cell's name includes its content.
    Announce(view, QAccessible::NameChanged, column, line);
}

}  // namespace ob
