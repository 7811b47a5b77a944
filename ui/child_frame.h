// The MDI child frame of the profile list and the profile card, and what
// the main window asks of the view inside it.
#pragma once

#include <QMdiSubWindow>
#include <QRect>
#include <string>

namespace koldar {

// A view of the profile windows: it takes the profile commands (32790 to
// 32799) while it is active, and answers before its frame closes.
class IProfileView {
public:
    virtual ~IProfileView() = default;
    virtual void OnCommand(int nId) = 0;
    virtual bool IsCommandEnabled(int nId) const = 0;
    // Asked before the frame closes: non-zero keeps it open.
    virtual int QueryClose() = 0;
    // The main window closes: the view goes without asking anything.
    virtual void Discard() = 0;
};

// A child frame that keeps its place in the window key of the store under
// `strPrefix` + "X", "Y", "W", "H" ("ListPpl", "CardPpl") while SaveMDI is
// on, once it has been activated.
class CChildFrame : public QMdiSubWindow {
public:
    explicit CChildFrame(std::string strPrefix);

    // The stored rectangle with SaveMDI (the defaults where a value is
    // missing), or `rcDefault`.
    static QRect StoredRect(const std::string& strPrefix, const QRect& rcDefault);
    // From now on moves and sizes are stored.
    void SetPlaced() { m_bPlaced = true; }

protected:
    void moveEvent(QMoveEvent* pEvent) override;
    void resizeEvent(QResizeEvent* pEvent) override;

private:
    bool Storing() const;
    std::string m_strPrefix;
    bool m_bPlaced = false;
    bool m_bActivated = false;
};

}  // namespace koldar
