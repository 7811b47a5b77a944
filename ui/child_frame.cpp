/*
 * Keeps an MDI child frame's place in the window key of the store. StoredRect reads the four
 * values under a prefix. Move and resize events write them back, but only once the frame has been
 * placed and activated, SaveMDI is on, and the frame is neither minimized nor maximized.
 */
#include "ui/child_frame.h"

#include "config/reg_store.h"
#include "config/settings.h"

namespace koldar {

CChildFrame::CChildFrame(std::string strPrefix) : m_strPrefix(std::move(strPrefix)) {
    setAttribute(Qt::WA_DeleteOnClose);
    connect(this, &QMdiSubWindow::aboutToActivate, this, [this] { m_bActivated = true; });
}

QRect CChildFrame::StoredRect(const std::string& strPrefix, const QRect& rcDefault) {
    if (!AppSettings.SaveMDI) return rcDefault;
    int32_t x = 0, y = 0, w = 0, h = 0;
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, strPrefix + "X", x, rcDefault.x());
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, strPrefix + "Y", y, rcDefault.y());
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, strPrefix + "W", w, rcDefault.width());
    ReadRegDword(HKEY_LOCAL_MACHINE, kWindowKey, strPrefix + "H", h, rcDefault.height());
    // Width and height are raised to at least 100 and 60, so a stored zero or tiny size still
    // opens a usable frame; for example, a stored W of 0 gives a width of 100.
    return QRect(x, y, std::max(w, 100), std::max(h, 60));
}

bool CChildFrame::Storing() const {
    return m_bPlaced && m_bActivated && AppSettings.SaveMDI && !isMinimized() && !isMaximized();
}

void CChildFrame::moveEvent(QMoveEvent* pEvent) {
    QMdiSubWindow::moveEvent(pEvent);
    if (!Storing()) return;
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, m_strPrefix + "X", static_cast<int32_t>(x()));
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, m_strPrefix + "Y", static_cast<int32_t>(y()));
}

void CChildFrame::resizeEvent(QResizeEvent* pEvent) {
    QMdiSubWindow::resizeEvent(pEvent);
    if (!Storing()) return;
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, m_strPrefix + "W", static_cast<int32_t>(width()));
    WriteRegDword(HKEY_LOCAL_MACHINE, kWindowKey, m_strPrefix + "H", static_cast<int32_t>(height()));
}

}  // namespace koldar
