#include "app/windows/EditorWindowController.h"

#include "app/canvas/CanvasView.h"
#include "app/canvas/CommentLayer.h"
#include "app/canvas/TileCache.h"
#include "app/windows/CanvasKeyHandback.h"
#include "app/windows/ConstraintSpring.h"
#include "app/windows/DocumentPresenter.h"
#include "app/windows/InPlaceSaver.h"
#include "app/windows/PanelEdge.h"
#include "app/windows/PanelHostView.h"
#include "app/windows/RenameSheet.h"
#include "app/windows/TabWindowHost.h"
#include "app/windows/ToastView.h"
#include "app/windows/WindowAlert.h"
#include "editor/Editor.h"
#include "interaction/HitTesting.h"
#include "interaction/Interaction.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardIconCache.h"
#include "moodboards/MoodboardLocalAccess.h"
#include "moodboards/MoodboardPhotos.h"
#include "moodboards/MoodboardSyncer.h"
#include "moodboards/MoodboardWebFetcher.h"
#include "services/UserProfile.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/Rubberband.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/inspector/InspectorPanel.h"
#include "ui/inspector/VariablesWindow.h"
#include "ui/left/LeftPanel.h"
#include "ui/tokens/ThemePanel.h"
#include "ui/toolbar/ToolbarView.h"
#include "ui/toolbar/ZoomMenu.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cmath>
#include <filesystem>

namespace pelto {
namespace {

/// The tab's root widget: it lays the tab out whenever its size changes.
class TabRoot final : public QWidget {
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) {
            onResize();
        }
    }
    // A hidden widget is resized before it shows; the layout that needs it visible runs here.
    void showEvent(QShowEvent*) override {
        if (onResize) {
            onResize();
        }
    }
};

/// One fetcher, and so one network access manager, for the moodboards of every window.
std::shared_ptr<MoodboardFetching> sharedMoodboardFetcher() {
    static const std::shared_ptr<MoodboardFetching> fetcher = std::make_shared<MoodboardWebFetcher>(
        MoodboardWebFetcher::Settings{MoodboardPhotos::picturesFolder(), {}, {}});
    return fetcher;
}

} // namespace

EditorWindowController::EditorWindowController(std::unique_ptr<Editor> editor,
                                               std::shared_ptr<TileRenderer> renderer, TileExecutor& executor,
                                               std::shared_ptr<EditorClock> clock,
                                               InteractionPanelState* interactions)
    : clock_(std::move(clock)), interactions_(interactions), editor_(std::move(editor)),
      interaction_(std::make_unique<Interaction>(*editor_)), root_(std::make_unique<TabRoot>()) {
    root_->setObjectName(QStringLiteral("PeltoDocumentTab"));
    canvas_ = new CanvasView(*editor_, std::move(renderer), executor, root_.get());
    // Comments are written under the profile's name, as the inspector's header shows it.
    canvas_->commentLayer().profileName = [this] {
        return profileName_ ? profileName_() : UserProfile::macUserName();
    };
    moodboards_ = std::make_unique<MoodboardSyncer>(*editor_, sharedMoodboardFetcher());
    moodboards_->setLocalAccess(std::make_shared<MoodboardLocalAccess>());
    if (std::optional<MoodboardIconCache> icons = MoodboardIconCache::standard())
        moodboards_->setIconCache(std::make_shared<MoodboardIconCache>(std::move(*icons)));
    canvas_->placeHooks.insertMoodboard = [this](const MoodboardLink& link, std::optional<Point> at,
                                                 std::optional<std::int64_t> joining) {
        // A board dropped or pasted here is one this user linked on this computer.
        MoodboardLocalAccess().allow(link);
        const std::optional<NodeID> container =
            at ? std::optional(hits::dropContainer(*editor_, *at)) : std::nullopt;
        return MoodboardCommands::insertMoodboard(*editor_, *moodboards_, link, at, joining, container);
    };
    canvas_->onRefused = [this](const std::string& message) { ToastView::show(message, *editor_); };
    connect(editor_.get(), &Editor::refused, this,
            [this](const std::string& message) { ToastView::show(message, *editor_); });
    QMetaObject::invokeMethod(
        this, [this] { moodboards_->syncAll(); }, Qt::QueuedConnection);
    menus_ = std::make_unique<MenuPanel::Session>(clock_);
    canvas_->onContextMenu = [this](Point page, bool onEmpty, QPoint at) {
        menus_->closeAll(); // before the menu it may show goes
        contextMenu_ = contextMenu(page, onEmpty);
        menus_->popUp(*contextMenu_, nullptr, at, canvas_, 0);
    };
    buildLayout();

    const auto queueTitle = [this] {
        if (titleQueued_) {
            return;
        }
        titleQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                titleQueued_ = false;
                updateTitle();
            },
            Qt::QueuedConnection);
    };
    connect(editor_.get(), &Editor::filePathPublished, this, queueTitle);
    connect(editor_.get(), &Editor::hasUnsavedChangesPublished, this, queueTitle);
    connect(editor_.get(), &Editor::revisionPublished, this, queueTitle);
    queueTitle();
    connect(editor_.get(), &Editor::showUIPublished, this,
            [this](bool visible) { setPanelsVisible(visible); });
    connect(&ToastCenter::instance(), &ToastCenter::posted, this,
            [this](const Editor* editor, const QString& message) {
                if (editor == editor_.get()) {
                    toast_->present(message);
                    layoutTab();
                }
            });
}

EditorWindowController::~EditorWindowController() {
    // The widgets read the editor while they go: drop them before the interaction and the editor.
    presenter_.reset();
    menus_.reset();
    // The rename sheet belongs to the window, which outlives the tab; it must not outlive the editor.
    delete renameSheet_.data();
    root_.reset();
    interaction_.reset();
}

void EditorWindowController::buildLayout() {
    QWidget* root = root_.get();
    auto* toolbar = new ToolbarView(
        *editor_, *menus_, {.placeImages = [this] { placeImage(); }, .interaction = interaction_.get()});
    connect(toolbar, &ToolbarView::sizeChanged, this, [this] { layoutTab(); });
    toolbar_ = toolbar;
    LeftPanel::Options left;
    left.showMainMenu = [this](QWidget& anchor) {
        if (TabWindowHost* h = host(); h && h->showMainMenu) {
            h->showMainMenu(anchor);
        }
    };
    left.themeBody = [this] { return new ThemePanel(*editor_, *menus_, [this] { openVariables(); }); };
    left.showMessage = [this](const std::string& message) { ToastView::show(message, *editor_); };
    leftHost_ = new PanelHostView(PanelHostView::Border::trailing, leftLimits.minimum,
                                  new LeftPanel(*editor_, *menus_, std::move(left)));
    rightHost_ = new PanelHostView(
        PanelHostView::Border::leading, rightLimits.minimum,
        new InspectorPanel(
            *editor_, clock_,
            {.onOpenVariables = [this] { openVariables(); },
             .onExport = [this] { (void)exportSelection(); },
             .header = {.profileName =
                            [this] { return profileName_ ? profileName_() : UserProfile::macUserName(); }},
             .makeZoomMenu = [this](MenuPanel::Session& menus) -> QWidget* {
                 return new ZoomMenu(
                     *editor_, menus,
                     {.snapToLayoutGrids = [this] { return snapToLayoutGrids && snapToLayoutGrids(); },
                      .setSnapToLayoutGrids =
                          [this](bool on) {
                              if (setSnapToLayoutGrids)
                                  setSnapToLayoutGrids(on);
                          }});
             },
             .interactions = interactions_}));
    leftEdge_ = new PanelEdge(
        PanelEdge::Side::left, [this](double w) { resizeLeft(w); }, [this](double w) { endLeft(w); },
        [this] { resetLeft(); });
    rightEdge_ = new PanelEdge(
        PanelEdge::Side::right, [this](double w) { resizeRight(w); }, [this](double w) { endRight(w); },
        [this] { resetRight(); });
    toast_ = new ToastView(*clock_);
    // Later widgets lie above earlier ones.
    for (QWidget* w :
         std::initializer_list<QWidget*>{leftHost_, rightHost_, toolbar_, toast_, leftEdge_, rightEdge_}) {
        w->setParent(root);
    }
    canvas_->lower();
    keyHandback_ =
        std::make_unique<CanvasKeyHandback>(*canvas_, std::vector<QWidget*>{leftHost_, rightHost_, toolbar_});
    leftEdge_->setPanel(leftHost_);
    rightEdge_->setPanel(rightHost_);

    statusLabel_ = new QLabel(root);
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setFont(DS::Font::microNumeric().font());
    statusLabel_->setAutoFillBackground(true);
    followToken(*statusLabel_, QPalette::Window, DS::Color::panel, 0.85);
    followToken(*statusLabel_, QPalette::WindowText, DS::Color::textSecondary);
    statusLabel_->hide();

    static_cast<TabRoot*>(root)->onResize = [this] { layoutTab(); };
}

void EditorWindowController::setProfileName(std::function<std::string()> name) {
    profileName_ = std::move(name);
    if (auto* inspector = dynamic_cast<InspectorPanel*>(rightHost_->content()))
        inspector->header().refreshProfile();
}

void EditorWindowController::setProfile(const UserProfile* profile) {
    if (auto* inspector = dynamic_cast<InspectorPanel*>(rightHost_->content()))
        inspector->header().setProfile(profile);
}

void EditorWindowController::setPeople(ProfileDirectory* people) {
    if (auto* inspector = dynamic_cast<InspectorPanel*>(rightHost_->content()))
        inspector->header().setPeople(people);
}

void EditorWindowController::closePopovers() {
    if (menus_)
        menus_->closeAll();
    if (auto* inspector = dynamic_cast<InspectorPanel*>(rightHost_->content()))
        inspector->closePopovers();
}

void EditorWindowController::setAgents(MCPHost* host, AgentRunner* runner) {
    if (auto* inspector = dynamic_cast<InspectorPanel*>(rightHost_->content()))
        inspector->setAgents(host, runner);
}

void EditorWindowController::layoutTab() {
    const QWidget& root = *root_;
    const int h = root.height();
    const int w = root.width();
    const int left = static_cast<int>(std::round(leftWidth_));
    const int right = static_cast<int>(std::round(rightWidth_));
    leftHost_->setGeometry(0, 0, left, h);
    rightHost_->setGeometry(w - right, 0, right, h);
    const QRect canvas(left, 0, std::max(w - left - right, 0), h);
    canvas_->setGeometry(canvas);
    if (canvas.width() > 0 && canvas.height() > 0) {
        editor_->setViewSize(Size{static_cast<double>(canvas.width()), static_cast<double>(canvas.height())});
    }
    // The first fit waits until the canvas has a real width, and then one more turn, since the window
    // lays itself out in several steps when it first shows: fitted to a passing size, the content
    // would sit off-centre or cut off.
    if (!initialFitDone_ && canvas.width() > 100 && root.isVisible()) {
        initialFitDone_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                const QRect now = canvas_->geometry();
                editor_->setViewSize(
                    Size{static_cast<double>(now.width()), static_cast<double>(now.height())});
                editor_->zoomToFitAll();
            },
            Qt::QueuedConnection);
    }
    const QSize bar = toolbar_->sizeHint();
    const QRect barRect(canvas.center().x() - bar.width() / 2 + 1, canvas.bottom() + 1 - 2 - bar.height(),
                        bar.width(), bar.height());
    toolbar_->setGeometry(barRect);
    const QSize pill = toast_->sizeHint();
    toast_->setGeometry(canvas.center().x() - pill.width() / 2 + 1, barRect.top() - 16 - pill.height(),
                        pill.width(), pill.height());
    leftEdge_->setGeometry(left - PanelEdge::width / 2, 0, PanelEdge::width, h);
    rightEdge_->setGeometry(w - right - PanelEdge::width / 2, 0, PanelEdge::width, h);
    statusLabel_->adjustSize();
    statusLabel_->move(canvas.left() + 8, canvas.bottom() + 1 - 8 - statusLabel_->height());
    statusLabel_->raise();
}

double EditorWindowController::clamp(double proposed, PanelLimits limits) {
    if (proposed <= limits.minimum) {
        return limits.minimum;
    }
    return std::round(std::min(proposed, limits.maximum));
}

void EditorWindowController::setWidth(Side side, double width) {
    (side == Side::left ? leftWidth_ : rightWidth_) = width;
    layoutTab();
}

ConstraintSpring& EditorWindowController::spring(Side side) {
    ConstraintSpring*& spring = side == Side::left ? leftSpring_ : rightSpring_;
    if (!spring) {
        spring = new ConstraintSpring(
            *clock_, [this, side] { return side == Side::left ? leftWidth_ : rightWidth_; },
            [this, side](double w) { setWidth(side, w); }, this);
    }
    return *spring;
}

bool EditorWindowController::springRunning() const {
    return (leftSpring_ && leftSpring_->running()) || (rightSpring_ && rightSpring_->running());
}

void EditorWindowController::resizePanel(Side side, double proposed) {
    const PanelLimits limits = side == Side::left ? leftLimits : rightLimits;
    spring(side).stop();
    setWidth(side, Rubberband::value(proposed, limits.minimum, limits.maximum, rubberbandLimit));
    (side == Side::left ? panelWidths_.first : panelWidths_.second) = clamp(proposed, limits);
}

void EditorWindowController::endPanel(Side side, double proposed) {
    const double target = clamp(proposed, side == Side::left ? leftLimits : rightLimits);
    spring(side).animate(target);
    (side == Side::left ? panelWidths_.first : panelWidths_.second) = target;
}

void EditorWindowController::resetPanel(Side side) {
    spring(side).animate(startWidth);
    (side == Side::left ? panelWidths_.first : panelWidths_.second) = startWidth;
}

void EditorWindowController::setRightPanelWidthForTesting(double width) {
    endPanel(Side::right, width);
}

void EditorWindowController::setPanelsVisible(bool visible) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{leftHost_, rightHost_, leftEdge_, rightEdge_, toolbar_}) {
        w->setVisible(visible);
    }
    if (leftSpring_) {
        leftSpring_->stop();
    }
    if (rightSpring_) {
        rightSpring_->stop();
    }
    leftWidth_ = visible ? panelWidths_.first : 0;
    rightWidth_ = visible ? panelWidths_.second : 0;
    layoutTab();
}

void EditorWindowController::toggleMinimizedPanels(bool minimized) {
    if (!editor_->showUI()) {
        return;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{leftHost_, rightHost_, leftEdge_, rightEdge_}) {
        w->setVisible(!minimized);
    }
    leftWidth_ = minimized ? 0 : panelWidths_.first;
    rightWidth_ = minimized ? 0 : panelWidths_.second;
    layoutTab();
}

QString EditorWindowController::readoutText() const {
    return QStringLiteral(" %1 nodes · %2 ")
        .arg(editor_->document().nodes().count())
        .arg(QString::fromStdString(canvas_->tiles().debugSummary()));
}

void EditorWindowController::openVariables() {
    VariablesWindow::show(*editor_, root_ ? root_->window() : nullptr);
}

void EditorWindowController::togglePerformanceReadout() {
    statusLabel_->setVisible(statusLabel_->isHidden());
    if (statusTimer_) {
        statusTimer_->stop();
        statusTimer_->deleteLater();
        statusTimer_ = nullptr;
    }
    if (!statusLabel_->isHidden()) {
        statusTimer_ = new QTimer(this);
        const auto refresh = [this] {
            statusLabel_->setText(readoutText());
            layoutTab();
        };
        connect(statusTimer_, &QTimer::timeout, this, refresh);
        statusTimer_->start(250);
        refresh();
    }
}

bool EditorWindowController::passesKeysFrom(const QWidget& widget) const {
    return &widget == root_.get() || (keyHandback_ != nullptr && keyHandback_->passesKeysFrom(widget));
}

QWidget* EditorWindowController::rootWidget() {
    return root_.get();
}

QWidget* EditorWindowController::focusTarget() {
    return canvas_;
}

std::string EditorWindowController::title() const {
    if (const auto& path = editor_->filePath()) {
        return std::filesystem::path(*path).stem().string();
    }
    return editor_->document().name;
}

bool EditorWindowController::showsUnsavedMark() const {
    return saver ? saver->showsUnsavedMark(*this) : editor_->hasUnsavedChanges();
}

bool EditorWindowController::hasUnsavedChanges() const {
    return editor_->hasUnsavedChanges();
}

void EditorWindowController::updateTitle() {
    if (TabWindowHost* h = host()) {
        h->noteTabChanged(*this);
    }
}

bool EditorWindowController::confirmClose() {
    if (!editor_->hasUnsavedChanges() || (saver && saver->saveBeforeClosing(*this))) {
        return true;
    }
    if (TabWindowHost* h = host()) {
        h->activate(this);
    }
    const WindowAlert alert{"Do you want to save the changes made to \u201c" + title() + "\u201d?",
                            "Your changes will be lost if you don\u2019t save them.",
                            {"Save", "Cancel", "Don\u2019t Save"}};
    switch (alert.run(root_->window())) {
    case WindowAlert::firstButton:
        return save ? save(*this, false) : saveDocument(false);
    case WindowAlert::thirdButton:
        return true;
    default:
        return false;
    }
}

void EditorWindowController::detach() {
    if (EditorInteraction* running = editor_->interaction()) {
        running->endTextEditing(true);
    }
}

void EditorWindowController::didClose() {
    if (statusTimer_) {
        statusTimer_->stop();
    }
    detach();
    stopPresenting();
    VariablesWindow::close(*editor_);
    if (closed) {
        closed(*this);
    }
}

} // namespace pelto
