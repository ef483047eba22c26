#pragma once

#include <QWidget>

#include "settings/module1.h"
#include "ui/form_lifecycle.h"

namespace ob {

// The player location dialog: drive, folder and file lists; "OK" takes the file.
class Form2 final : public QWidget {
    Q_OBJECT
public:
    Form2(Module1& settings, WindowRegistry& windows, QWidget* parent = nullptr);
    ~Form2() override;

    // Shows the dialog without blocking; brings it to the front when it is shown.
    void ShowDialog();
    bool Unload();
    bool IsLoaded() const { return m_lifecycle.IsLoaded(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Module1& m_settings;
    FormLifecycle m_lifecycle;
};

}  // namespace ob
