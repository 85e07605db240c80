#include "ui/qt/title_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QToolButton>
#include <QWindow>

namespace ui::qt {

namespace {

constexpr int Margin = 6;

} // namespace

TitleBar::TitleBar(QWidget* window) : QWidget(window), close_(new QToolButton(this)) {
    close_->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton, nullptr, this));
    close_->setAutoRaise(true);
    close_->setFocusPolicy(Qt::NoFocus);
    connect(close_, &QToolButton::clicked, window, &QWidget::close);
}

void TitleBar::SetTitle(const QString& title) {
    title_ = title;
    update();
}

void TitleBar::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window).darker(112));
    painter.setPen(palette().color(QPalette::WindowText));
    const QRect text = rect().adjusted(Margin, 0, -(close_->width() + Margin), 0);
    painter.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(title_, Qt::ElideRight, text.width()));
}

void TitleBar::mousePressEvent(QMouseEvent* event) {
    // The compositor moves the window: a Wayland program cannot place it.
    if (event->button() == Qt::LeftButton && window()->windowHandle() != nullptr) {
        window()->windowHandle()->startSystemMove();
    }
}

void TitleBar::resizeEvent(QResizeEvent* /*event*/) {
    const int side = height() - 4;
    close_->setGeometry(width() - side - 2, 2, side, side);
}

} // namespace ui::qt
