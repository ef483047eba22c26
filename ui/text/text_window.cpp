// Placeholder until the editor window is built: phrase boxes, show and unload.
#include "ui/text/text_window.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ob {

Form3::Form3(AppServices& services, ScoreWindowLink& scoreWindow, QWidget* parent)
    : QMainWindow(parent), m_services(services), m_scoreWindow(scoreWindow),
      m_lifecycle(services.windows) {
    m_text1 = new QPlainTextEdit(this);
    setCentralWidget(m_text1);
    for (auto& box : m_phrases) {
        box = new QLineEdit(this);
        box->hide();
    }
    m_lifecycle.MarkLoaded();
    Form3_Load();
}

Form3::~Form3() = default;

QLineEdit* Form3::PhraseBox(int index) const { return m_phrases[index]; }
QPlainTextEdit* Form3::EditorText() const { return m_text1; }

void Form3::ShowEditor() {
    show();
    m_text1->setFocus();
}

bool Form3::Unload() {
    return m_lifecycle.Unload([this](bool& cancel) { Form3_Unload(cancel); });
}

void Form3::closeEvent(QCloseEvent* event) {
    event->ignore();
    Unload();
}

void Form3::Form3_Load() {}

void Form3::Form3_Unload(bool& /*cancel*/) {
    hide();
    m_scoreWindow.UnloadScoreWindow();
}

}  // namespace ob
