#include "score/mml_converter.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>

#include "common/numeric_text.h"

namespace ob {

namespace {

constexpr int kLastCell = ScoreGrid::kCells - 1;  // 1343

bool IsNoteOrRest(int state) {
    return state == 1 || state == 2;
}

// The octave mark for a move of `steps` groups; the groups are 1..4, so a move
// is never more than three.
QStringView OctaveMarkView(int steps) {
    // Views made at compile time; a view made from a literal at run time would
    // measure its length at every call.
    static constexpr QStringView kMarks[] = {u">>>", u">>", u">", {}, u"<", u"<<", u"<<<"};
    return steps >= -3 && steps <= 3 ? kMarks[steps + 3] : QStringView();
}

void EmitPitch(ScoreGrid& grid, int clef) {
    grid.OctaveToken.clear();
    grid.NoteToken.clear();
    grid.AccidentalToken.clear();
    const int state = grid.CellState[grid.CellIndex];
    if (state == 1) {
        grid.Column = ColumnOf(grid.CellIndex);
        grid.Row = RowOf(grid.CellIndex);

        const int key = grid.KeySignature[grid.Row - 1];
        if (key == 1) {
            grid.AccidentalToken = QStringLiteral("+");
        } else if (key == 2) {
            grid.AccidentalToken = QStringLiteral("-");
        }
        // Only a mark directly to the left, in the same row, counts.
        if (grid.CellIndex > ScoreGrid::kRows - 1) {
            const int left = grid.CellState[grid.CellIndex - ScoreGrid::kRows];
            if (left == 3) {
                grid.AccidentalToken = QStringLiteral("+");
            } else if (left == 4) {
                grid.AccidentalToken = QStringLiteral("-");
            } else if (left == 5) {
                grid.AccidentalToken.clear();
            }
        }

        const int group = OctaveGroup(clef, grid.Row);
        grid.OctaveToken = OctaveMarkView(group - grid.CurrentOctaveGroup).toString();
        grid.CurrentOctaveGroup = group;

        grid.NoteToken = PitchLetter(clef, grid.Row);
    } else if (state == 2) {
        // A rest keeps the octave memory and the row of the last note.
        grid.Column = ColumnOf(grid.CellIndex);
        grid.NoteToken = QStringLiteral("_");
    }
}

}  // namespace

void EmitTreblePitch(ScoreGrid& grid) {
    EmitPitch(grid, 0);
}

void EmitBassPitch(ScoreGrid& grid) {
    EmitPitch(grid, 1);
}

void OpenChord(ScoreGrid& grid) {
    grid.ChordOpenToken.clear();
    if (!IsNoteOrRest(grid.CellState[grid.CellIndex])) {
        return;
    }
    int i = grid.CellIndex + 1;
    while (i <= kLastCell && !IsNoteOrRest(grid.CellState[i])) {
        ++i;
    }
    // No further member gives 1344, whose column 65 matches no column.
    if (ColumnOf(i) == grid.Column && grid.InChord == 0) {
        grid.ChordOpenToken = QStringLiteral("[");
        grid.InChord = 1;
    }
}

void CloseChord(ScoreGrid& grid) {
    grid.ChordCloseToken.clear();
    const QString& length = grid.CellLength[grid.CellIndex];
    grid.LengthToken = length;
    if (grid.InChord == 1) {
        const double value = NumericValue(length);
        const double chordValue = NumericValue(grid.ChordLength);
        if (value > chordValue) {
            grid.ChordLength = length;
        } else if (length != grid.ChordLength && value == chordValue) {
            // Dotted and undotted members of the same number: the chord goes on
            // for the number itself, written behind a sign position (" 4").
            grid.ChordLength = SignPositionText(chordValue);
        }
    }
    if (grid.InChord == 1 &&
        grid.CellIndex + 1 - ScoreGrid::kRows * (grid.Column - 1) == ScoreGrid::kRows) {
        grid.ChordCloseToken = u']' + grid.ChordLength;
        grid.InChord = 0;
        grid.ChordLength.clear();
    }
}

namespace {

constexpr int kBarCells = 16 * ScoreGrid::kRows;  // a bar mark follows every 336 cells
constexpr QStringView kBarMark = u"   ┃";

// The four steps on every cell, all six tokens appended. Only a clef other than 0
// and 1 takes this walk, and no window sets one: no pitch step runs then, the tokens
// of earlier cells stay, and so every cell may carry text.
void ConvertByCellSteps(ScoreGrid& grid, QString& text) {
    text = QStringLiteral("┃");
    for (grid.CellIndex = 0; grid.CellIndex <= kLastCell; ++grid.CellIndex) {
        if (grid.Clef == 0) {
            EmitTreblePitch(grid);
        } else if (grid.Clef == 1) {
            EmitBassPitch(grid);
        }
        OpenChord(grid);
        CloseChord(grid);
        text += grid.ChordOpenToken;
        text += grid.OctaveToken;
        text += grid.NoteToken;
        text += grid.AccidentalToken;
        text += grid.LengthToken;
        text += grid.ChordCloseToken;
        if ((grid.CellIndex + 1) % kBarCells == 0) {
            text += kBarMark;
        }
    }
}

// Octave group and letter of each row, taken once from the grid's own tables.
struct RowPitch {
    int group = 0;
    char16_t letter = 0;
};
using ClefPitches = std::array<RowPitch, ScoreGrid::kRows>;

const ClefPitches& PitchesOf(int clef) {
    static const std::array<ClefPitches, 2> pitches = [] {
        std::array<ClefPitches, 2> table{};
        for (int c = 0; c < 2; ++c) {
            for (int row = 1; row <= ScoreGrid::kRows; ++row) {
                table[c][row - 1] = {OctaveGroup(c, row), PitchLetter(c, row).at(0).unicode()};
            }
        }
        return table;
    }();
    return pitches[clef];
}

// The value of a length text. The texts of the length table ("16", "4.") and other
// short digit texts are read here; anything else takes the full lenient parse,
// which gives the same number for these.
double LengthValue(QStringView text) {
    const qsizetype n = text.size();
    if (n == 0) {
        return 0;
    }
    if (n <= 3) {
        int value = 0;
        qsizetype k = 0;
        while (k < n && text[k] >= u'0' && text[k] <= u'9') {
            value = value * 10 + (text[k].unicode() - u'0');
            ++k;
        }
        if (k > 0 && (k == n || (k == n - 1 && text[k] == u'.'))) {
            return value;
        }
    }
    return NumericValue(text);
}

// Texts of the length table share their data, so one look at the data often answers.
bool SameText(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

// Writes the line straight into the result's own buffer: one room check per cell
// that has text, rather than six appends for every cell.
class LineWriter {
  public:
    explicit LineWriter(QString& text) : m_text(text) {
        // A melody line fits. A result converted into before keeps its larger buffer,
        // since a resize within the capacity does not allocate.
        m_text.resize(2048);
        Point(0);
    }
    void Room(qsizetype count) {
        if (m_end - m_out < count) {
            Grow(count);
        }
    }
    void Put(char16_t c) { *m_out++ = c; }
    // Tokens are a few characters long: a loop beats a call to memmove.
    void Put(QStringView s) {
        for (const QChar c : s) {
            *m_out++ = c.unicode();
        }
    }
    void Finish() { m_text.resize(m_out - m_begin); }

  private:
    void Grow(qsizetype count) {
        const qsizetype used = m_out - m_begin;
        m_text.resize(std::max(2 * m_text.size(), used + count));
        Point(used);
    }
    void Point(qsizetype used) {
        m_begin = reinterpret_cast<char16_t*>(m_text.data());
        m_out = m_begin + used;
        m_end = m_begin + m_text.size();
    }

    QString& m_text;
    char16_t* m_begin = nullptr;
    char16_t* m_out = nullptr;
    char16_t* m_end = nullptr;
};

// The same walk as the four per-cell steps, done only where there is something to
// do. A cell that is no note or rest and has no length text clears the tokens and
// appends nothing; outside a chord it changes nothing at all, so it is skipped.
// Inside a chord such cells can only move the chord length from a value below zero
// to "", or from "0" and the like to " 0", and a second one in a row changes
// nothing more: one stands for a run of them. A chord opens and closes within its
// column, so every column begins outside one, and a column without a note, a rest
// or a length text is passed over whole.
class CellWalk {
  public:
    CellWalk(ScoreGrid& grid, QString& mml)
        : m_grid(grid),
          m_pitches(PitchesOf(grid.Clef)),
          m_out(mml),
          // The chord length is not reset at the start; what it holds still counts.
          m_chordValue(LengthValue(grid.ChordLength)),
          m_column(grid.Column),
          m_row(grid.Row),
          m_group(grid.StartOctaveGroup) {}

    void Run() {
        m_out.Room(1);
        m_out.Put(u'┃');
        for (int column = 1; column <= ScoreGrid::kColumns; ++column) {
            Column(column);
            if (column % 16 == 0) {
                m_out.Room(kBarMark.size());
                m_out.Put(kBarMark);
            }
        }
        m_out.Finish();

        // The fields end as the steps leave them after cell 1343.
        ScoreGrid& grid = m_grid;
        grid.CellIndex = ScoreGrid::kCells;
        grid.Column = m_column;
        grid.Row = m_row;
        grid.CurrentOctaveGroup = m_group;
        grid.InChord = 0;
        // No cell follows the last one, so it never opens a chord.
        grid.ChordOpenToken.clear();
        grid.OctaveToken = m_lastOctave.toString();
        grid.NoteToken = m_lastNote != 0 ? QString(QChar(m_lastNote)) : QString();
        grid.AccidentalToken = m_lastAccidental.toString();
        grid.LengthToken = grid.CellLength[kLastCell];
        grid.ChordCloseToken = m_lastClose;
    }

  private:
    void Column(int column) {
        const int base = ScoreGrid::kRows * (column - 1);
        const int* states = m_grid.CellState.data() + base;
        const QString* lengths = m_grid.CellLength.data() + base;
        // One bit per row: notes and rests, and cells with a length text.
        std::uint32_t members = 0;
        std::uint32_t withLength = 0;
        for (int r = ScoreGrid::kRows - 1; r >= 0; --r) {
            members = members << 1 | std::uint32_t(IsNoteOrRest(states[r]));
            withLength = withLength << 1 | std::uint32_t(!lengths[r].isEmpty());
        }
        const std::uint32_t busy = members | withLength;
        if (busy == 0) {
            return;
        }

        m_inChord = false;
        int previous = -1;
        for (std::uint32_t left = busy; left != 0; left &= left - 1) {
            const int r = std::countr_zero(left);
            if (m_inChord && r > previous + 1) {
                EmptyCellsInChord();
            }
            Cell(base + r, r, members);
            previous = r;
        }
        if (m_inChord) {
            // The empty cells above the last one, the top cell included, which closes.
            EmptyCellsInChord();
            m_out.Room(1 + m_grid.ChordLength.size());
            CloseChordAt(base + ScoreGrid::kRows - 1);
        }
    }

    void Cell(int i, int r, std::uint32_t members) {
        ScoreGrid& grid = m_grid;
        const int state = grid.CellState[i];
        const QString& length = grid.CellLength[i];

        QStringView octave;
        char16_t note = 0;
        QStringView accidental;
        if (state == 1) {
            m_column = i / ScoreGrid::kRows + 1;
            m_row = r + 1;
            const int key = grid.KeySignature[r];
            if (key == 1) {
                accidental = u"+";
            } else if (key == 2) {
                accidental = u"-";
            }
            if (i >= ScoreGrid::kRows) {
                const int left = grid.CellState[i - ScoreGrid::kRows];
                if (left == 3) {
                    accidental = u"+";
                } else if (left == 4) {
                    accidental = u"-";
                } else if (left == 5) {
                    accidental = {};
                }
            }
            const RowPitch& pitch = m_pitches[r];
            octave = OctaveMarkView(pitch.group - m_group);
            m_group = pitch.group;
            note = pitch.letter;
        } else if (state == 2) {
            m_column = i / ScoreGrid::kRows + 1;
            note = u'_';
        }
        // A chord opens when a further note or rest lies in the same column.
        const bool open = note != 0 && !m_inChord && (members >> (r + 1)) != 0;
        if (open) {
            m_inChord = true;
        }
        if (m_inChord) {
            ChordMember(length);
        }

        // "[", at most three octave marks, the letter, the accidental, the length
        // and "]" with the chord length.
        m_out.Room(6 + length.size() + 1 + grid.ChordLength.size());
        if (open) {
            m_out.Put(u'[');
        }
        m_out.Put(octave);
        if (note != 0) {
            m_out.Put(note);
        }
        m_out.Put(accidental);
        m_out.Put(length);
        if (i == kLastCell) {
            m_lastOctave = octave;
            m_lastNote = note;
            m_lastAccidental = accidental;
        }
        if (m_inChord && r == ScoreGrid::kRows - 1) {
            CloseChordAt(i);
        }
    }

    // A cell inside an open chord, which may raise the chord length or turn it into
    // the form behind a sign position.
    void ChordMember(const QString& length) {
        const double value = LengthValue(length);
        if (value > m_chordValue) {
            m_grid.ChordLength = length;
            m_chordValue = value;
        } else if (value == m_chordValue && !SameText(length, m_grid.ChordLength)) {
            // The text reads back as the same number, so the value stays.
            m_grid.ChordLength = SignPositionText(m_chordValue);
        }
    }

    void EmptyCellsInChord() { ChordMember(QString()); }

    // Writes "]" and the chord length after the top cell of the chord's column; room
    // for it is made.
    void CloseChordAt(int i) {
        m_out.Put(u']');
        m_out.Put(m_grid.ChordLength);
        if (i == kLastCell) {
            m_lastClose = u']' + m_grid.ChordLength;
        }
        m_inChord = false;
        m_grid.ChordLength.clear();
        m_chordValue = 0;
    }

    ScoreGrid& m_grid;
    const ClefPitches& m_pitches;
    LineWriter m_out;
    double m_chordValue;
    int m_column;
    int m_row;
    int m_group;
    bool m_inChord = false;

    // The tokens of the last cell, which the fields keep after the walk.
    QStringView m_lastOctave;
    char16_t m_lastNote = 0;
    QStringView m_lastAccidental;
    QString m_lastClose;
};

}  // namespace

ConvertResult Convert(ScoreGrid& grid, QString& mml) {
    if (grid.StartNoteSet == 0) {
        return ConvertResult::NoStartNote;
    }
    grid.CurrentOctaveGroup = grid.StartOctaveGroup;
    grid.InChord = 0;
    if (grid.Clef == 0 || grid.Clef == 1) {
        CellWalk(grid, mml).Run();
    } else {
        ConvertByCellSteps(grid, mml);
    }
    return ConvertResult::Converted;
}

}  // namespace ob
