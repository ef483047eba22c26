#pragma once

#include <QMainWindow>
#include <memory>

#include "score/score_grid.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/form_lifecycle.h"
#include "ui/window_links.h"

namespace ob {

class Form2;
class Form3;

// The score editor: the staff grid, its columns and options, convert and play.
// The application's startup window; its stop writes the settings.
class Form1 final : public QMainWindow, public SettingsHost, public ScoreWindowLink {
    Q_OBJECT
public:
    // Loads the window; its start (ending with LoadSettings) runs here.
    explicit Form1(AppServices& services, QWidget* parent = nullptr);
    ~Form1() override;

    ScoreGrid& Grid() { return m_grid; }
    const ScoreGrid& Grid() const { return m_grid; }
    // The editor window, loaded (hidden) on the first touch of a phrase box.
    Form3& TextWindow();
    Form3* TextWindowIfLoaded() const;
    Form2* PlayerDialogIfLoaded() const;

    bool Unload();
    bool IsLoaded() const { return m_lifecycle.IsLoaded(); }

    // SettingsHost
    QString pValue() const override;
    void setPValue(const QString& value) override;
    void setPBoxText(const QString& text) override;
    QString phraseBoxText(int index) const override;
    void setPhraseBoxText(int index, const QString& text) override;

    // ScoreWindowLink
    void ShowWithMmlFocus() override;
    void HideScoreWindow() override;
    bool UnloadScoreWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Form1_Load();
    void Form1_Unload(bool& cancel);

    AppServices& m_services;
    FormLifecycle m_lifecycle;
    ScoreGrid m_grid;
    std::unique_ptr<Form2> m_form2;
    std::unique_ptr<Form3> m_form3;
};

}  // namespace ob
