#pragma once

#include <QString>
#include <array>
#include <cstddef>

#include "settings/module1.h"

namespace ob::test {

// The two windows as the settings see them: boxes that keep what they are given.
class FakeSettingsHost final : public SettingsHost {
  public:
    QString pValue() const override { return PValue; }
    void setPValue(const QString& value) override { PValue = value; }
    void setPBoxText(const QString& text) override { PBox = text; }
    QString phraseBoxText(int index) const override {
        return Phrases[static_cast<std::size_t>(index)];
    }
    void setPhraseBoxText(int index, const QString& text) override {
        Phrases[static_cast<std::size_t>(index)] = text;
    }

    QString PValue;
    QString PBox;
    std::array<QString, Module1::kPhraseCount> Phrases;
};

}  // namespace ob::test
