#include "score/mml_converter.h"

#include <QStringView>
#include <algorithm>
#include <array>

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
    switch (steps) {
        case 3:
            return u"<<<";
        case 2:
            return u"<<";
        case 1:
            return u"<";
        case -1:
            return u">";
        case -2:
            return u">>";
        case -3:
            return u">>>";
        default:
            return {};
    }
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

// The old walk: all four steps on every cell, all six tokens appended. Only a clef
// other than 0 and 1 takes it, which no window sets; there no pitch step runs and
// the tokens of earlier cells stay, so every cell may carry text.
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
    void Put(QStringView s) { m_out = std::copy_n(s.utf16(), s.size(), m_out); }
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
// do: a note or rest, a cell with a length text, or a cell inside an open chord.
// Every other cell would clear the tokens and append nothing, so it is skipped.
// The working fields end as the steps leave them after cell 1343.
void ConvertCells(ScoreGrid& grid, QString& mml) {
    const ClefPitches& pitches = PitchesOf(grid.Clef);
    QString& chordLength = grid.ChordLength;
    // The chord length is not reset at the start; what it holds still counts.
    double chordValue = NumericValue(chordLength);
    int column = grid.Column;
    int row = grid.Row;
    int group = grid.StartOctaveGroup;
    bool inChord = false;

    // The tokens of the last cell, which the fields keep after the walk.
    QStringView lastOctave;
    char16_t lastNote = 0;
    QStringView lastAccidental;
    QString lastClose;

    LineWriter out(mml);
    out.Put(u'┃');
    for (int barStart = 0; barStart < ScoreGrid::kCells; barStart += kBarCells) {
        for (int i = barStart; i < barStart + kBarCells; ++i) {
            const int state = grid.CellState[i];
            const QString& length = grid.CellLength[i];
            const bool member = IsNoteOrRest(state);
            if (!member && !inChord && length.isEmpty()) {
                continue;
            }

            QStringView octave;
            char16_t note = 0;
            QStringView accidental;
            bool open = false;
            if (state == 1) {
                column = i / ScoreGrid::kRows + 1;
                row = i % ScoreGrid::kRows + 1;
                const int key = grid.KeySignature[row - 1];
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
                const RowPitch& pitch = pitches[row - 1];
                octave = OctaveMarkView(pitch.group - group);
                group = pitch.group;
                note = pitch.letter;
            } else if (state == 2) {
                column = i / ScoreGrid::kRows + 1;
                note = u'_';
            }
            if (member && !inChord) {
                // A chord opens when a further note or rest lies in the same column.
                const int top = column * ScoreGrid::kRows - 1;
                for (int j = i + 1; j <= top && !open; ++j) {
                    open = IsNoteOrRest(grid.CellState[j]);
                }
                inChord = open;
            }

            bool close = false;
            if (inChord) {
                const double value = LengthValue(length);
                if (value > chordValue) {
                    chordLength = length;
                    chordValue = value;
                } else if (value == chordValue && length != chordLength) {
                    // The text reads back as the same number, so the value stays.
                    chordLength = SignPositionText(chordValue);
                }
                // A chord lies in one column, so the column is still the chord's.
                close = i + 1 - ScoreGrid::kRows * (column - 1) == ScoreGrid::kRows;
            }

            // "[", at most three octave marks, the letter, the accidental, the length
            // and "]" with the chord length.
            out.Room(6 + length.size() + (close ? 1 + chordLength.size() : 0));
            if (open) {
                out.Put(u'[');
            }
            out.Put(octave);
            if (note != 0) {
                out.Put(note);
            }
            out.Put(accidental);
            out.Put(length);
            if (close) {
                out.Put(u']');
                out.Put(chordLength);
            }
            if (i == kLastCell) {
                lastOctave = octave;
                lastNote = note;
                lastAccidental = accidental;
                if (close) {
                    lastClose = u']' + chordLength;
                }
            }
            if (close) {
                inChord = false;
                chordLength.clear();
                chordValue = 0;
            }
        }
        out.Room(kBarMark.size());
        out.Put(kBarMark);
    }
    out.Finish();

    grid.CellIndex = ScoreGrid::kCells;
    grid.Column = column;
    grid.Row = row;
    grid.CurrentOctaveGroup = group;
    grid.InChord = inChord ? 1 : 0;
    // No cell follows the last one, so it never opens a chord.
    grid.ChordOpenToken.clear();
    grid.OctaveToken = lastOctave.toString();
    grid.NoteToken = lastNote != 0 ? QString(QChar(lastNote)) : QString();
    grid.AccidentalToken = lastAccidental.toString();
    grid.LengthToken = grid.CellLength[kLastCell];
    grid.ChordCloseToken = lastClose;
}

}  // namespace

ConvertResult Convert(ScoreGrid& grid, QString& mml) {
    if (grid.StartNoteSet == 0) {
        return ConvertResult::NoStartNote;
    }
    grid.CurrentOctaveGroup = grid.StartOctaveGroup;
    grid.InChord = 0;
    if (grid.Clef == 0 || grid.Clef == 1) {
        ConvertCells(grid, mml);
    } else {
        ConvertByCellSteps(grid, mml);
    }
    return ConvertResult::Converted;
}

}  // namespace ob
