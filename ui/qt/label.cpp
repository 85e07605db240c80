#include "ui/label.h"

#include "ui/qt/native.h"

#include <QLabel>

namespace ui {

TLabel::TLabel(TComponent* Owner)
    : TControl(Owner, std::make_unique<Native>(Native{new QLabel, true})) {
    auto* label = static_cast<QLabel*>(native().widget.data());
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TLabel::SetAutoSize(bool autoSize) {
    autoSize_ = autoSize;
    native().autoSize = autoSize;
}

} // namespace ui
