#include "tests/conformance/probe.h"

#include "ui/qt/native.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

namespace conformance {

namespace {

QRadioButton* Item(const ui::TRadioGroup& group, int index) {
    const auto buttons = ui::qt::Widget(group)->findChildren<QRadioButton*>();
    return index >= 0 && index < buttons.size() ? buttons[index] : nullptr;
}

} // namespace

bool RunEvents(int milliseconds, const std::function<bool()>& done) {
    if (!done) {
        QTest::qWait(milliseconds);
        return true;
    }
    return QTest::qWaitFor(done, milliseconds);
}

void Click(ui::TButton& button) {
    QTest::mouseClick(ui::qt::Widget(button), Qt::LeftButton);
}

void ClickItem(ui::TRadioGroup& group, int index) {
    if (QRadioButton* button = Item(group, index)) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
}

void ChooseItem(ui::TComboBox& box, int index) {
    static_cast<QComboBox*>(ui::qt::Widget(box))->setCurrentIndex(index);
}

void Focus(ui::TControl& control) {
    QWidget* widget = ui::qt::Widget(control);
    QWidget* window = widget->window();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window);
    widget->setFocus(Qt::TabFocusReason);
}

void PressTab(ui::TForm& form) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : ui::qt::Widget(form), Qt::Key_Tab);
}

bool HasFocus(const ui::TControl& control) {
    QWidget* widget = ui::qt::Widget(control);
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && (focus == widget || widget->isAncestorOf(focus));
}

std::string ShownText(const ui::TControl& control) {
    QWidget* widget = ui::qt::Widget(control);
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        return button->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        return label->text().toStdString();
    }
    if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        return group->title().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        return combo->currentText().toStdString();
    }
    return {};
}

bool ShownEnabled(const ui::TControl& control) {
    return ui::qt::Widget(control)->isEnabled();
}

Box ItemBox(const ui::TRadioGroup& group, int index) {
    QRadioButton* button = Item(group, index);
    if (button == nullptr || group.Parent() == nullptr) {
        return {-1, -1, 0, 0};
    }
    const QPoint at = button->mapTo(ui::qt::Widget(*group.Parent()), QPoint(0, 0));
    return {at.x(), at.y(), button->width(), button->height()};
}

} // namespace conformance
