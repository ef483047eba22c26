#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <functional>

#include "settings/module1.h"

namespace ob::test {

// The two windows as the settings see them: boxes that keep what they are given,
// and a record of what was done to them, in order.
class FakeSettingsHost final : public SettingsHost {
  public:
    QString pValue() const override { return PValue; }
    void setPValue(const QString& value) override {
        PValue = value;
        Calls.append(QStringLiteral("PValue=") + value);
    }
    void setPBoxText(const QString& text) override {
        PBox = text;
        Calls.append(QStringLiteral("PBox=") + text);
    }
    QString phraseBoxText(int index) const override {
        return Phrases[static_cast<std::size_t>(index)];
    }
    void setPhraseBoxText(int index, const QString& text) override {
        if (onPhraseBox) {
            onPhraseBox(index);
        }
        Phrases[static_cast<std::size_t>(index)] = text;
        Calls.append(QStringLiteral("Text2(%1)=").arg(index) + text);
    }

    QString PValue;
    QString PBox;
    std::array<QString, Module1::kPhraseCount> Phrases;
    QStringList Calls;
    std::function<void(int)> onPhraseBox;  // before a phrase box takes its text
};

}  // namespace ob::test
