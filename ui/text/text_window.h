#pragma once

#include <QMainWindow>

#include "ui/app_services.h"
#include "ui/form_lifecycle.h"
#include "ui/window_links.h"

class QLineEdit;
class QPlainTextEdit;

namespace ob {

// The MML text editor: one document, phrase and chord insertion, the monitor.
class Form3 final : public QMainWindow {
    Q_OBJECT
public:
    // Loads the window hidden; its start runs here.
    Form3(AppServices& services, ScoreWindowLink& scoreWindow, QWidget* parent = nullptr);
    ~Form3() override;

    QLineEdit* PhraseBox(int index) const;
    QPlainTextEdit* EditorText() const;

    // Shows the window as an ordinary window and gives the editor text the focus.
    void ShowEditor();
    // Runs the closing; returns true when the window was unloaded.
    bool Unload();
    bool IsLoaded() const { return m_lifecycle.IsLoaded(); }
    bool IsUnloading() const { return m_lifecycle.IsUnloading(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form3_Load();
    void Form3_Unload(bool& cancel);

    AppServices& m_services;
    ScoreWindowLink& m_scoreWindow;
    FormLifecycle m_lifecycle;
    QPlainTextEdit* m_text1 = nullptr;
    QLineEdit* m_phrases[10] = {};
};

}  // namespace ob
