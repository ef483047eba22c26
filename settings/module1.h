#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <array>

#include "common/ansi_text_file.h"

namespace ob {

// The settings shared by the whole run; read from "begin.ini" at start, written at exit.
struct Module1 {
    static constexpr int kPhraseCount = 10;
    static constexpr int kLineCount = 3 + kPhraseCount;  // the lines of the settings file
    // The most bytes of one line that are read; the rest of a longer line is dropped.
    // Ample for any path or phrase, and it keeps a huge or sparse file from being
    // read into memory whole.
    static constexpr qsizetype kMaxLineBytes = qsizetype{1} << 20;
    QString PlayerPath;
    QString EditorFontSize;
    std::array<QString, kPhraseCount> Phrases;

    // What an empty first line stands for: the player in the application folder,
    // so that a folder whose path cannot be stored in the file still plays.
    QString BundledPlayerPath;

    // The file as this run last read it (LoadSettings) or wrote it (SaveSettings).
    // A save writes only the lines whose texts differ from LoadedTexts; every other
    // line is written as the bytes the file holds at that moment, so that another
    // instance's edits survive, and bytes that are not CP932 (which decode to
    // nothing the text could write back) survive a run that never touched them.
    bool HasBaseline = false;  // false until loaded or saved: every line is then written
    int LoadedLineCount = 0;   // thirteen once a file was read or written, else 0
    std::array<QByteArray, kLineCount> LoadedLines;
    std::array<QString, kLineCount> LoadedTexts;
};

// What LoadSettings and SaveSettings reach in the windows: the score window's
// "P" number and P box, and the editor's ten phrase boxes.
class SettingsHost {
  public:
    virtual ~SettingsHost() = default;
    virtual QString pValue() const = 0;
    virtual void setPValue(const QString& value) = 0;
    virtual void setPBoxText(const QString& text) = 0;
    virtual QString phraseBoxText(int index) const = 0;
    // The first call creates the hidden editor window, which applies EditorFontSize.
    virtual void setPhraseBoxText(int index, const QString& text) = 0;
};

inline constexpr QStringView kSettingsFileName = u"\\begin.ini";
inline constexpr QStringView kDefaultPValue = u"120";

// Not ok only for a file that is there but cannot be read; a missing one is no failure.
struct SettingsLoadResult : FileResult {
    bool fileFound = false;
    bool malformed = false;  // bytes that were not CP932, or fewer than thirteen lines
};

// Reads the thirteen lines of begin.ini in `folder` into `settings` and `host`. A missing file
// starts with the bundled player, "120" and empty phrases; a short file reads its missing lines as
// empty; an empty first line is the bundled player. Bytes that are not CP932 are left out of the
// texts (and kept in LoadedLines); a line is read up to Module1::kMaxLineBytes.
SettingsLoadResult LoadSettings(Module1& settings, SettingsHost& host, const QString& folder,
                                const QString& bundledPlayerPath);

struct SettingsSaveResult : FileResult {
    // Set when lines that this run changed had been changed by another instance
    // since this one read them: this save wrote its own, and this Japanese text
    // says which lines it overwrote.
    QString overwritten;
};

// Writes the thirteen lines; a failed write leaves the old file whole. The file is
// read again first, and only the lines this run changed are written from their
// texts; the others keep what the file holds now. A text that cannot be one line of
// the file (a character CP932 cannot hold, a line break) keeps that line's present
// content while the other lines are saved; the result is then not ok and its error
// names the line. The bundled player's path, when it cannot be stored, is written as
// the empty line that stands for it.
SettingsSaveResult SaveSettings(Module1& settings, const SettingsHost& host, const QString& folder);

}  // namespace ob
