#include "ui/combobox.h"

#include "ui/qt/native.h"

#include <QComboBox>

namespace ui {

namespace {

struct ComboBoxNative : TControl::Native {
    ComboBoxNative() : Native(new QComboBox) {}
    QComboBox* Combo() const { return static_cast<QComboBox*>(widget.data()); }
    void SetCaption(const QString& caption) override {
        Combo()->setCurrentIndex(Combo()->findText(caption, Qt::MatchExactly));
    }
    QString Caption() const override { return Combo()->currentText(); }
};

QComboBox* Combo(const TComboBox& box) {
    return static_cast<ComboBoxNative&>(box.native()).Combo();
}

} // namespace

TComboBox::TComboBox(TComponent* Owner) : TControl(Owner, std::make_unique<ComboBoxNative>()) {
    SetStyle(csDropDown);
    SetBounds(0, 0, 145, 21);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
    Combo(*this)->setEditable(style != csDropDownList);
}

void TComboBox::SetItemHeight(int /*height*/) {
    // Qt sizes list rows from the font, which already gives the designed height.
}

void TComboBox::AddItem(const std::string& item) {
    // Adding to an empty list must not select anything by itself.
    QComboBox* combo = Combo(*this);
    const int selected = combo->currentIndex();
    combo->addItem(QString::fromStdString(item));
    combo->setCurrentIndex(selected);
}

int TComboBox::ItemCount() const {
    return Combo(*this)->count();
}

std::string TComboBox::Item(int index) const {
    return Combo(*this)->itemText(index).toStdString();
}

int TComboBox::ItemIndex() const {
    return Combo(*this)->currentIndex();
}

void TComboBox::SetItemIndex(int index) {
    Combo(*this)->setCurrentIndex(index);
}

std::string TComboBox::Text() const {
    return Caption();
}

} // namespace ui
