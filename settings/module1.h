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
    QString PlayerPath;
    QString EditorFontSize;
    std::array<QString, kPhraseCount> Phrases;

    // Each line of the file as LoadSettings read it. A line whose text is unchanged
    // at the save is written back as these bytes, so that bytes which are not CP932
    // (and decode to nothing the text could write back) survive a run that never
    // touched them; a changed text that CP932 cannot hold keeps these bytes too.
    std::array<QByteArray, kLineCount> LoadedLines;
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

struct SettingsLoadResult {
    bool fileFound = false;
    bool malformed = false;  // bytes that were not CP932, or fewer than thirteen lines
    QString error;
};

// Reads the thirteen lines into `settings` and `host`. A missing file starts with the
// bundled player, "120" and empty phrases; a short file reads its missing lines as empty.
// Bytes that are not CP932 are left out of the texts (and kept in LoadedLines).
SettingsLoadResult LoadSettings(Module1& settings, SettingsHost& host, const QString& appFolder,
                                const QString& bundledPlayerPath);

// Writes the thirteen lines; a failed write leaves the old file whole. A text CP932
// cannot hold (an emoji in a phrase) keeps that line's earlier content while the
// other lines are saved; the result is then not ok and its error names the character.
AnsiWriteResult SaveSettings(const Module1& settings, const SettingsHost& host,
                             const QString& appFolder);

}  // namespace ob
