// Plays the person in front of the windows: a list of steps, each tried
// every few milliseconds from a timer (which also fires inside the nested
// event loops of modal dialogs and of a run) until it finds its window and
// acts on it.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace koldar::test {

class ModalScript {
public:
    ModalScript();
    ~ModalScript();

    // A step returns true once it has acted.
    void Then(std::function<bool()> step) { m_steps.push_back(std::move(step)); }

    // The active modal window as a T, handed to `act`.
    template <class T>
    void OnModal(std::function<void(T*)> act) {
        Then([act] {
            T* p = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!p) return false;
            act(p);
            return true;
        });
    }

    // The next message box: its text is recorded (UTF-8), `button` pressed.
    void AnswerBox(QMessageBox::StandardButton button);

    // Every message box still to come gets `button` (after the steps).
    QMessageBox::StandardButton nOtherBoxes = QMessageBox::NoButton;

    bool Done() const { return m_steps.empty(); }
    std::vector<std::string> arrBoxTexts;
    std::vector<std::string> arrBoxCaptions;

private:
    void Tick();
    static void Press(QMessageBox* pBox, QMessageBox::StandardButton button);
    std::deque<std::function<bool()>> m_steps;
    QTimer m_timer;
    QElapsedTimer m_waiting;
};

// A top-level window of type T that is visible, or null.
template <class T>
T* FindTopLevel() {
    for (QWidget* p : QApplication::topLevelWidgets())
        if (auto* t = dynamic_cast<T*>(p); t && t->isVisible()) return t;
    return nullptr;
}

}  // namespace koldar::test
