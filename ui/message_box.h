// The program's message boxes: the beep that goes with the icon, the
// buttons and the button that has the focus, texts from the resource set.
#pragma once

#include <QString>

#include "runio/run_ui.h"

class QWidget;

namespace koldar {

// Shows a modal box and returns the button pressed (Escape and the close box
// give Cancel where there is one, else No, else OK).
IRunUi::Answer ShowMessageBox(QWidget* pParent, IRunUi::Icon icon, const QString& strCaption, const QString& strText,
                              IRunUi::Buttons buttons = IRunUi::Buttons::Ok,
                              IRunUi::Answer defaultAnswer = IRunUi::Answer::Ok);

// A warning with OK: the warning beep, the warning icon.
void ShowWarning(QWidget* pParent, const QString& strCaption, const QString& strText);

}  // namespace koldar
