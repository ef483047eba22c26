/*
 * Checks how a staff grid of 64 columns and 21 rows becomes one line of MML text, and how the
 * pitch of a single cell is worked out. Table rows describe a grid in a short notation, MakeGrid
 * builds it, Convert writes the text, and the result must match to the character. The grid carries
 * its input (cells, keys, clef, start note) together with the working fields of a conversion
 * (octave group, chord state, tokens). Several tests therefore fill those fields by hand or
 * convert one grid twice, to see what carries over.
 */
#include <QTest>

#include "score/mml_converter.h"
#include "score/score_grid.h"

namespace ob {

namespace {

// A grid described in a line: cells "column:row:content" where the content is
// "n4." (a note), "r8" (a rest), "#", "b" or "=" (sharp, flat, natural mark), and
// key signatures "row#" or "rowb". Grids the window never makes are written too: a
// mark followed by a length text ("#8"), an empty cell with one ("e8"), and a cell of
// any other state ("@6").
ScoreGrid MakeGrid(int clef, int startGroup, const QString& cells, const QString& keys = {}) {
    // Fields not set here keep the defaults of ScoreGrid, so a cell the text does not name stays
    // empty. StartNoteSet is 1 because Convert refuses a grid without it; refusedWithoutStartNote
    // sets it back to 0.
    ScoreGrid grid;
    grid.Clef = clef;
    grid.StartNoteSet = 1;
    grid.StartOctaveGroup = startGroup;
    for (const QString& cell : cells.split(u' ', Qt::SkipEmptyParts)) {
        // A cell text needs both colons, since its three parts are read by position. Columns and
        // rows count from 1: "1:1:n4" lands on index 0 and, with 21 rows to a column, "2:1:n4" on
        // index 21.
        const QStringList parts = cell.split(u':');
        const int index = CellIndexOf(parts[0].toInt(), parts[1].toInt());
        const QString content = parts[2];
        if (content.startsWith(u'n') || content.startsWith(u'r')) {
            // The states are 0 for an empty cell, 1 for a note, 2 for a rest, 3 for a sharp, 4 for
            // a flat and 5 for a natural mark. The length is kept as text, so "n4." stores "4."
            // and "nabc" stores "abc".
            grid.CellState[index] = content.startsWith(u'n') ? 1 : 2;
            grid.CellLength[index] = content.mid(1);
        } else if (content.startsWith(u'e')) {
            grid.CellLength[index] = content.mid(1);
        } else if (content.startsWith(u'@')) {
            grid.CellState[index] = content.mid(1).toInt();
        } else {
            grid.CellState[index] = content.startsWith(u'#') ? 3 : content.startsWith(u'b') ? 4 : 5;
            grid.CellLength[index] = content.mid(1);
        }
    }
    for (const QString& key : keys.split(u' ', Qt::SkipEmptyParts)) {
        // The sign comes last, so "11b" gives row 11 and a flat, stored as 2 at index 10. The
        // examples list a letter once per octave, seven rows apart: 4, 11 and 18 are the three
        // rows of c in the treble clef.
        const int row = key.chopped(1).toInt();
        grid.KeySignature[row - 1] = key.endsWith(u'#') ? 1 : 2;
    }
    return grid;
}

// Three blanks and the sign close a bar, with or without notes in it. A line has four bars of 16
// columns, so this text occurs four times after the opening sign.
const QString kBar = QStringLiteral("   ┃");

// The text of a grid whose notes all lie in the first bar.
QString FirstBar(const QString& mml) {
    return QStringLiteral("┃") + mml + kBar + kBar + kBar + kBar;
}

}  // namespace

// The conversion of the staff grid into one MML line.
class TestMmlConverter : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test fills the table from the slot with the _data suffix and then runs its partner once
    // per row. The two are tied by name alone, so they have to be renamed together.
    void convert_data();
    void convert();
    void refusedWithoutStartNote();
    void fieldsLeftFromBefore_data();
    void fieldsLeftFromBefore();
    void fullGrid();
    void convertingTwiceGivesTheSameText();
    void cellsAreNotChanged();
    void restKeepsRowAndOctave();
    void perCellStepsUseTheirOwnClef();
};

// The letters climb d r m f s l c; '<' goes up one octave group and '>' goes down one. In the
// treble clef rows 1 to 4 are group 1, rows 5 to 11 group 2, rows 12 to 18 group 3 and rows 19 to
// 21 group 4, each group from 2 on starting at a d. Values are streamed in the order of the
// columns added below.
void TestMmlConverter::convert_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<int>("startGroup");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("mml");

    const int treble = 0;
    const int bass = 1;

    // Rows 7 and 9 are m and s in start group 2, so they need no octave mark, and the chord takes
    // 8, the larger number. Row 12 in column 5 is in group 3, hence '<', and the sharp beside it
    // in column 4 makes it d+. Row 11 is back in group 2, hence '>', and its key makes it c-.
    QTest::newRow("example 1") << treble << 2
                               << "1:5:n4 2:7:n4 2:9:n8 3:1:r8 4:12:# 5:12:n2 6:11:n4."
                               << "4b 11b 18b"
                               << QString::fromUtf8("┃d4[m4s8]8_8<d+2>c-4.   ┃   ┃   ┃   ┃");
    // The natural mark in column 2 cancels the key's sharp for column 3 (r8), and column 4 has the
    // sharp again (r+8). Column 17 opens the second bar; row 18 is in bass group 4, two above the
    // start, so it reads <<r+1.
    QTest::newRow("example 2") << bass << 2 << "1:3:n4. 1:5:n4 2:4:= 3:4:n8 4:4:n8 17:18:n1"
                               << "4# 11# 18#"
                               << QString::fromUtf8("┃[d4.m4] 4r8r+8   ┃<<r+1   ┃   ┃   ┃");
    // The rest is a chord member but moves no octave, so the way from start group 4 down to row 5
    // in group 2 appears at the d as >>. In column 2 the lengths 8, 4. and 8 close with a plain 8:
    // the members with the largest number agree in their text, and the dot of the smaller 4. does
    // not matter.
    QTest::newRow("example 3") << treble << 4 << "1:1:r4 1:5:n4 2:3:n8 2:5:n4. 2:19:n8 3:1:n16"
                               << ""
                               << QString::fromUtf8(
                                      "┃[_4>>d4]4[>l8<d4.<<d8]8>>>f16   ┃   ┃   ┃   ┃");
    QTest::newRow("empty grid") << treble << 2 << ""
                                << "" << FirstBar("");

    // Chord lengths: the largest number, dotted, undotted, or behind a blank.
    QTest::newRow("chord 8 and 4.") << treble << 2 << "1:5:n8 1:7:n4."
                                    << "" << FirstBar("[d8m4.]8");
    // Members that share the largest number but not the text, here 4. and 4, close the chord with
    // the bare number behind a blank. Two members of 4. agree in text and keep the dot.
    QTest::newRow("chord 4. and 4") << treble << 2 << "1:5:n4. 1:7:n4"
                                    << "" << FirstBar("[d4.m4] 4");
    QTest::newRow("chord 4 and 4.") << treble << 2 << "1:5:n4 1:7:n4."
                                    << "" << FirstBar("[d4m4.] 4");
    QTest::newRow("chord 4. and 4.") << treble << 2 << "1:5:n4. 1:7:n4."
                                     << "" << FirstBar("[d4.m4.]4.");
    QTest::newRow("chord 4 and 4") << treble << 2 << "1:5:n4 1:7:n4"
                                   << "" << FirstBar("[d4m4]4");
    QTest::newRow("chord 16 and 16.") << treble << 2 << "1:5:n16 1:6:n16."
                                      << "" << FirstBar("[d16r16.] 16");
    QTest::newRow("three members, largest in the middle") << treble << 2 << "1:5:n4 1:7:n8 1:9:n2"
                                                          << "" << FirstBar("[d4m8s2]8");
    QTest::newRow("three members, dotted first") << treble << 2 << "1:5:n8. 1:7:n8 1:9:n8"
                                                 << "" << FirstBar("[d8.m8s8] 8");
    // A third member equal to the first does not bring the dot back: 4. and 4 have already led to
    // the blank form.
    QTest::newRow("a dotted member after the blank form") << treble << 2 << "1:5:n4. 1:7:n4 1:9:n4."
                                                          << "" << FirstBar("[d4.m4s4.] 4");
    QTest::newRow("rests only") << treble << 2 << "1:2:r4 1:3:r8"
                                << "" << FirstBar("[_4_8]8");
    // Row 21 ends the column, so the bracket must follow this member directly; no later cell of
    // the column is left to close the chord.
    QTest::newRow("top row closes at once") << treble << 4 << "1:19:n4 1:21:n4"
                                            << "" << FirstBar("[d4m4]4");
    QTest::newRow("marks are no members") << treble << 2 << "1:5:n4 1:7:#"
                                          << "" << FirstBar("d4");
    QTest::newRow("chords in two columns") << treble << 2 << "1:5:n4 1:6:n4 2:5:n8 2:6:n8"
                                           << "" << FirstBar("[d4r4]4[d8r8]8");
    // Length texts are written as they are, wherever they lie.
    QTest::newRow("length text on an empty cell") << treble << 2 << "1:5:n4 3:9:e8"
                                                  << "" << FirstBar("d48");
    // The stray text also counts for the chord length: both notes have 4, yet the chord closes
    // with 8.
    QTest::newRow("length text on an empty cell inside a chord")
        << treble << 2 << "1:5:n4 1:6:e8 1:7:n4"
        << "" << FirstBar("[d48m4]8");
    QTest::newRow("length text on a mark") << treble << 2 << "1:5:#8 2:5:n4"
                                           << "" << FirstBar("8d+4");
    // 4 and 04 are equal as numbers and differ as texts, so the closing length is written from the
    // number, behind a blank.
    QTest::newRow("chord members of one number in two texts") << treble << 2 << "1:5:n4 1:7:n04"
                                                              << "" << FirstBar("[d4m04] 4");
    // The text abc does not keep the 8 after it from becoming the chord length, and the member is
    // still written with abc.
    QTest::newRow("a length that is no number") << treble << 2 << "1:5:nabc 1:7:n8"
                                                << "" << FirstBar("[dabcm8]8");
    // 1e999 is beyond the range of a double, yet it counts as larger than 8 and closes the chord
    // with its own text.
    QTest::newRow("a length beyond every number") << treble << 2 << "1:5:n1e999 1:7:n8"
                                                  << "" << FirstBar("[d1e999m8]1e999");
    // State 6 stands where a mark would act on the d, but the sharp comes from the key. States -1
    // and 9 share the note's column and open no chord.
    QTest::newRow("states outside the six are neither members nor marks")
        << treble << 2 << "1:5:@6 2:5:n4 2:7:@-1 2:9:@9"
        << "5#" << FirstBar("d+4");

    // Key signatures and accidental marks, on a "d" of the start group.
    QTest::newRow("key sharp") << treble << 2 << "2:5:n4"
                               << "5#" << FirstBar("d+4");
    QTest::newRow("key flat") << treble << 2 << "2:5:n4"
                              << "5b" << FirstBar("d-4");
    QTest::newRow("key of another row") << treble << 2 << "2:5:n4"
                                        << "6#" << FirstBar("d4");
    QTest::newRow("sharp mark") << treble << 2 << "1:5:# 2:5:n4"
                                << "" << FirstBar("d+4");
    QTest::newRow("flat mark") << treble << 2 << "1:5:b 2:5:n4"
                               << "" << FirstBar("d-4");
    QTest::newRow("natural mark alone") << treble << 2 << "1:5:= 2:5:n4"
                                        << "" << FirstBar("d4");
    QTest::newRow("natural mark cancels the key") << treble << 2 << "1:5:= 2:5:n4 3:5:n4"
                                                  << "5#" << FirstBar("d4d+4");
    QTest::newRow("sharp mark against a flat key") << treble << 2 << "1:5:# 2:5:n4"
                                                   << "5b" << FirstBar("d+4");
    QTest::newRow("flat mark against a sharp key") << treble << 2 << "1:5:b 2:5:n4"
                                                   << "5#" << FirstBar("d-4");
    // A mark reaches just the next column. An empty column between the two is enough to leave the
    // d unaltered.
    QTest::newRow("mark two columns back") << treble << 2 << "1:5:# 3:5:n4"
                                           << "" << FirstBar("d4");
    QTest::newRow("mark in another row") << treble << 2 << "1:6:# 2:5:n4"
                                         << "" << FirstBar("d4");
    QTest::newRow("mark before a rest") << treble << 2 << "1:5:# 2:5:r4"
                                        << "" << FirstBar("_4");
    QTest::newRow("mark before a mark") << treble << 2 << "1:5:# 2:5:b 3:5:n4"
                                        << "" << FirstBar("d-4");
    QTest::newRow("rest takes no key") << treble << 2 << "1:5:r4"
                                       << "5#" << FirstBar("_4");
    QTest::newRow("column 1 takes the key only") << treble << 2 << "1:5:n4"
                                                 << "5#" << FirstBar("d+4");
    // The cell one column back lies 21 indexes lower. The note at 2:1 has index 21 and looks at
    // index 0, the lowest there is, so a bound that is one too high would lose this sharp.
    QTest::newRow("bottom of column 2 sees the first cell") << treble << 1 << "1:1:# 2:1:n4"
                                                            << "" << FirstBar("f+4");
    // 1:21 has index 20, directly before 2:1 in cell order, but it is another row, so its sharp
    // must not reach the note.
    QTest::newRow("top of column 1 does not reach column 2") << treble << 4 << "1:21:# 2:1:n4"
                                                             << "" << FirstBar(">>>f4");

    // Octave marks count from the start group, then from the last note.
    QTest::newRow("three groups up") << treble << 1 << "1:19:n4"
                                     << "" << FirstBar("<<<d4");
    QTest::newRow("three groups down") << treble << 4 << "1:1:n4"
                                       << "" << FirstBar(">>>f4");
    QTest::newRow("two groups up") << treble << 2 << "1:21:n4"
                                   << "" << FirstBar("<<m4");
    QTest::newRow("two groups down") << treble << 3 << "1:4:n4"
                                     << "" << FirstBar(">>c4");
    // The '>' before c is counted from the d in group 3. Counted from start group 2, row 11 would
    // need no mark.
    QTest::newRow("up and back") << treble << 2 << "1:5:n4 2:12:n4 3:11:n4"
                                 << "" << FirstBar("d4<d4>c4");
    QTest::newRow("note after a rest") << treble << 2 << "1:12:n4 2:19:r4 3:12:n4"
                                       << "" << FirstBar("<d4_4d4");
    QTest::newRow("first note after a rest") << treble << 3 << "1:1:r4 2:12:n4"
                                             << "" << FirstBar("_4d4");

    // The bass clef: the same rows sound the bass letters and groups.
    QTest::newRow("bass row 1") << bass << 2 << "1:1:n4"
                                << "" << FirstBar(">l4");
    // Bass groups begin two rows lower than treble ones: rows 1 and 2 are group 1, and row 3 is
    // the d of group 2.
    QTest::newRow("bass row 2 and 3") << bass << 1 << "1:2:n4 2:3:n4"
                                      << "" << FirstBar("c4<d4");
    QTest::newRow("bass row 21") << bass << 2 << "1:21:n4"
                                 << "" << FirstBar("<<s4");
    QTest::newRow("bass key and mark") << bass << 2 << "1:4:b 2:4:n8"
                                       << "4#" << FirstBar("r-8");

    // Bar marks after columns 16, 32, 48 and 64.
    QTest::newRow("across the first bar line")
        << treble << 4 << "16:21:n4 17:1:n4"
        << "" << QString::fromUtf8("┃m4   ┃>>>f4   ┃   ┃   ┃");
    QTest::newRow("one note in each bar") << treble << 2 << "1:5:n4 17:5:n4 33:5:n4 49:5:n4"
                                          << "" << QString::fromUtf8("┃d4   ┃d4   ┃d4   ┃d4   ┃");
    // No column follows to close this chord, so its bracket and length must be written before the
    // last bar sign.
    QTest::newRow("chord in column 64")
        << treble << 4 << "64:1:n4 64:21:n2"
        << "" << QString::fromUtf8("┃   ┃   ┃   ┃[>>>f4<<<m2]4   ┃");
    QTest::newRow("single note on the last cell") << treble << 4 << "64:21:n8"
                                                  << "" << QString::fromUtf8("┃   ┃   ┃   ┃m8   ┃");
}

void TestMmlConverter::convert() {
    QFETCH(int, clef);
    QFETCH(int, startGroup);
    QFETCH(QString, cells);
    QFETCH(QString, keys);
    QFETCH(QString, mml);

    ScoreGrid grid = MakeGrid(clef, startGroup, cells, keys);
    // The string starts out filled, so a conversion that appended to it instead of replacing it
    // would fail here.
    QString text = QStringLiteral("old text");
    QCOMPARE(Convert(grid, text), ConvertResult::Converted);
    QCOMPARE(text, mml);
    // Every chord closes within its column.
    QCOMPARE(grid.InChord, 0);
    QVERIFY(grid.ChordLength.isEmpty());
}

void TestMmlConverter::refusedWithoutStartNote() {
    ScoreGrid grid = MakeGrid(0, 2, "1:5:n4");
    grid.StartNoteSet = 0;
    QString text = QStringLiteral("kept");
    QCOMPARE(Convert(grid, text), ConvertResult::NoStartNote);
    QCOMPARE(text, QStringLiteral("kept"));
    // A refusal comes before the working fields are touched: the group is still 0 and not start
    // group 2.
    QCOMPARE(grid.CurrentOctaveGroup, 0);
}

// The conversion starts the octave memory and the chord afresh but keeps the
// chord length and, under a clef without pitch steps, the tokens it finds.
void TestMmlConverter::fieldsLeftFromBefore_data() {
    QTest::addColumn<int>("clef");
    QTest::addColumn<QString>("cells");
    QTest::addColumn<QString>("chordLength");
    QTest::addColumn<QString>("noteToken");
    QTest::addColumn<QString>("mml");
    QTest::addColumn<QString>("chordLengthAfter");

    // The old 8 competes with the members and beats their 4. Closing the chord empties the field,
    // so the old length cannot reach a later chord.
    QTest::newRow("a larger chord length from before wins") << 0 << "1:5:n4 1:7:n4"
                                                            << "8"
                                                            << "" << FirstBar("[d4m4]8") << "";
    // -2 is below 0, so the old length remains the largest and is written as a number, its sign
    // position left blank.
    QTest::newRow("a chord length of zero takes the sign-position form")
        << 0 << "1:5:n-2 1:7:n-2"
        << "0"
        << "" << FirstBar("[d-2m-2] 0") << "";
    QTest::newRow("a chord length stays without a chord") << 0 << "1:5:n4"
                                                          << "8"
                                                          << "" << FirstBar("d4") << "8";
    // Clef 2 selects neither pitch step, so nothing replaces the token and x is written for each
    // cell, 21 times 16 = 336 to a bar. The note in row 5 adds its length behind the fifth x: 4
    // before it, then x4, then 331 more.
    QTest::newRow("the note token stays on every cell of another clef")
        << 2 << "1:5:n4"
        << ""
        << "x"
        << QStringLiteral("┃") + QString(4, u'x') + QStringLiteral("x4") + QString(331, u'x') +
               kBar + QString(336, u'x') + kBar + QString(336, u'x') + kBar + QString(336, u'x') +
               kBar
        << "";
}

void TestMmlConverter::fieldsLeftFromBefore() {
    QFETCH(int, clef);
    QFETCH(QString, cells);
    QFETCH(QString, chordLength);
    QFETCH(QString, noteToken);
    QFETCH(QString, mml);
    QFETCH(QString, chordLengthAfter);

    ScoreGrid grid = MakeGrid(clef, 2, cells);
    grid.ChordLength = chordLength;
    grid.NoteToken = noteToken;
    grid.InChord = 1;
    // The start group is 2. If this 4 survived, the d in row 5 would come out as >>d.
    grid.CurrentOctaveGroup = 4;
    QString text;
    QCOMPARE(Convert(grid, text), ConvertResult::Converted);
    QCOMPARE(text, mml);
    QCOMPARE(grid.ChordLength, chordLengthAfter);
    QCOMPARE(grid.InChord, 0);
}

// A note in every cell: every column is one chord of 21 members.
void TestMmlConverter::fullGrid() {
    ScoreGrid grid = MakeGrid(0, 2, "");
    for (int i = 0; i < ScoreGrid::kCells; ++i) {
        grid.CellState[i] = 1;
        grid.CellLength[i] = QStringLiteral("4");
    }
    // A column climbs from group 1 to group 4, with one '<' before the d in rows 5, 12 and 19. The
    // first column comes from start group 2 and needs one '>', later columns come from row 21 in
    // group 4 and need three.
    const QString rest = QStringLiteral("s4l4c4<d4r4m4f4s4l4c4<d4r4m4f4s4l4c4<d4r4m4]4");
    const QString first = QStringLiteral("[>f4") + rest;
    const QString next = QStringLiteral("[>>>f4") + rest;
    QString expected = QStringLiteral("┃") + first;
    for (int column = 2; column <= 64; ++column) {
        // Columns 17, 33 and 49 begin a bar and get the sign before them; the fourth sign follows
        // column 64, after the loop.
        if (column % 16 == 1) {
            expected += kBar;
        }
        expected += next;
    }
    expected += kBar;
    QString text;
    QCOMPARE(Convert(grid, text), ConvertResult::Converted);
    QCOMPARE(text, expected);
}

void TestMmlConverter::convertingTwiceGivesTheSameText() {
    // This grid shares the bass clef with the next one but has another start group and a chord in
    // its last column, so its conversion ends in a state of its own.
    ScoreGrid other = MakeGrid(1, 3, "1:3:n4. 1:5:n4 64:1:n8 64:2:r8.");
    ScoreGrid grid = MakeGrid(1, 2, "1:3:n4. 1:5:n4 2:4:= 3:4:n8 4:4:n8 17:18:n1", "4# 11# 18#");
    QString first;
    QString second;
    QString afterOther;
    QCOMPARE(Convert(grid, first), ConvertResult::Converted);
    QCOMPARE(Convert(grid, second), ConvertResult::Converted);
    QCOMPARE(second, first);

    // The working fields a conversion leaves behind do not leak into the next one.
    QString otherText;
    QCOMPARE(Convert(other, otherText), ConvertResult::Converted);
    // Just the inputs that differ are copied. The working fields keep what the conversion of
    // `other` left in them, which is what this part tests.
    other.CellState = grid.CellState;
    other.CellLength = grid.CellLength;
    other.KeySignature = grid.KeySignature;
    other.StartOctaveGroup = grid.StartOctaveGroup;
    QCOMPARE(Convert(other, afterOther), ConvertResult::Converted);
    QCOMPARE(afterOther, first);
}

void TestMmlConverter::cellsAreNotChanged() {
    ScoreGrid grid = MakeGrid(0, 2, "1:5:n4 2:7:n4 2:9:n8 3:1:r8 4:12:# 5:12:n2", "4b 11b");
    // auto makes copies here. References would follow the grid, and the comparisons below could
    // not fail.
    const auto states = grid.CellState;
    const auto lengths = grid.CellLength;
    const auto keys = grid.KeySignature;
    QString text;
    Convert(grid, text);
    QCOMPARE(grid.CellState, states);
    QCOMPARE(grid.CellLength, lengths);
    QCOMPARE(grid.KeySignature, keys);
}

// A rest sets the column only; an empty cell leaves both where they were.
void TestMmlConverter::restKeepsRowAndOctave() {
    ScoreGrid grid = MakeGrid(0, 2, "1:12:n4 2:19:r4");
    // Convert sets the octave group from the start group; a pitch step called on its own needs it
    // set beforehand. Row 12 is in group 3, so this note moves it from 2 to 3.
    grid.CurrentOctaveGroup = 2;
    grid.CellIndex = CellIndexOf(1, 12);
    EmitTreblePitch(grid);
    QCOMPARE(grid.Column, 1);
    QCOMPARE(grid.Row, 12);
    QCOMPARE(grid.CurrentOctaveGroup, 3);

    grid.CellIndex = CellIndexOf(2, 19);
    EmitTreblePitch(grid);
    QCOMPARE(grid.NoteToken, QStringLiteral("_"));
    QVERIFY(grid.OctaveToken.isEmpty());
    QVERIFY(grid.AccidentalToken.isEmpty());
    QCOMPARE(grid.Column, 2);
    // The rest stands in row 19, which belongs to group 4. Row 12 and group 3 remain from the
    // note, so a following note counts its octave marks from there.
    QCOMPARE(grid.Row, 12);
    QCOMPARE(grid.CurrentOctaveGroup, 3);

    grid.CellIndex = CellIndexOf(5, 3);
    EmitTreblePitch(grid);
    QVERIFY(grid.NoteToken.isEmpty());
    QCOMPARE(grid.Column, 2);
    QCOMPARE(grid.Row, 12);
}

void TestMmlConverter::perCellStepsUseTheirOwnClef() {
    ScoreGrid grid = MakeGrid(0, 2, "1:1:n4");
    grid.CurrentOctaveGroup = 1;
    grid.CellIndex = 0;
    // The grid says treble, and the bass step still reads row 1 as l: a pitch step ignores Clef,
    // so choosing the right one is up to the caller. Row 1 is group 1 in both clefs, which matches
    // the group set above and gives no octave mark.
    EmitBassPitch(grid);
    QCOMPARE(grid.NoteToken, QStringLiteral("l"));
    EmitTreblePitch(grid);
    QCOMPARE(grid.NoteToken, QStringLiteral("f"));
    QVERIFY(grid.OctaveToken.isEmpty());
}

}  // namespace ob

// This main creates no application object; the conversion works on plain values and needs none.
// The .moc include belongs here because a Q_OBJECT class is defined in a source file.
QTEST_APPLESS_MAIN(ob::TestMmlConverter)
#include "tst_mml_converter.moc"
