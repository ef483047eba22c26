/*
 * Applies edits to a real QPlainTextEdit and counts how often TextChangeWatch reports a changed
 * text. Each row carries the edit as a function, the number of signals expected and the text it
 * must leave. The box is filled before the watch is attached to its document, so the filling is
 * not counted. After the edit, the test restyles the whole text and inserts one more character,
 * which shows whether the watch's idea of the text is still exact.
 */
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <functional>

#include "ui/text/text_change_watch.h"

namespace ob {

namespace {

// An edit of the text box that the editor window holds.
using Edit = std::function<void(QPlainTextEdit&)>;

}  // namespace
}  // namespace ob

// Declared before its first use in a test table, as moc-free tests need.
Q_DECLARE_METATYPE(ob::Edit)

namespace ob {
namespace {

// Makes a separate cursor on the document, leaving the box's own cursor alone. Each line break
// counts as one position: in the starting text "two" spans 4 to 7 and the end is 13. A negative
// "to" means no selection.
QTextCursor At(QPlainTextEdit& box, int from, int to = -1) {
    QTextCursor cursor(box.document());
    cursor.setPosition(from);
    if (to >= 0) {
        cursor.setPosition(to, QTextCursor::KeepAnchor);
    }
    return cursor;
}

// Changes the format of every character and none of the text. The document is modified by this,
// which is the kind of event the watch has to ignore.
void Restyle(QPlainTextEdit& box) {
    QTextCursor all(box.document());
    all.select(QTextCursor::Document);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    all.mergeCharFormat(bold);
}

}  // namespace

class TestTextChangeWatch : public QObject {
    Q_OBJECT

  private slots:
    void reportsOnlyRealChanges_data();
    void reportsOnlyRealChanges();
};

void TestTextChangeWatch::reportsOnlyRealChanges_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("changes");
    QTest::addColumn<QString>("text");

    // Every row starts from "one\ntwo\nthree".
    QTest::newRow("typing at the end") << Edit([](QPlainTextEdit& e) {
        QTextCursor c = At(e, 13);
        c.insertText(QStringLiteral("!"));
        c.insertText(QStringLiteral("?"));
    }) << 2 << QStringLiteral("one\ntwo\nthree!?");
    QTest::newRow("typing inside a line")
        << Edit([](QPlainTextEdit& e) { At(e, 5).insertText(QStringLiteral("か")); }) << 1
        << QStringLiteral("one\ntかwo\nthree");
    // Position 3 is the line break after "one"; deleting it joins the lines.
    QTest::newRow("joining two lines") << Edit([](QPlainTextEdit& e) { At(e, 3).deleteChar(); })
                                       << 1 << QStringLiteral("onetwo\nthree");
    QTest::newRow("a new line") << Edit([](QPlainTextEdit& e) { At(e, 0).insertBlock(); }) << 1
                                << QStringLiteral("\none\ntwo\nthree");
    // Positions 2 to 10 cover the "e", the whole second line and "th", so "on" and "ree" remain.
    QTest::newRow("deleting lines")
        << Edit([](QPlainTextEdit& e) { At(e, 2, 10).removeSelectedText(); }) << 1
        << QStringLiteral("onree");
    QTest::newRow("a whole other text")
        << Edit([](QPlainTextEdit& e) { e.setPlainText(QStringLiteral("d4\nr4")); }) << 1
        << QStringLiteral("d4\nr4");
    QTest::newRow("the same text set again")
        << Edit([](QPlainTextEdit& e) { e.setPlainText(QStringLiteral("one\ntwo\nthree")); }) << 0
        << QStringLiteral("one\ntwo\nthree");
    QTest::newRow("cleared") << Edit([](QPlainTextEdit& e) { e.clear(); }) << 1 << QString();
    // Replacing a selection removes and inserts, but the text before and after is equal, so
    // nothing is reported.
    QTest::newRow("a selection replaced by the same text")
        << Edit([](QPlainTextEdit& e) { At(e, 4, 7).insertText(QStringLiteral("two")); }) << 0
        << QStringLiteral("one\ntwo\nthree");
    // Two changes although the text ends where it began: the insertion and the undo are separate
    // steps, and the text differed in between.
    QTest::newRow("an edit undone") << Edit([](QPlainTextEdit& e) {
        At(e, 0).insertText(QStringLiteral("x"));
        e.undo();
    }) << 2 << QStringLiteral("one\ntwo\nthree");
    QTest::newRow("restyled") << Edit([](QPlainTextEdit& e) { Restyle(e); }) << 0
                              << QStringLiteral("one\ntwo\nthree");
    QTest::newRow("an empty edit block") << Edit([](QPlainTextEdit& e) {
        QTextCursor c = At(e, 2);
        c.beginEditBlock();
        c.endEditBlock();
    }) << 0 << QStringLiteral("one\ntwo\nthree");
    // Unlike the undo above, these steps share one edit block. Only the result at its end counts,
    // and that equals the start.
    QTest::newRow("an edit block that puts everything back") << Edit([](QPlainTextEdit& e) {
        QTextCursor c = At(e, 4);
        c.beginEditBlock();
        c.insertText(QStringLiteral("xy"));
        c.deletePreviousChar();
        c.deletePreviousChar();
        c.endEditBlock();
    }) << 0 << QStringLiteral("one\ntwo\nthree");
    // Inserting two characters at 0 moves everything behind them by two, so the "w" once at 5 is
    // deleted at 7. The block makes the three edits one change.
    QTest::newRow("edits at three places in one block") << Edit([](QPlainTextEdit& e) {
        QTextCursor c = At(e, 13);
        c.beginEditBlock();
        c.insertText(QStringLiteral("!"));
        c.setPosition(0);
        c.insertText(QStringLiteral("> "));
        c.setPosition(7);
        c.deleteChar();
        c.endEditBlock();
    }) << 1 << QStringLiteral("> one\nto\nthree!");
    // Text being composed by an input method lives in the block's layout, not in the document.
    // Marking the block dirty asks for a new layout, as an input method's update would, while
    // toPlainText stays the same.
    QTest::newRow("a composition shown in a line") << Edit([](QPlainTextEdit& e) {
        QTextDocument& d = *e.document();
        const QTextBlock block = d.findBlockByNumber(1);
        block.layout()->setPreeditArea(1, QStringLiteral("かな"));
        d.markContentsDirty(block.position(), block.length());
    }) << 0 << QStringLiteral("one\ntwo\nthree");
}

void TestTextChangeWatch::reportsOnlyRealChanges() {
    QFETCH(Edit, edit);
    QFETCH(int, changes);
    QFETCH(QString, text);

    QPlainTextEdit box;
    box.setPlainText(QStringLiteral("one\ntwo\nthree"));
    // Attached to a document that already has text, so the watch must take that text as its
    // starting point. Otherwise the rows expecting no change would fail.
    TextChangeWatch watch(*box.document());
    QSignalSpy changed(&watch, &TextChangeWatch::textChanged);

    edit(box);
    QCOMPARE(box.toPlainText(), text);
    QCOMPARE(changed.size(), changes);

    // The watch still knows the text exactly: a restyle of all of it is no
    // change, and one more character is one.
    Restyle(box);
    QCOMPARE(changed.size(), changes);
    At(box, 0).insertText(QStringLiteral("z"));
    QCOMPARE(changed.size(), changes + 1);
    // Repeated after the insertion to show that the watch took in the "z" too. If it still held
    // the older text, restyling everything would look like a change.
    Restyle(box);
    QCOMPARE(changed.size(), changes + 1);
}

}  // namespace ob

// The box is a widget and needs a full QApplication, so the variant without a GUI would not do.
QTEST_MAIN(ob::TestTextChangeWatch)
#include "tst_text_change_watch.moc"
