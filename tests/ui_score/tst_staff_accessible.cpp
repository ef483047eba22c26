// The staff as a table for assistive technology, read in-process through Qt's
// accessibility interfaces: its shape, the names of its rows and columns, a
// cell's name and value after a click, and the events of the keyboard cursor.
#include <private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

#include <QAccessible>
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "tests/ui_score/score_window_rig.h"
#include "ui/score/staff_cursor.h"

using namespace ob;
using namespace ob::test;

namespace {

// One event as it was when it arrived. The name is stored at that moment because a cell's name
// changes with its contents, so asking for it later could give a different text.
struct Heard {
    QAccessible::Event type;
    int child;
    QString name;
};
// Filled by Listen and emptied by init() before each test function or data row runs, so no run
// sees the events of an earlier one.
QList<Heard> g_heard;
// The widget whose events are kept. While it is null nothing is recorded, so a test sets it once
// its window is ready and resets it before the rig is destroyed.
QObject* g_listenTo = nullptr;

// Update handler installed in initTestCase. The null check matters for events that carry no
// object: these would otherwise compare equal to an unset g_listenTo and be recorded.
void Listen(QAccessibleEvent* event) {
    if (event->object() != g_listenTo || g_listenTo == nullptr) {
        return;
    }
    // For an event with a child index Qt returns the child's interface, so a cell's event yields
    // the cell's name; with child -1 the name is the staff's own.
    QAccessibleInterface* iface = event->accessibleInterface();
    g_heard.append(
        {event->type(), event->child(), iface ? iface->text(QAccessible::Name) : QString()});
}

// Qt keeps one interface per object and hands out the same pointer on each query, which is why the
// tests may compare these pointers directly.
QAccessibleInterface* StaffInterface(ScoreWindowRig& rig) {
    return QAccessible::queryAccessibleInterface(&rig.staff());
}

// The table's row and column of a place.
int TableRow(int line) {
    return ScoreGrid::kRows - 1 - line;
}
int TableColumn(int column) {
    // The key-signature and previous-note columns come before the grid with negative numbers, and
    // the table starts at 0. Grid column 0 therefore becomes table column 2, and grid column 63
    // becomes 65.
    return column - StaffCursor::kFirstColumn;
}

}  // namespace

// The tests drive a real window and read the answers back as an assistive tool would. The listener
// is shared by all of them; each test builds its own rig, so no staff contents carry over.
class StaffAccessibleTest final : public QObject {
    Q_OBJECT
  private slots:
    // Active before any window exists, as with a screen reader running.
    void initTestCase() {
        QPlatformAccessibility* platform =
            QGuiApplicationPrivate::platformIntegration()->accessibility();
        QVERIFY(platform);
        platform->setActive(true);
        QVERIFY(QAccessible::isActive());
        QAccessible::installUpdateHandler(Listen);
    }
    void init() { g_heard.clear(); }
    void tableShapeAndHeaders_data();
    void tableShapeAndHeaders();
    void cellAfterAClick_data();
    void cellAfterAClick();
    void cursorIsAnnounced();
    void clickIsAnnounced();
};

void StaffAccessibleTest::tableShapeAndHeaders_data() {
    QTest::addColumn<bool>("bass");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("rowName");
    QTest::newRow("treble, middle C") << false << 4 << QStringLiteral("ド4");
    QTest::newRow("treble, top line") << false << 20 << QStringLiteral("ミ6");
    QTest::newRow("treble, lowest line") << false << 0 << QStringLiteral("ファ3");
    QTest::newRow("treble, a space") << false << 11 << QStringLiteral("ド5");
    QTest::newRow("bass, middle C") << true << 16 << QStringLiteral("ド4");
    QTest::newRow("bass, lowest line") << true << 0 << QStringLiteral("ラ1");
    QTest::newRow("bass, under middle C") << true << 15 << QStringLiteral("シ3");
}

void StaffAccessibleTest::tableShapeAndHeaders() {
    QFETCH(bool, bass);
    QFETCH(int, line);
    QFETCH(QString, rowName);
    ScoreWindowRig rig;
    // A new window starts in treble, so one click on the clef button gives bass. The row names
    // must follow the clef in force.
    if (bass) {
        rig.ClickButton(rig.form->command3());
    }
    QAccessibleInterface* staff = StaffInterface(rig);
    QVERIFY(staff);
    QCOMPARE(staff->role(), QAccessible::Table);
    QCOMPARE(staff->text(QAccessible::Name), QStringLiteral("五線"));
    QAccessibleTableInterface* table = staff->tableInterface();
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 21);
    QCOMPARE(table->columnCount(), 66);
    // The cells are the staff's direct children in one flat list, 1386 of them, with no row or
    // column objects in between.
    QCOMPARE(staff->childCount(), 21 * 66);
    QCOMPARE(table->rowDescription(TableRow(line)), rowName);
    QCOMPARE(table->columnDescription(0), QStringLiteral("調号"));
    QCOMPARE(table->columnDescription(1), QStringLiteral("前の音"));
    QCOMPARE(table->columnDescription(TableColumn(0)), QStringLiteral("1小節 1"));
    // A measure has 16 columns and both numbers count from 1: column 18 is 16 + 2, hence the third
    // place of measure 2.
    QCOMPARE(table->columnDescription(TableColumn(18)), QStringLiteral("2小節 3"));
    QCOMPARE(table->columnDescription(TableColumn(63)), QStringLiteral("4小節 16"));
    // Out of the table: nothing, never a crash.
    QVERIFY(!table->cellAt(21, 0));
    QVERIFY(!table->cellAt(0, 66));
    QVERIFY(!table->cellAt(-1, 0));
    QVERIFY(!staff->child(21 * 66));
}

// Each row clicks one place in a fresh window and gives the value expected there. The sharp and
// natural rows share a place, so the chosen option alone makes the difference; the last two
// columns tested lie left of the grid and have values of their own.
void StaffAccessibleTest::cellAfterAClick_data() {
    QTest::addColumn<QString>("option");  // clicked first; empty for none
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("line");
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<QString>("value");
    QTest::newRow("quarter note") << QString() << 0 << 4 << Qt::LeftButton
                                  << QStringLiteral("4分音符");
    QTest::newRow("quarter rest") << QString() << 7 << 9 << Qt::RightButton
                                  << QStringLiteral("4分休符");
    QTest::newRow("dotted eighth") << QStringLiteral("Option1(7)") << 20 << 20 << Qt::LeftButton
                                   << QStringLiteral("付点8分音符");
    QTest::newRow("whole note") << QStringLiteral("Option1(0)") << 63 << 0 << Qt::LeftButton
                                << QStringLiteral("全音符");
    QTest::newRow("sharp mark") << QStringLiteral("Option2") << 5 << 6 << Qt::LeftButton
                                << QStringLiteral("♯");
    QTest::newRow("natural mark") << QStringLiteral("Option4") << 5 << 6 << Qt::LeftButton
                                  << QStringLiteral("ナチュラル");
    QTest::newRow("key signature") << QString() << StaffCursor::kKeySignatureColumn << 10
                                   << Qt::LeftButton << QStringLiteral("♯");
    QTest::newRow("previous note") << QString() << StaffCursor::kPreviousNoteColumn << 4
                                   << Qt::LeftButton << QStringLiteral("指定");
    QTest::newRow("a middle-button release is a note")
        << QString() << 8 << 8 << Qt::MiddleButton << QStringLiteral("4分音符");
}

void StaffAccessibleTest::cellAfterAClick() {
    QFETCH(QString, option);
    QFETCH(int, column);
    QFETCH(int, line);
    QFETCH(Qt::MouseButton, button);
    QFETCH(QString, value);
    ScoreWindowRig rig;
    // Without an option the window keeps its initial choice, which the rows above expect to be the
    // quarter note or rest.
    if (!option.isEmpty()) {
        rig.ClickOption(rig.form->findChild<QRadioButton*>(option));
    }
    QAccessibleTableInterface* table = StaffInterface(rig)->tableInterface();
    // Fetched before the click and used again after it, so the same interface has to report the
    // staff's present state and not a copy taken at creation.
    QAccessibleInterface* cell = table->cellAt(TableRow(line), TableColumn(column));
    QVERIFY(cell);
    QCOMPARE(cell->text(QAccessible::Value), QStringLiteral("空"));

    // The rectangle is in the staff widget's own coordinates, as mouseClick expects, and covers
    // the two side columns as well as the grid.
    const QRect place = StaffView::PlaceRect(column, line);
    QTest::mouseClick(&rig.staff(), button, {}, place.center());
    QCOMPARE(cell->role(), QAccessible::Cell);
    QCOMPARE(cell->text(QAccessible::Value), value);
    // The name is checked by its parts: row name first, column name somewhere within, value last.
    // What separates them is left open.
    QVERIFY(cell->text(QAccessible::Name).endsWith(value));
    QVERIFY(cell->text(QAccessible::Name).contains(table->columnDescription(TableColumn(column))));
    QVERIFY(cell->text(QAccessible::Name).startsWith(table->rowDescription(TableRow(line))));
    QAccessibleTableCellInterface* asCell = cell->tableCellInterface();
    QVERIFY(asCell);
    QCOMPARE(asCell->rowIndex(), TableRow(line));
    QCOMPARE(asCell->columnIndex(), TableColumn(column));
    QCOMPARE(asCell->table(), StaffInterface(rig));
    // The same cell by index, by place on the screen and back.
    QAccessibleInterface* staff = StaffInterface(rig);
    const int index = staff->indexOfChild(cell);
    QCOMPARE(index, TableRow(line) * 66 + TableColumn(column));
    QCOMPARE(staff->child(index), cell);
    // Only the sizes can be compared, because an accessible rectangle is in screen coordinates and
    // PlaceRect is not. childAt also takes screen coordinates, so the cell's own centre can be
    // passed to it.
    QCOMPARE(cell->rect().size(), place.size());
    QCOMPARE(staff->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
    QCOMPARE(cell->parent(), staff);
}

void StaffAccessibleTest::cursorIsAnnounced() {
    ScoreWindowRig rig;
    rig.form->activateWindow();
    // Keyboard focus, and the focus events that come with it, depend on the window being active,
    // so nothing may be sent before this.
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    g_listenTo = &rig.staff();
    QWindow* window = rig.form->windowHandle();
    QAccessibleTableInterface* table = StaffInterface(rig)->tableInterface();
    const QString firstName = table->cellAt(TableRow(10), TableColumn(0))->text(QAccessible::Name);

    // Sent to the window and not to the staff, so that the key takes the normal route through
    // shortcuts and focus. Ctrl+E is what brings the focus to the staff.
    QTest::keyClick(window, Qt::Key_E, Qt::ControlModifier);
    // After Qt's own word of the staff's focus, the cell under the cursor.
    QTRY_VERIFY(!g_heard.isEmpty() && g_heard.last().child != -1);
    QCOMPARE(g_heard.first().type, QAccessible::Focus);
    QCOMPARE(g_heard.first().child, -1);
    QCOMPARE(g_heard.last().type, QAccessible::Focus);
    QCOMPARE(g_heard.last().child, TableRow(10) * 66 + TableColumn(0));
    QCOMPARE(StaffInterface(rig)->focusChild(), table->cellAt(TableRow(10), TableColumn(0)));
    QCOMPARE(g_heard.last().name, firstName);
    QVERIFY(table->cellAt(TableRow(10), TableColumn(0))->state().focused);

    QTest::keyClick(window, Qt::Key_Right);
    QTest::keyClick(window, Qt::Key_Down);
    QCOMPARE(g_heard.last().type, QAccessible::Focus);
    // Right adds a column and Down lowers the line by one, which is one table row further: 11 * 66
    // + 3 = 729.
    QCOMPARE(g_heard.last().child, TableRow(9) * 66 + TableColumn(1));
    QVERIFY(!table->cellAt(TableRow(10), TableColumn(0))->state().focused);
    QVERIFY(table->cellAt(TableRow(9), TableColumn(1))->state().focused);

    // Emptied so that the count below covers Return alone: filling the cell sends a single event
    // and does not announce the focus again.
    g_heard.clear();
    QTest::keyClick(window, Qt::Key_Return);
    QCOMPARE(g_heard.size(), 1);
    QCOMPARE(g_heard.last().type, QAccessible::NameChanged);
    QCOMPARE(g_heard.last().child, TableRow(9) * 66 + TableColumn(1));
    // Listen read this name during the event, so the staff must have stored the note before it
    // announced the change.
    QVERIFY(g_heard.last().name.endsWith(QStringLiteral("4分音符")));

    // Back where the focus was: the staff's cells announce nothing more.
    QTest::keyClick(window, Qt::Key_Escape);
    QVERIFY(rig.form->text1()->hasFocus());
    QVERIFY(!table->cellAt(TableRow(9), TableColumn(1))->state().focused);
    g_listenTo = nullptr;
}

// A click moves the cursor to the clicked cell: it is told as focused, then
// as changed.
void StaffAccessibleTest::clickIsAnnounced() {
    ScoreWindowRig rig;
    rig.form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(rig.form.get()));
    g_listenTo = &rig.staff();
    const int child = TableRow(2) * 66 + TableColumn(40);
    rig.ClickCell(40 * ScoreGrid::kRows + 2, Qt::RightButton);
    QVERIFY(rig.staff().hasFocus());
    QTRY_VERIFY(!g_heard.isEmpty());
    QList<QAccessible::Event> onTheCell;
    // The staff's own focus event, with child -1, may be in the list too, so only the clicked
    // cell's events are compared, in order of arrival.
    for (const Heard& heard : g_heard) {
        if (heard.child == child) {
            onTheCell << heard.type;
        }
    }
    QCOMPARE(onTheCell, (QList<QAccessible::Event>{QAccessible::Focus, QAccessible::NameChanged}));
    QVERIFY(g_heard.last().name.endsWith(QStringLiteral("4分休符")));
    g_listenTo = nullptr;
}

QTEST_MAIN(StaffAccessibleTest)
#include "tst_staff_accessible.moc"
