#include "ui/button.h"

#include "ui/qt/native.h"

#include <QPushButton>

namespace ui {

namespace {

struct ButtonNative : TControl::Native {
    ButtonNative() : Native(new QPushButton) {}
    QPushButton* Button() const { return static_cast<QPushButton*>(widget.data()); }
    void SetCaption(const QString& caption) override { Button()->setText(caption); }
    QString Caption() const override { return Button()->text(); }
};

} // namespace

TButton::TButton(TComponent* Owner) : TControl(Owner, std::make_unique<ButtonNative>()) {
    auto* button = static_cast<ButtonNative&>(native()).Button();
    button->setAutoDefault(false);
    button->resize(DefaultWidth, DefaultHeight);
    QObject::connect(button, &QPushButton::clicked, [this] { Dispatch(OnClick, this); });
}

} // namespace ui
