// Placeholder until the score window is built: start, stop and the settings host.
#include "ui/score/score_window.h"

#include <QCloseEvent>
#include <QLineEdit>

#include "playback/player.h"
#include "settings/player_dialog.h"
#include "ui/text/text_window.h"

namespace ob {

Form1::Form1(AppServices& services, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_lifecycle(services.windows) {
    m_lifecycle.MarkLoaded();
    Form1_Load();
}

Form1::~Form1() = default;

Form3& Form1::TextWindow() {
    if (!m_form3) {
        m_form3 = std::make_unique<Form3>(m_services, *this);
    }
    return *m_form3;
}

Form3* Form1::TextWindowIfLoaded() const {
    return m_form3 && m_form3->IsLoaded() ? m_form3.get() : nullptr;
}

Form2* Form1::PlayerDialogIfLoaded() const {
    return m_form2 && m_form2->IsLoaded() ? m_form2.get() : nullptr;
}

bool Form1::Unload() {
    return m_lifecycle.Unload([this](bool& cancel) { Form1_Unload(cancel); });
}

QString Form1::pValue() const { return m_grid.PValue; }
void Form1::setPValue(const QString& value) { m_grid.PValue = value; }
void Form1::setPBoxText(const QString&) {}
QString Form1::phraseBoxText(int index) const {
    return m_form3 ? m_form3->PhraseBox(index)->text() : QString();
}
void Form1::setPhraseBoxText(int index, const QString& text) {
    TextWindow().PhraseBox(index)->setText(text);
}

void Form1::ShowWithMmlFocus() { show(); }
void Form1::HideScoreWindow() { hide(); }
bool Form1::UnloadScoreWindow() { return Unload(); }

void Form1::closeEvent(QCloseEvent* event) {
    event->ignore();
    Unload();
}

void Form1::Form1_Load() {
    LoadSettings(m_services.settings, *this, m_services.appFolder, m_services.bundledPlayerPath);
}

void Form1::Form1_Unload(bool&) {
    SaveSettings(m_services.settings, *this, m_services.appFolder);
    if (m_form2) {
        m_form2->Unload();
    }
    if (m_form3) {
        m_form3->Unload();
    }
    m_services.player.ClosePlayerOnce();
    hide();
}

}  // namespace ob
