#include "app/prototype/PresentationWindow.h"

#include "app/prototype/PrototypePlayerView.h"

#include "core/model/Node.h"
#include "services/UserProfile.h"
#include "ui/controls/MenuPanel.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScreen>

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace pelto {

namespace presentationwindow {

QColor barColour() {
    return DS::Color::menu.dark();
}

/// The 24-point avatar: the accent circle with the user's initial.
class Avatar final : public QWidget {
public:
    explicit Avatar(const PresentationWindow& window, QWidget* parent) : QWidget(parent), window_(window) {
        setFixedSize(24, 24);
        setToolTip(window_.avatarName());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DS::Color::accent.dark());
        painter.drawEllipse(rect());
        painter.setPen(DS::Color::textOnAccent.dark());
        painter.setFont(DS::Font::bodyStrong().font());
        painter.drawText(rect(), Qt::AlignCenter, window_.avatarInitial());
    }

private:
    const PresentationWindow& window_;
};

/// A bar or pill filled with the presentation's bar colour.
class Backing final : public QWidget {
public:
    Backing(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(barColour());
        painter.drawRoundedRect(QRectF(rect()), radius_, radius_);
    }

private:
    double radius_;
};

/// The restart pill's label: icon, "Restart" and the key letter.
class RestartButton final : public QAbstractButton {
public:
    explicit RestartButton(QWidget* parent) : QAbstractButton(parent) {
        setToolTip(QStringLiteral("Restart  R"));
        setFocusPolicy(Qt::NoFocus);
        setFixedSize(sizeHint());
    }
    [[nodiscard]] QSize sizeHint() const override {
        const double text =
            QFontMetricsF(DS::Font::bodyMedium().font()).horizontalAdvance(QStringLiteral("Restart"));
        const double key = QFontMetricsF(DS::Font::body().font()).horizontalAdvance(QStringLiteral("R"));
        return {static_cast<int>(std::ceil(8 + 16 + 8 + text + 8 + key + 8)), 32};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(barColour());
        painter.drawRoundedRect(QRectF(rect()), 16, 16);
        AppIcons::paint(painter, Sym::reset, QRectF(8, 8, 16, 16), DS::Color::menuText.dark());
        painter.setPen(DS::Color::menuText.dark());
        painter.setFont(DS::Font::bodyMedium().font());
        const double text = QFontMetricsF(painter.font()).horizontalAdvance(QStringLiteral("Restart"));
        painter.drawText(QRectF(32, 0, text + 1, 32), Qt::AlignVCenter, QStringLiteral("Restart"));
        painter.setPen(DS::Color::menuTextSecondary.dark());
        painter.setFont(DS::Font::body().font());
        painter.drawText(QRectF(32 + text + 8, 0, 20, 32), Qt::AlignVCenter, QStringLiteral("R"));
    }
};

} // namespace presentationwindow

const QString& PresentationWindow::userName() {
    static const QString name = [] {
        if (const passwd* entry = ::getpwuid(::getuid())) {
            // The full name is the first comma-separated field of the comment.
            const QString full =
                QString::fromLocal8Bit(entry->pw_gecos ? entry->pw_gecos : "").section(',', 0, 0);
            return full.trimmed().isEmpty() ? QString::fromLocal8Bit(entry->pw_name) : full.trimmed();
        }
        return QString();
    }();
    return name;
}

void PresentationWindow::setProfile(const UserProfile* profile) {
    if (profile_)
        disconnect(profile_, nullptr, this, nullptr);
    profile_ = profile;
    if (profile) {
        // A name set at onboarding or in the profile sheet shows at once, not at the next start.
        for (const auto changed : {&UserProfile::customNameSet, &UserProfile::iCloudNameSet})
            connect(profile, changed, this, [this] {
                avatar_->setToolTip(avatarName());
                avatar_->update();
            });
    }
    avatar_->setToolTip(avatarName());
    avatar_->update();
}

QString PresentationWindow::avatarName() const {
    return profile_ ? QString::fromStdString(profile_->name()) : userName();
}

QString PresentationWindow::avatarInitial() const {
    if (profile_)
        return QString::fromStdString(profile_->initial());
    const QString& name = userName();
    return name.isEmpty() ? QString() : name.left(1).toUpper();
}

PresentationWindow::PresentationWindow(Editor* editor, Document document, NodeID page, NodeID start,
                                       std::string fileName, PrototypePlayer::Services services)
    : QWidget(nullptr), fileName_(std::move(fileName)),
      menus_(std::make_unique<MenuPanel::Session>(services.clock)) {
    using namespace presentationwindow;
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QString::fromStdString(fileName_));
    QPalette dark = palette();
    dark.setColor(QPalette::Window, Qt::black);
    setPalette(dark);
    setAutoFillBackground(true);
    resize(1280, 800);

    view_ = new PrototypePlayerView(editor, std::move(document), page, start, std::move(services), this);
    PrototypePlayer& p = view_->player();
    p.showsDevice = true;
    p.fit = PrototypePlayer::Fit::fit;
    p.chromeInsets = {topBarHeight, 0, bottomBarHeight, 0};

    topBar_ = new Backing(0, this);
    auto* row = new QHBoxLayout(topBar_);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(8);
    row->addStretch(1);
    avatar_ = new Avatar(*this, topBar_);
    row->addWidget(avatar_);
    auto* share = new DarkTextButton(QStringLiteral("Share prototype"), true, false, topBar_);
    share->setFixedWidth(share->sizeHint().width());
    row->addWidget(share);
    auto* options = new StripButton(Sym::settings, QStringLiteral("Options"), true, topBar_);
    row->addWidget(options);
    auto* fullScreen = new StripButton(Sym::scale, QStringLiteral("Full screen"), true, topBar_);
    row->addWidget(fullScreen);
    title_ = new DarkTextButton(QString::fromStdString(fileName_), false, true, topBar_);

    bottomBar_ = new QWidget(this);
    bottomBar_->setAttribute(Qt::WA_TranslucentBackground);
    pill_ = new Backing(16, bottomBar_);
    auto* pillRow = new QHBoxLayout(pill_);
    pillRow->setContentsMargins(4, 4, 4, 4);
    pillRow->setSpacing(0);
    previous_ = new StripButton(Sym::chevronLeft, QStringLiteral("Previous frame  ←"), true, pill_);
    next_ = new StripButton(Sym::chevronRight, QStringLiteral("Next frame  →"), true, pill_);
    pillRow->addWidget(previous_);
    pillRow->addWidget(next_);
    pill_->setFixedSize(56, 32);
    restartPill_ = new RestartButton(bottomBar_);

    connect(share, &QAbstractButton::clicked, this, [this, share] {
        popMenu({PlayerMenu::Entry{"Copy link", {}, false, false, {}}}, share);
    });
    connect(options, &QAbstractButton::clicked, this, [this, options] { showOptions(options); });
    connect(fullScreen, &QAbstractButton::clicked, this, [this] {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    });
    connect(title_, &QAbstractButton::clicked, this, [this] { showFileMenu(title_); });
    connect(previous_, &QAbstractButton::clicked, this, [this] { player().step(-1); });
    connect(next_, &QAbstractButton::clicked, this, [this] { player().step(1); });
    connect(static_cast<QAbstractButton*>(restartPill_), &QAbstractButton::clicked, this,
            [this] { player().restart(); });
    connect(&p, &PrototypePlayer::stateChanged, this, [this] { sync(); });
    view_->onKey = [window = QPointer(this)](QKeyEvent& key) { return window && window->handleKey(key); };
    sync();
}

PresentationWindow::~PresentationWindow() = default;

void PresentationWindow::popMenu(const std::vector<std::optional<PlayerMenu::Entry>>& entries,
                                 QWidget* anchor) {
    menus_->closeAll();
    menu_ = PlayerMenu::make(entries);
    PlayerMenu::pop(*menus_, *menu_, anchor);
}

PrototypePlayer& PresentationWindow::player() const {
    return view_->player();
}

void PresentationWindow::showOver(QWidget* parent) {
    if (parent)
        setGeometry(parent->window()->geometry());
    else if (const QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    view_->begin();
    view_->setFocus(Qt::OtherFocusReason);
    sync();
}

void PresentationWindow::sync() {
    const std::vector<NodeID>& flow = player().flowFrames();
    const auto at = std::find(flow.begin(), flow.end(), player().current());
    const int i = at == flow.end() ? 0 : static_cast<int>(at - flow.begin());
    const int n = static_cast<int>(flow.size());
    model_.flowIndex = i;
    model_.flowCount = n;
    model_.canBack = i > 0;
    model_.canForward = i < n - 1;
    model_.title = fileName_;
    previous_->setEnabled(model_.canBack);
    next_->setEnabled(model_.canForward);
}

bool PresentationWindow::handleKey(const QKeyEvent& key) {
    if (isCancelKey(key)) {
        escape();
        return true;
    }
    switch (key.key()) {
    case Qt::Key_Right:
        player().step(1);
        return true;
    case Qt::Key_Left:
        player().step(-1);
        return true;
    case Qt::Key_R:
        if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return false;
        player().restart();
        return true;
    default:
        return false;
    }
}

void PresentationWindow::escape() {
    if (isFullScreen())
        showNormal();
    else
        close();
}

void PresentationWindow::keyPressEvent(QKeyEvent* event) {
    if (handleKey(*event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void PresentationWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (event->isAccepted() && onClose)
        std::exchange(onClose, nullptr)();
}

void PresentationWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
    topBar_->setGeometry(0, 0, width(), topBarHeight);
    const QSize titleSize = title_->sizeHint();
    title_->setGeometry((width() - titleSize.width()) / 2, (topBarHeight - 24) / 2, titleSize.width(), 24);
    title_->raise();
    bottomBar_->setGeometry(0, height() - bottomBarHeight, width(), bottomBarHeight);
    pill_->move((width() - pill_->width()) / 2, (bottomBarHeight - pill_->height()) / 2);
    restartPill_->move(width() - 16 - restartPill_->width(), (bottomBarHeight - restartPill_->height()) / 2);
    topBar_->raise();
    bottomBar_->raise();
}

void PresentationWindow::showOptions(QWidget* anchor) {
    PrototypePlayer& p = player();
    const auto fitEntry = [this](const char* title, PrototypePlayer::Fit fit) {
        return PlayerMenu::Entry{title, {}, player().fit == fit, true, [window = QPointer(this), fit] {
                                     if (!window)
                                         return;
                                     window->player().fit = fit;
                                     window->player().relayout();
                                 }};
    };
    const Node* page = p.document().find(p.page());
    const bool hasDevice = page && page->prototypeDevice.has_value() && (*page->prototypeDevice)->hasDevice();
    const std::vector<std::optional<PlayerMenu::Entry>> entries{
        fitEntry("Fit", PrototypePlayer::Fit::fit),
        fitEntry("Fit width", PrototypePlayer::Fit::fitWidth),
        fitEntry("Fill screen", PrototypePlayer::Fit::fillScreen),
        std::nullopt,
        PlayerMenu::Entry{"Show device",
                          {},
                          p.showsDevice,
                          hasDevice,
                          [window = QPointer(this)] {
                              if (!window)
                                  return;
                              window->player().showsDevice = !window->player().showsDevice;
                              window->player().relayout();
                          }},
        PlayerMenu::Entry{
            "Show hotspot hints on click", {}, p.showsHotspotHints, true, [window = QPointer(this)] {
                if (window)
                    window->player().showsHotspotHints = !window->player().showsHotspotHints;
            }}};
    popMenu(entries, anchor);
}

void PresentationWindow::showFileMenu(QWidget* anchor) {
    const std::vector<std::optional<PlayerMenu::Entry>> entries{
        PlayerMenu::Entry{"Restart",
                          {},
                          false,
                          true,
                          [window = QPointer(this)] {
                              if (window)
                                  window->player().restart();
                          }},
        std::nullopt, PlayerMenu::Entry{"Close", {}, false, true, [window = QPointer(this)] {
                                            if (window)
                                                window->close();
                                        }}};
    popMenu(entries, anchor);
}

} // namespace pelto
