#pragma once

#include "ui/window_links.h"

namespace ob::test {

// The score window as the editor sees it: counts what it is asked to do, and
// always lets itself be unloaded.
class FakeScoreWindowLink final : public ScoreWindowLink {
  public:
    void ShowWithMmlFocus() override { ++shown; }
    void HideScoreWindow() override { ++hidden; }
    bool UnloadScoreWindow() override {
        ++unloadRequests;
        return true;
    }

    int shown = 0;
    int hidden = 0;
    int unloadRequests = 0;
};

}  // namespace ob::test
