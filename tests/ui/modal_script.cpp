#include "modal_script.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <typeinfo>

namespace koldar::test {

ModalScript::ModalScript() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
    m_timer.start(10);
}

ModalScript::~ModalScript() { m_timer.stop(); }

void ModalScript::Press(QMessageBox* pBox, QMessageBox::StandardButton button) {
    if (QAbstractButton* pButton = pBox->button(button)) {
        pButton->click();
        return;
    }
    // A box other than the one the script expected: the test fails, and the
    // box goes with its first button so that the run can end.
    ADD_FAILURE() << "the box has no such button: " << pBox->text().toStdString();
    if (!pBox->buttons().isEmpty()) pBox->buttons().first()->click();
}

void ModalScript::AnswerBox(QMessageBox::StandardButton button) {
    Then([this, button] {
        auto* pBox = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!pBox) return false;
        arrBoxTexts.push_back(pBox->text().toStdString());
        arrBoxCaptions.push_back(pBox->windowTitle().toStdString());
        Press(pBox, button);
        return true;
    });
}

void ModalScript::Tick() {
    // One step at a time; a step that acts may open a nested loop in which
    // this timer fires again, so the step leaves the queue before it acts.
    if (!m_steps.empty()) {
        if (!m_waiting.isValid()) m_waiting.start();
        std::function<bool()> step = m_steps.front();
        m_steps.pop_front();
        if (step()) {
            m_waiting.invalidate();
            return;
        }
        m_steps.push_front(step);
        // A window that never came (or another one in its place): the test
        // fails instead of hanging, and the modal window in the way goes.
        if (m_waiting.elapsed() > 30000) {
            QWidget* pModal = QApplication::activeModalWidget();
            ADD_FAILURE() << "a step of the script found no window to act on; the modal window is "
                          << (pModal ? typeid(*pModal).name() : "none") << " "
                          << (dynamic_cast<QMessageBox*>(pModal)
                                  ? dynamic_cast<QMessageBox*>(pModal)->text().toStdString()
                                  : "");
            m_steps.clear();
            m_waiting.invalidate();
            if (QWidget* p = QApplication::activeModalWidget()) p->close();
        }
        return;
    }
    if (nOtherBoxes == QMessageBox::NoButton) return;
    if (auto* pBox = dynamic_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        arrBoxTexts.push_back(pBox->text().toStdString());
        arrBoxCaptions.push_back(pBox->windowTitle().toStdString());
        Press(pBox, nOtherBoxes);
    }
}

}  // namespace koldar::test
