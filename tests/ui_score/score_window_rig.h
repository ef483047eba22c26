#pragma once

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "assets/pictures.h"
#include "common/ansi_text_file.h"
#include "common/app_folder.h"
#include "kit/form_lifecycle.h"
#include "settings/module1.h"
#include "tests/support/services_harness.h"
#include "ui/score/score_window.h"
#include "ui/score/staff_view.h"

namespace ob::test {

// A score window on a temporary application folder with the pictures drawn
// into it, scripted dialogs and a scripted player.
class ScoreWindowRig : public ServicesHarness {
  public:
    // settingsLines: the begin.ini to start from; none starts without one.
    explicit ScoreWindowRig(std::optional<QStringList> settingsLines = std::nullopt,
                            bool show = true) {
        QVERIFY(dir.isValid());
        QVERIFY(WritePictures(dir.path()).ok());
        if (settingsLines) {
            QVERIFY(WriteAnsiLines(settingsPath(), *settingsLines).ok());
        }
        QObject::connect(&registry, &WindowRegistry::lastWindowUnloaded,
                         [this] { ++lastWindowSignals; });
        form = std::make_unique<Form1>(services);
        if (show) {
            form->show();
            QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        }
    }

    QString folder() const { return appFolder; }
    QString settingsPath() const { return AppFile(appFolder, kSettingsFileName); }
    QString playFilePath() const { return AppFile(appFolder, u"\\tyoi.txt"); }

    ScoreGrid& grid() { return form->grid(); }
    StaffView& staff() { return form->staff(); }

    // Real releases and clicks at the pixel of an element of the staff view.
    void ReleaseCell(int index, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseRelease(&staff(), button, {}, StaffView::CellPoint(index));
    }
    void ClickCell(int index, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(&staff(), button, {}, StaffView::CellPoint(index));
    }
    void ClickKeySignature(int line) {
        QTest::mouseClick(&staff(), Qt::LeftButton, {}, StaffView::KeySignaturePoint(line));
    }
    void ClickPreviousNote(int line) {
        QTest::mouseClick(&staff(), Qt::LeftButton, {}, StaffView::PreviousNotePoint(line));
    }
    void ClickOption(QWidget* option) { QTest::mouseClick(option, Qt::LeftButton); }
    void ClickButton(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

    int lastWindowSignals = 0;
    std::unique_ptr<Form1> form;
};

// A begin.ini of thirteen lines with the given P number.
inline QStringList SettingsLines(const QString& playerPath, const QString& pValue) {
    QStringList lines{playerPath, pValue, QStringLiteral("14")};
    for (int i = 0; i < Module1::kPhraseCount; ++i) {
        lines << QStringLiteral("phrase %1").arg(i);
    }
    return lines;
}

}  // namespace ob::test
