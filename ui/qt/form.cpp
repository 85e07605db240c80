#include "ui/form.h"

#include "ui/qt/native.h"
#include "ui/qt/title_bar.h"
#include "ui/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>

namespace ui {

namespace {

QFont ToQFont(const TFont& font) {
    QFont f;
    // The Song face the design names first; on Linux fontconfig rarely knows
    // it by that name, so the common Song/Ming faces follow.
    f.setFamilies({QString::fromStdString(font.Name), QStringLiteral("SimSun"),
                   QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UMing TW")});
    if (font.Height < 0) {
        f.setPixelSize(-font.Height);
    } else if (font.Height > 0) {
        f.setPixelSize(font.Height);
    }
    // The Song faces carry hand-drawn bitmaps for the small sizes, which is
    // how the face looks at 12 px on Windows. Drawn from those, the text is
    // crisp, and FreeType never has to hint an outline: its auto-hinter reads
    // reference glyphs from all over a CJK font (megabytes of it resident).
    // A display that scales the window up draws the face at a size it has no
    // bitmaps for, where smoothed outlines look better.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr || screen->devicePixelRatio() <= 1.0) {
        f.setStyleStrategy(QFont::NoAntialias);
    }
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}

// Qt's own title bar on Wayland offers maximise and minimise whatever the
// window's flags say; a fixed dialog there draws its own instead.
bool DecoratesItself() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

// The screen's area for windows (task bars and panels excluded) around a
// point, in Qt's logical pixels; empty where the platform knows no screen.
TRect AvailableArea(const QPoint& point) {
    const QScreen* screen = QGuiApplication::screenAt(point);
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return {};
    }
    const QRect area = screen->availableGeometry();
    return {area.x(), area.y(), area.width(), area.height()};
}

// A window manager adds its frame after the window is shown; once it has,
// the outer size is known and the window is fitted to the screen again.
class FrameWatch : public QObject {
public:
    explicit FrameWatch(TForm::Native& form) : form_(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!form_.framed && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) {
            const QWidget* window = form_.TopLevel();
            if (watched == window && window->frameGeometry().size() != window->size()) {
                form_.framed = true;
                form_.Place();
            }
        }
        return false;
    }

private:
    TForm::Native& form_;
};

} // namespace

void TForm::Native::Place() {
    QWidget* top = TopLevel();
    const QRect outer = top->frameGeometry();
    const TRect fitted = FitInside(designedLeft, designedTop, outer.width(), outer.height(),
                                   AvailableArea(QPoint(designedLeft, designedTop)));
    top->move(fitted.Left, fitted.Top);
}

void TForm::Native::Frame(bool own) {
    if (own == (frame != nullptr)) {
        return;
    }
    const Qt::WindowFlags onTop = TopLevel()->windowFlags() & Qt::WindowStaysOnTopHint;
    const QString title = window->windowTitle();
    if (own) {
        frame = std::make_unique<QWidget>();
        frame->setWindowFlags(Qt::Window | Qt::FramelessWindowHint | onTop);
        frame->setWindowTitle(title);
        frame->installEventFilter(frameWatch.get());
        titleBar = new qt::TitleBar(frame.get());
        titleBar->SetTitle(title);
        window->setParent(frame.get());
        window->move(0, qt::TitleBar::Height);
        window->show();
    } else {
        window->setParent(nullptr);
        window->setWindowFlags(Qt::Window | onTop);
        titleBar = nullptr;
        frame.reset();
    }
    FitFrame();
}

// The frame holds the title bar above the client area, at the client's width.
void TForm::Native::FitFrame() {
    if (frame == nullptr) {
        return;
    }
    const QSize client = window->size();
    frame->setFixedSize(client.width(), client.height() + qt::TitleBar::Height);
    titleBar->setGeometry(0, 0, client.width(), qt::TitleBar::Height);
}

TForm::TForm(TComponent* Owner) : TComponent(Owner), native_(std::make_unique<Native>()) {
    native_->window = std::make_unique<QWidget>();
    native_->frameWatch = std::make_unique<FrameWatch>(*native_);
    native_->window->installEventFilter(native_->frameWatch.get());
}

TForm::~TForm() {
    // Controls go first, while the window they sit in still exists.
    DestroyComponents();
}

void TForm::SetCaption(const std::string& caption) {
    const QString title = QString::fromStdString(caption);
    native_->window->setWindowTitle(title);
    if (native_->frame != nullptr) {
        native_->frame->setWindowTitle(title);
        native_->titleBar->SetTitle(title);
    }
}

std::string TForm::Caption() const {
    return native_->window->windowTitle().toStdString();
}

void TForm::SetPosition(int left, int top) {
    native_->designedLeft = left;
    native_->designedTop = top;
    native_->Place();
}
int TForm::Left() const {
    return native_->TopLevel()->x();
}
int TForm::Top() const {
    return native_->TopLevel()->y();
}

void TForm::SetClientSize(int width, int height) {
    native_->window->setFixedSize(qt::Scaled(this, width), qt::Scaled(this, height));
    native_->FitFrame();
    native_->Place();
}

int TForm::ClientWidth() const {
    return qt::Unscaled(this, native_->window->width());
}
int TForm::ClientHeight() const {
    return qt::Unscaled(this, native_->window->height());
}

void TForm::SetBorderStyle(TFormBorderStyle style) {
    native_->Frame(style == bsDialog && DecoratesItself());
    if (native_->frame != nullptr) {
        return;
    }
    QWidget* w = native_->window.get();
    Qt::WindowFlags flags = w->windowFlags() & Qt::WindowStaysOnTopHint;
    flags |= Qt::Window;
    if (style == bsDialog) {
        // A fixed frame: title, system menu and close box, nothing to resize,
        // minimise or maximise with.
        flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    }
    w->setWindowFlags(flags);
}

void TForm::SetFormStyle(TFormStyle style) {
    native_->TopLevel()->setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop);
}

void TForm::SetColor(TColor color) {
    QWidget* w = native_->window.get();
    QPalette palette = w->palette();
    if (color == clBtnFace) {
        palette.setColor(QPalette::Window, palette.color(QPalette::Button));
    } else if ((color & 0x80000000u) == 0) {
        palette.setColor(QPalette::Window, QColor(static_cast<int>(color & 0xFF),
                                                  static_cast<int>((color >> 8) & 0xFF),
                                                  static_cast<int>((color >> 16) & 0xFF)));
    }
    w->setPalette(palette);
    w->setAutoFillBackground(true);
}

void TForm::SetFont(const TFont& font) {
    native_->window->setFont(ToQFont(font));
}

void TForm::SetPixelsPerInch(int dpi) {
    // Qt's logical pixel is the 96-dpi pixel; it scales to the display itself.
    native_->scale = dpi > 0 ? 96.0 / dpi : 1.0;
}

void TForm::Show() {
    native_->TopLevel()->show();
}
bool TForm::Visible() const {
    return native_->TopLevel()->isVisible();
}

void TForm::DoCreate() {
    Dispatch(OnCreate, this);
}

} // namespace ui
