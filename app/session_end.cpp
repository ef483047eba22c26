#include "app/session_end.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSessionManager>
#include <QTimer>
#include <cstdlib>

#include "kit/message_boxes.h"
#include "platform/termination_signals.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/score/score_window.h"
#include "ui/text/recovery_file.h"
#include "ui/text/text_window.h"

namespace ob {

namespace {

// The one SessionEnd the process's exit may still reach; none once it is gone.
SessionEnd* g_atExit = nullptr;

void SaveAtProcessExit() {
    if (g_atExit != nullptr) {
        g_atExit->SaveAtExit();
    }
}

}  // namespace

SessionEnd::SessionEnd(Form1& form1, AppServices& services, QString recoveryPath, QObject* parent)
    : QObject(parent),
      m_form1(form1),
      m_services(services),
      m_recoveryPath(std::move(recoveryPath)) {}

SessionEnd::~SessionEnd() {
    if (g_atExit == this) {
        g_atExit = nullptr;
    }
    if (m_keptForNow) {
        QFile::remove(m_recoveryPath);
    }
}

void SessionEnd::Install() {
    m_signals = std::make_unique<TerminationSignals>();
    if (!m_signals->IsWatching()) {
        qWarning("the end signals of a session cannot be watched");
    }
    connect(m_signals.get(), &TerminationSignals::received, this, [this] { Stop(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager& manager) {
        const bool interactive = manager.allowsInteraction();
        const bool goOn = CommitData(interactive);
        if (interactive) {
            manager.release();
        }
        if (!goOn) {
            manager.cancel();
        }
    });
    // Qt's X11 platform calls exit() when the display connection breaks: no event
    // loop returns and no destructor runs, only the process's exit handlers.
    static const bool registered = std::atexit(SaveAtProcessExit) == 0;
    if (registered) {
        g_atExit = this;
    }
    QTimer::singleShot(0, this, &SessionEnd::OfferRecovery);
}

bool SessionEnd::KeepChangedText() {
    Form3* editor = m_form1.TextWindowIfLoaded();
    if (editor == nullptr || editor->TextChanged() == 0) {
        return true;
    }
    const UnsavedText unsaved{editor->EditorText()->toPlainText(), editor->DocumentPath(),
                              editor->windowTitle()};
    QString error;
    if (!WriteRecoveryFile(m_recoveryPath, unsaved, &error)) {
        qWarning("the unsaved text could not be kept: %s", qPrintable(error));
        return false;
    }
    return true;
}

void SessionEnd::SaveSettingsQuietly() {
    if (!m_form1.IsLoaded()) {
        return;
    }
    const WriteResult saved = SaveSettings(m_services.settings, m_form1, m_services.settingsFolder);
    if (!saved.ok) {
        qWarning("begin.ini: %s", qPrintable(saved.error));
    }
}

bool SessionEnd::CommitData(bool allowsInteraction) {
    if (m_stopped) {
        return true;
    }
    if (allowsInteraction) {
        Form3* editor = m_form1.TextWindowIfLoaded();
        if (editor != nullptr && editor->TextChanged() != 0 && !editor->SettleChanges()) {
            return false;
        }
    } else if (Form3* editor = m_form1.TextWindowIfLoaded();
               editor != nullptr && editor->TextChanged() != 0) {
        m_keptForNow = KeepChangedText();
    }
    SaveSettingsQuietly();
    return true;
}

void SessionEnd::Stop() {
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    m_keptForNow = false;
    KeepChangedText();
    Form3* editor = m_form1.TextWindowIfLoaded();
    if (editor != nullptr) {
        editor->ForgetChanges();
    }
    if (m_form1.IsLoaded()) {
        m_form1.EndSession();
    } else if (editor != nullptr) {
        editor->Unload();
    }
    QCoreApplication::quit();
}

void SessionEnd::SaveAtExit() {
    if (m_stopped) {
        return;
    }
    m_stopped = true;
    m_keptForNow = false;
    // Only data is read here and files written: the windows cannot be hidden
    // or repainted any more, and nothing may wait for an answer.
    KeepChangedText();
    SaveSettingsQuietly();
}

void SessionEnd::OfferRecovery() {
    const RecoveryReadResult read = ReadRecoveryFile(m_recoveryPath);
    switch (read.status) {
        case RecoveryReadStatus::None:
            return;
        case RecoveryReadStatus::Damaged: {
            // Moved aside, so that it is reported once and still there to look at.
            const QString aside = m_recoveryPath + QStringLiteral(".damaged");
            QFile::remove(aside);
            const bool moved = QFile::rename(m_recoveryPath, aside);
            QString text =
                QStringLiteral("前回保存されなかったテキストを復元できません。\n") + read.error;
            if (moved) {
                text += QStringLiteral("\nそのファイルは「%1」に移しました。")
                            .arg(QDir::toNativeSeparators(aside));
            }
            m_services.messages.Show(text, MsgButtons::Ok, MsgIcon::Warning);
            return;
        }
        case RecoveryReadStatus::Read:
            break;
    }
    const MsgAnswer answer = m_services.messages.Show(kRecoveryQuestion.toString(),
                                                      MsgButtons::YesNo, MsgIcon::Exclamation);
    if (answer == MsgAnswer::Yes) {
        Form3& editor = m_form1.TextWindow();
        editor.RestoreUnsavedText(read.unsaved.text, read.unsaved.documentPath,
                                  read.unsaved.caption);
        m_form1.Command5_Click();
    }
    QFile::remove(m_recoveryPath);
}

}  // namespace ob
