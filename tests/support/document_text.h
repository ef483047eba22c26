#pragma once

#include <QString>
#include <functional>

#include "ui/text/editor_document.h"

namespace ob::test {

// The editor's text as a plain string. Like the real text box it reports a
// change at once, and only a real one.
class PlainDocumentText final : public DocumentText {
  public:
    QString documentTextNow() const override { return text; }
    void ClearDocumentText() override { Set(QString()); }
    void LoadDocumentText(const QString& loaded) override { Set(loaded); }
    // As typed by the user.
    void Type(const QString& typed) { Set(text + typed); }

    QString text;
    std::function<void()> onChange;

  private:
    void Set(const QString& value) {
        if (value != text) {
            text = value;
            if (onChange) {
                onChange();
            }
        }
    }
};

}  // namespace ob::test
