#include "ui/combobox.h"

#include "ui/qt/native.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionComboBox>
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

// The smallest size the closed list's text shrinks to before it is cut.
constexpr int SmallestPixelSize = 8;

// Raises OnDropDown before the list shows, and sizes the list to its texts.
// The closed list shows its item whole: where the form's font is too wide
// for the box (a fallback face, a style with a wide arrow), the item is drawn
// smaller, never in a box of another size.
class DroppingCombo : public QComboBox {
public:
    explicit DroppingCombo(TComboBox& owner) : owner_(owner) {
        connect(this, &QComboBox::currentIndexChanged, this, [this] { FitText(); });
    }

    void showPopup() override {
        Dispatch(owner_.OnDropDown, &owner_);
        // Made on first use: the list's window joins the focus chain once it exists.
        if (dynamic_cast<DroppedDelegate*>(itemDelegate()) == nullptr) {
            setItemDelegate(new DroppedDelegate(this));
        }
        // The dropped list has room for the form's own font.
        view()->setFont(FormFont());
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

    // Chooses the text's size for the current item and the box's width.
    void FitText() {
        if (fitting_) {
            return;
        }
        fitting_ = true;
        const QFont base = FormFont();
        int size = base.pixelSize();
        if (size > 0) {
            const int room = TextRoom();
            const QString text = currentText();
            for (; size > SmallestPixelSize; --size) {
                QFont trial = base;
                trial.setPixelSize(size);
                if (QFontMetrics(trial).horizontalAdvance(text) <= room) {
                    break;
                }
            }
        }
        QFont own; // only the size is the box's own; the rest follows the form
        if (size > 0 && size != base.pixelSize()) {
            own.setPixelSize(size);
        }
        setFont(own);
        fitting_ = false;
    }

protected:
    void changeEvent(QEvent* event) override {
        QComboBox::changeEvent(event);
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
            FitText();
        }
    }
    void resizeEvent(QResizeEvent* event) override {
        QComboBox::resizeEvent(event);
        FitText();
    }

private:
    QFont FormFont() const { return parentWidget() != nullptr ? parentWidget()->font() : font(); }

    // The width the style gives the closed list's text, less the pixel it
    // keeps free on either side.
    int TextRoom() const {
        QStyleOptionComboBox option;
        initStyleOption(&option);
        const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                    QStyle::SC_ComboBoxEditField, this);
        return field.width() - 2;
    }

    TComboBox& owner_;
    bool fitting_ = false;
};

struct ComboBoxNative : TControl::Native {
    explicit ComboBoxNative(TComboBox& owner) : Native(new DroppingCombo(owner)) {}
    DroppingCombo* Combo() const { return static_cast<DroppingCombo*>(widget.data()); }
    void Fit() override { Combo()->FitText(); }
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
