#include "ui/qt/native.h"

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
    native_->Fit();
}

void TControl::SetBounds(int left, int top, int width, int height) {
    native_->widget->setGeometry(qt::Scaled(parent_, left), qt::Scaled(parent_, top),
                                 qt::Scaled(parent_, width), qt::Scaled(parent_, height));
    native_->Fit();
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
    native_->SetCaption(QString::fromUtf8(caption.data(), static_cast<qsizetype>(caption.size())));
    native_->Fit();
}

std::string TControl::Caption() const {
    return native_->Caption().toStdString();
}

} // namespace ui
