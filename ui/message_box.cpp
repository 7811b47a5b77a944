#include "ui/message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>
#include <utility>

#include "ui/qt_text.h"

namespace koldar {

namespace {

QMessageBox::StandardButton ButtonOf(IRunUi::Answer answer) {
    switch (answer) {
        case IRunUi::Answer::Yes: return QMessageBox::Yes;
        case IRunUi::Answer::No: return QMessageBox::No;
        case IRunUi::Answer::Cancel: return QMessageBox::Cancel;
        case IRunUi::Answer::Ok: break;
    }
    return QMessageBox::Ok;
}

}  // namespace

IRunUi::Answer ShowMessageBox(QWidget* pParent, IRunUi::Icon icon, const QString& strCaption, const QString& strText,
                              IRunUi::Buttons buttons, IRunUi::Answer defaultAnswer) {
    QMessageBox::Icon nIcon = QMessageBox::Information;
    if (icon == IRunUi::Icon::Warning) nIcon = QMessageBox::Warning;
    else if (icon == IRunUi::Icon::Question) nIcon = QMessageBox::Question;
    // The question box goes without a sound; warnings and information beep.
    if (icon != IRunUi::Icon::Question) QApplication::beep();

    QMessageBox::StandardButtons set = QMessageBox::Ok;
    if (buttons == IRunUi::Buttons::YesNo) set = QMessageBox::Yes | QMessageBox::No;
    else if (buttons == IRunUi::Buttons::YesNoCancel) set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    QMessageBox box(nIcon, strCaption, strText, set, pParent);
    // Qt names its standard buttons in English unless a translation of its
    // own is loaded: the program gives them its texts.
    const std::pair<QMessageBox::StandardButton, const char*> names[] = {
        {QMessageBox::Yes, "&Да"}, {QMessageBox::No, "&Нет"}, {QMessageBox::Cancel, "Отмена"}, {QMessageBox::Ok, "OK"}};
    for (const auto& [button, szText] : names)
        if (QAbstractButton* pButton = box.button(button)) pButton->setText(Tr(szText));
    // A box is at least as wide as its caption (a profile's title), which the
    // window's title bar would cut otherwise; never wider than most of the screen.
    if (auto* pGrid = qobject_cast<QGridLayout*>(box.layout())) {
        int nWidth = box.fontMetrics().horizontalAdvance(strCaption) + 120;
        if (const QScreen* pScreen = box.screen())
            nWidth = std::min(nWidth, pScreen->availableGeometry().width() * 4 / 5);
        pGrid->addItem(new QSpacerItem(nWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), pGrid->rowCount(), 0,
                       1, pGrid->columnCount());
    }
    QMessageBox::StandardButton def = ButtonOf(defaultAnswer);
    if (set.testFlag(def)) box.setDefaultButton(def);
    switch (box.exec()) {
        case QMessageBox::Yes: return IRunUi::Answer::Yes;
        case QMessageBox::No: return IRunUi::Answer::No;
        case QMessageBox::Cancel: return IRunUi::Answer::Cancel;
        case QMessageBox::Ok: return IRunUi::Answer::Ok;
        default: break;
    }
    // Closed without a button.
    if (buttons == IRunUi::Buttons::YesNoCancel) return IRunUi::Answer::Cancel;
    if (buttons == IRunUi::Buttons::YesNo) return IRunUi::Answer::No;
    return IRunUi::Answer::Ok;
}

void ShowWarning(QWidget* pParent, const QString& strCaption, const QString& strText) {
    ShowMessageBox(pParent, IRunUi::Icon::Warning, strCaption, strText);
}

}  // namespace koldar
