#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringView>
#include <array>
#include <memory>

#include "kit/form_lifecycle.h"
#include "score/score_grid.h"
#include "settings/module1.h"
#include "ui/app_services.h"
#include "ui/score/note_preview_controller.h"
#include "ui/score/score_editor.h"
#include "ui/score/score_file_commands.h"
#include "ui/window_links.h"

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;

namespace ob {

class Form2;
class Form3;
class FormSurface;
class PictureCache;
class StaffView;

// Asked at the window's stop while the grid holds what no score file keeps.
inline constexpr QStringView kUnsavedScoreQuestion = u"楽譜は保存されていません。保存しますか？";

// The score editor: the staff grid, its columns and options, convert and play.
// The application's startup window; its stop writes the settings.
class Form1 final : public QMainWindow, public SettingsHost, public ScoreWindowLink {
    Q_OBJECT
  public:
    static constexpr int kLengthOptions = 14;

    // Loads the window; its start (ending with LoadSettings) runs here.
    explicit Form1(AppServices& services, QWidget* parent = nullptr);
    ~Form1() override;

    ScoreGrid& grid() { return m_editor.grid(); }
    const ScoreGrid& grid() const { return m_editor.grid(); }
    ScoreEditor& editor() { return m_editor; }
    // The editor window, loaded (hidden) on the first touch of a phrase box.
    Form3& textWindow();
    Form3* textWindowIfLoaded() const;
    Form2* playerDialogIfLoaded() const;

    // The files named on the command line, each as the menu would open it: a
    // score file as 楽譜を開く…, a document (.mus, .txt) in the editor as 開く.
    // One that cannot be opened is reported, and the run goes on without it.
    void OpenFiles(const QStringList& paths);

    bool Unload();
    // The stop at the end of a session: as 終了, but with no one to answer a
    // message box, a settings file that cannot be written is only logged.
    bool EndSession();
    bool isLoaded() const { return m_lifecycle.isLoaded(); }
    // With a grid no score file keeps, asks whether to save it: はい saves it
    // through 楽譜を保存…, いいえ lets it go. False when the user keeps it on the
    // screen: キャンセル, or a save that was cancelled or failed.
    bool SettleScore();
    // A grid kept by an earlier run, put back as 楽譜を開く puts a file, but
    // still counted as not saved.
    void RestoreUnsavedScore(const ScoreContent& content);

    // The elements, by their design names.
    StaffView& staff() const { return *m_staff; }
    FormSurface& surface() const { return *m_surface; }
    QPlainTextEdit* text1() const { return m_text1; }
    QLineEdit* text2() const { return m_text2; }
    QRadioButton* option1(int k) const { return m_option1.at(k); }
    QRadioButton* option2() const { return m_option2; }
    QRadioButton* option3() const { return m_option3; }
    QRadioButton* option4() const { return m_option4; }
    QScrollBar* hScroll1() const { return m_hscroll1; }
    QPushButton* command1() const { return m_command1; }
    QPushButton* command2() const { return m_command2; }
    QPushButton* command3() const { return m_command3; }
    QPushButton* command4() const { return m_command4; }
    QPushButton* command5() const { return m_command5; }
    QPushButton* command6() const { return m_command6; }
    QLabel* label1() const { return m_label1; }
    QLabel* label2() const { return m_label2; }
    QLabel* label3() const { return m_label3; }
    QLabel* label4() const { return m_label4; }
    QLabel* label5() const { return m_label5; }
    QLabel* label6() const { return m_label6; }
    QMenu* mmeni() const { return m_mmeni; }
    QMenu* mset() const { return m_mset; }
    QAction* morfa() const { return m_morfa; }
    QAction* mopen() const { return m_mopen; }
    QAction* msave() const { return m_msave; }
    QAction* mpreview() const { return m_mpreview; }
    QAction* mend() const { return m_mend; }
    QAction* mundo() const { return m_mundo; }
    QAction* mredo() const { return m_mredo; }
    // The window's key that gives the staff the focus; in no menu.
    QAction* mstaff() const { return m_mstaff; }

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

    // Note entry.
    void Image1_MouseUp(int index, int button);
    void Option1_Click(int index);
    void HScroll1_Change();
    void Form1_MouseUp(int button);
    // Staff controls and commands.
    void Image9_Click(int index);
    void Image10_Click(int index);
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
    void Command4_Click();
    void Command5_Click();
    void Command6_Click();
    void Text1_Change();
    void Text2_Change();
    void Morfa_Click();
    void Mopen_Click();
    void Msave_Click();
    void Mpreview_Click(bool checked);
    void Mend_Click();
    void Mundo_Click();
    void Mredo_Click();
    void Mstaff_Click();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void BuildWindow();
    void BuildMenu();
    void SetTabOrder();
    void LoadAgain();
    void Form1_Load();
    void Form1_Unload(bool& cancel);

    void ShowEditorChanges();
    // An opened score on the window, as if the user had entered it.
    void LoadScore(const ScoreContent& content);
    // 楽譜を保存…; true when the grid was written.
    bool SaveScore();
    void MarkOption_Click(QRadioButton* option);
    void UpdateOptionTabStops();

    AppServices& m_services;
    FormLifecycle m_lifecycle;
    ScoreEditor m_editor;
    ScoreFileCommands m_scoreFiles;
    NotePreviewController m_notePreview;
    std::unique_ptr<PictureCache> m_pictures;
    std::unique_ptr<Form2> m_form2;
    std::unique_ptr<Form3> m_form3;
    bool m_shownOnce = false;
    bool m_endingSession = false;
    QMetaObject::Connection m_focusWatch;

    FormSurface* m_surface = nullptr;
    StaffView* m_staff = nullptr;
    std::array<QRadioButton*, kLengthOptions> m_option1{};
    QRadioButton* m_option2 = nullptr;
    QRadioButton* m_option3 = nullptr;
    QRadioButton* m_option4 = nullptr;
    QLabel* m_label1 = nullptr;
    QLabel* m_label2 = nullptr;
    QLabel* m_label3 = nullptr;
    QLabel* m_label4 = nullptr;
    QLabel* m_label5 = nullptr;
    QLabel* m_label6 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command4 = nullptr;
    QPushButton* m_command5 = nullptr;
    QPushButton* m_command6 = nullptr;
    QPlainTextEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QScrollBar* m_hscroll1 = nullptr;
    QMenu* m_mmeni = nullptr;
    QMenu* m_mset = nullptr;
    QAction* m_morfa = nullptr;
    QAction* m_mopen = nullptr;
    QAction* m_msave = nullptr;
    QAction* m_mpreview = nullptr;
    QAction* m_mend = nullptr;
    QAction* m_mundo = nullptr;
    QAction* m_mredo = nullptr;
    QAction* m_mstaff = nullptr;
};

}  // namespace ob
