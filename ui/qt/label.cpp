#include "ui/label.h"

#include "ui/qt/native.h"

#include <QLabel>

namespace ui {

namespace {

struct LabelNative : TControl::Native {
    LabelNative() : Native(new QLabel) {}
    QLabel* Label() const { return static_cast<QLabel*>(widget.data()); }

    void SetCaption(const QString& caption) override { Label()->setText(caption); }
    QString Caption() const override { return Label()->text(); }

    // As wide as the text, as high as a line, in the font it has now.
    void Fit() override {
        QLabel* label = Label();
        const QFontMetrics metrics(label->font());
        label->resize(std::max(1, metrics.horizontalAdvance(label->text())), metrics.height());
    }
};

} // namespace

TLabel::TLabel(TComponent* Owner) : TControl(Owner, std::make_unique<LabelNative>()) {
    QLabel* label = static_cast<LabelNative&>(native()).Label();
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

} // namespace ui
