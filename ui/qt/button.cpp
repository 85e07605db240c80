#include "ui/button.h"

#include "ui/qt/native.h"

#include <QPushButton>

namespace ui {

TButton::TButton(TComponent* Owner)
    : TControl(Owner, std::make_unique<Native>(Native{new QPushButton, false})) {
    QPushButton* button = static_cast<QPushButton*>(native().widget.data());
    button->setAutoDefault(false);
    button->resize(75, 25);
    QObject::connect(button, &QPushButton::clicked, [this] { Dispatch(OnClick, this); });
}

} // namespace ui
