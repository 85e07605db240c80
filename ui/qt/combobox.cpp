#include "ui/combobox.h"

#include "ui/qt/native.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QStyledItemDelegate>

#include <algorithm>

namespace ui {

namespace {

// The dropped-down list shows an item's dropped text where it has one.
constexpr int DroppedRole = Qt::UserRole;

class DroppedDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QVariant dropped = index.data(DroppedRole);
        if (dropped.isValid()) {
            option->text = dropped.toString();
        }
    }
};

// Raises OnDropDown before the list shows, and sizes the list to its texts.
class DroppingCombo : public QComboBox {
public:
    explicit DroppingCombo(TComboBox& owner) : owner_(owner) {}

    void showPopup() override {
        Dispatch(owner_.OnDropDown, &owner_);
        // Made on first use: the list's window joins the focus chain once it exists.
        if (dynamic_cast<DroppedDelegate*>(itemDelegate()) == nullptr) {
            setItemDelegate(new DroppedDelegate(this));
        }
        int widest = 0;
        for (int i = 0; i < count(); ++i) {
            const QVariant dropped = itemData(i, DroppedRole);
            const QString text = dropped.isValid() ? dropped.toString() : itemText(i);
            widest = std::max(widest, view()->fontMetrics().horizontalAdvance(text));
        }
        // Room for the row's margins and a scroll bar.
        view()->setMinimumWidth(widest + 2 * view()->fontMetrics().averageCharWidth() + 24);
        QComboBox::showPopup();
    }

private:
    TComboBox& owner_;
};

struct ComboBoxNative : TControl::Native {
    explicit ComboBoxNative(TComboBox& owner) : Native(new DroppingCombo(owner)) {}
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

TComboBox::TComboBox(TComponent* Owner) : TControl(Owner, std::make_unique<ComboBoxNative>(*this)) {
    SetBounds(0, 0, 145, 21);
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

void TComboBox::AddItem(const std::string& item, const std::string& dropped) {
    AddItem(item);
    QComboBox* combo = Combo(*this);
    combo->setItemData(combo->count() - 1, QString::fromStdString(dropped), DroppedRole);
}

void TComboBox::ClearItems() {
    Combo(*this)->clear();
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
