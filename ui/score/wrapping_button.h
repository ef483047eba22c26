#pragma once

#include <QPushButton>
#include <QString>

namespace ob {

// A push button whose caption wraps inside the button, as the convert
// button's two-line caption needs; text() stays the caption as designed.
class WrappingButton final : public QPushButton {
  public:
    explicit WrappingButton(const QString& text, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace ob
