// The title bar a fixed dialog draws itself where the platform leaves
// decorations to the program (Wayland): the title and a close box, nothing
// to resize, minimise or maximise with. Dragging it moves the window.
#pragma once

#include <QWidget>

class QToolButton;

namespace ui::qt {

class TitleBar : public QWidget {
public:
    // Logical pixels, above the client area.
    static constexpr int Height = 24;

    explicit TitleBar(QWidget* window);
    void SetTitle(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString title_;
    QToolButton* close_;
};

} // namespace ui::qt
