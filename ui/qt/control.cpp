#include "ui/qt/native.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <cmath>

namespace ui {

namespace qt {

int Scaled(const TForm* form, int pixels) {
    return form == nullptr ? pixels : static_cast<int>(std::lround(pixels * form->native().scale));
}

int Unscaled(const TForm* form, int pixels) {
    return form == nullptr ? pixels : static_cast<int>(std::lround(pixels / form->native().scale));
}

} // namespace qt

namespace {

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A label sized to its text: as wide as the text, as high as a line.
void FitToText(QLabel* label) {
    const QFontMetrics metrics(label->font());
    label->resize(std::max(1, metrics.horizontalAdvance(label->text())),
                  std::max(label->height(), metrics.height()));
}

} // namespace

TControl::TControl(TComponent* Owner, std::unique_ptr<Native> native)
    : TComponent(Owner), native_(std::move(native)) {}

TControl::~TControl() {
    delete native_->widget.data();
}

void TControl::SetParent(TForm* parent) {
    parent_ = parent;
    QWidget* w = native_->widget;
    w->setParent(parent == nullptr ? nullptr : qt::Widget(*parent));
    if (parent != nullptr) {
        w->show();
    }
}

void TControl::SetLeft(int left) {
    SetBounds(left, Top(), Width(), Height());
}
void TControl::SetTop(int top) {
    SetBounds(Left(), top, Width(), Height());
}
void TControl::SetWidth(int width) {
    SetBounds(Left(), Top(), width, Height());
}
void TControl::SetHeight(int height) {
    SetBounds(Left(), Top(), Width(), height);
}

void TControl::SetBounds(int left, int top, int width, int height) {
    native_->widget->setGeometry(qt::Scaled(parent_, left), qt::Scaled(parent_, top),
                                 qt::Scaled(parent_, width), qt::Scaled(parent_, height));
}

int TControl::Left() const {
    return qt::Unscaled(parent_, native_->widget->x());
}
int TControl::Top() const {
    return qt::Unscaled(parent_, native_->widget->y());
}
int TControl::Width() const {
    return qt::Unscaled(parent_, native_->widget->width());
}
int TControl::Height() const {
    return qt::Unscaled(parent_, native_->widget->height());
}

void TControl::SetEnabled(bool enabled) {
    native_->widget->setEnabled(enabled);
}
bool TControl::Enabled() const {
    return native_->widget->isEnabled();
}

void TControl::SetTabOrder(int position) {
    if (parent_ == nullptr || native_->widget->focusPolicy() == Qt::NoFocus) {
        return;
    }
    auto& order = parent_->native().tabOrder;
    order[position] = native_->widget;
    QWidget* previous = nullptr;
    for (const auto& entry : order) {
        if (previous != nullptr && entry.second != nullptr) {
            QWidget::setTabOrder(previous, entry.second);
        }
        if (entry.second != nullptr) {
            previous = entry.second;
        }
    }
}

void TControl::SetCaption(const std::string& caption) {
    QWidget* w = native_->widget;
    const QString text = FromUtf8(caption);
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(text);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(text);
        if (native_->autoSize) {
            FitToText(label);
        }
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(text);
    } else {
        w->setWindowTitle(text);
    }
}

std::string TControl::Caption() const {
    QWidget* w = native_->widget;
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text().toStdString();
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text().toStdString();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title().toStdString();
    }
    if (auto* combo = qobject_cast<QComboBox*>(w)) {
        return combo->currentText().toStdString();
    }
    return w->windowTitle().toStdString();
}

} // namespace ui
