#pragma once

namespace ob {

// What the editor window needs of the score window, without knowing its class.
class ScoreWindowLink {
  public:
    virtual ~ScoreWindowLink() = default;
    // Shows the score window again with the focus in its MML text box.
    virtual void ShowWithMmlFocus() = 0;
    virtual void HideScoreWindow() = 0;
    // Unloads the score window (its stop runs); does nothing while it is unloading.
    virtual bool UnloadScoreWindow() = 0;
};

}  // namespace ob
