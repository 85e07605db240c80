#include "ui/radiogroup.h"

#include "ui/qt/native.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QPainter>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <qdrawutil.h>

namespace ui {

namespace {

// A radio button that answers to a click anywhere in its cell, as a native
// radio button does, not only on its circle and text.
class CellRadioButton : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};

// The frame, and the buttons laid out in columns inside it whenever it is resized.
// Items fill a column top to bottom before the next column starts.
class RadioFrame : public QGroupBox {
public:
    RadioFrame() : buttons_(this) { buttons_.setExclusive(true); }

    QButtonGroup& Buttons() { return buttons_; }
    int columns = 1;

    void Arrange() {
        const auto list = buttons_.buttons();
        if (list.isEmpty()) {
            return;
        }
        const int cols = std::max(1, columns);
        const int rows = (static_cast<int>(list.size()) + cols - 1) / cols;
        // Inside the frame, below its title, in equal cells.
        const QRect area = contentsRect();
        const int columnWidth = std::max(1, (area.width() - 8) / cols);
        const int rowHeight = std::max(1, area.height() / rows);
        const int buttonHeight = std::min(rowHeight + 4, fontMetrics().height() + 4);
        for (int i = 0; i < list.size(); ++i) {
            const int column = i / rows;
            const int row = i % rows;
            list[i]->setGeometry(area.left() + 8 + column * columnWidth,
                                 area.top() + row * rowHeight + (rowHeight - buttonHeight) / 2,
                                 columnWidth - 4, buttonHeight);
        }
    }

protected:
    // An etched frame with the title set into its top edge, drawn here: the
    // style draws its frame from an image, and the first image a program
    // loads makes Qt load every image-format plugin it has, at start-up.
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        QStyleOption option;
        option.initFrom(this);
        const QFontMetrics metrics(font());
        qDrawShadeRect(&painter, rect().adjusted(0, metrics.height() / 2, 0, 0), option.palette,
                       true, 1, 0);
        const QString text = title();
        const QRect titleRect(6, 0, metrics.horizontalAdvance(text) + 4, metrics.height());
        painter.fillRect(titleRect, option.palette.window());
        style()->drawItemText(&painter, titleRect, Qt::AlignCenter, option.palette, isEnabled(),
                              text, QPalette::WindowText);
    }

    void resizeEvent(QResizeEvent* event) override {
        QGroupBox::resizeEvent(event);
        Arrange();
    }

private:
    QButtonGroup buttons_;
};

struct RadioGroupNative : TControl::Native {
    RadioGroupNative() : Native(new RadioFrame) {}
    RadioFrame* Frame() const { return static_cast<RadioFrame*>(widget.data()); }
    void SetCaption(const QString& caption) override { Frame()->setTitle(caption); }
    QString Caption() const override { return Frame()->title(); }
};

RadioFrame* Frame(const TRadioGroup& group) {
    return static_cast<RadioGroupNative&>(group.native()).Frame();
}

} // namespace

TRadioGroup::TRadioGroup(TComponent* Owner)
    : TControl(Owner, std::make_unique<RadioGroupNative>()) {
    // The frame itself takes no focus; Tab lands on its checked button.
    Frame(*this)->setFocusPolicy(Qt::NoFocus);
    SetBounds(0, 0, 185, 105);
}

void TRadioGroup::SetColumns(int columns) {
    Frame(*this)->columns = columns;
    Frame(*this)->Arrange();
}

void TRadioGroup::AddItem(const std::string& item) {
    RadioFrame* frame = Frame(*this);
    auto* button = new CellRadioButton(QString::fromStdString(item), frame);
    frame->Buttons().addButton(button, static_cast<int>(frame->Buttons().buttons().size()));
    button->show();
    frame->Arrange();
}

int TRadioGroup::ItemCount() const {
    return static_cast<int>(Frame(*this)->Buttons().buttons().size());
}

int TRadioGroup::ItemIndex() const {
    return Frame(*this)->Buttons().checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    QButtonGroup& buttons = Frame(*this)->Buttons();
    if (QAbstractButton* button = buttons.button(index)) {
        button->setChecked(true);
    } else if (QAbstractButton* checked = buttons.checkedButton()) {
        buttons.setExclusive(false);
        checked->setChecked(false);
        buttons.setExclusive(true);
    }
}

} // namespace ui
