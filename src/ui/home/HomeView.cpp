#include "ui/home/HomeView.h"

#include "editor/EditorClock.h"
#include "ui/controls/Cards.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/PlatformAlert.h"
#include "ui/controls/PromptSheet.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/home/HomeBars.h"
#include "ui/home/HomeItemsView.h"
#include "ui/home/HomeSidebar.h"
#include "ui/home/HomeStore.h"
#include "ui/home/HomeText.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

namespace pelto {
namespace {

/// Names of files are shown as they are: nothing in them is read as markup.
void plainTexts(QMessageBox& box, const std::string& detail) {
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(qtext(detail));
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
    }
}

/// The 1-point line between the sidebar and the main column.
class Line final : public QWidget {
public:
    explicit Line(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), DS::Color::border.resolve(appearanceOf(palette())));
    }
};

} // namespace

void HomeView::showInFileManager(const std::vector<std::string>& paths) {
    QStringList urls;
    for (const std::string& path : paths) {
        urls << QUrl::fromLocalFile(qtext(path)).toString(QUrl::FullyEncoded);
    }
    // The paths go to the file manager as arguments of one call; nothing passes through a shell.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << urls << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() != QDBusMessage::ReplyMessage && !paths.empty()) {
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(qtext(std::filesystem::path(paths.front()).parent_path().string())));
    }
}

HomeView::HomeView(HomeStore& store, HomeThumbnails* thumbnails, DocumentCache* cache,
                   std::function<void(const std::string&, bool)> open,
                   std::function<void(const std::string&)> create, QWidget* parent, Inbox* inbox,
                   std::shared_ptr<EditorClock> clock)
    : QWidget(parent), store_(store), clock_(clock ? std::move(clock) : EditorClock::system()),
      menus_(std::make_unique<MenuPanel::Session>(clock_)) {
    setObjectName(QStringLiteral("PeltoHome"));
    if (open) {
        store.openHandler = std::move(open);
    }
    if (create) {
        store.createHandler = std::move(create);
    }
    QPointer<HomeView> self(this);
    store.hooks.alert = [self](const std::string& message, const std::string& detail) {
        QMessageBox box(QMessageBox::Warning, qtext(message), qtext(message), QMessageBox::Ok, self);
        plainTexts(box, detail);
        PlatformAlert::dress(box);
        box.exec();
    };
    store.hooks.confirm = [self](const std::string& message, const std::string& detail,
                                 const std::string& ok) {
        QMessageBox box(QMessageBox::Warning, qtext(message), qtext(message), QMessageBox::NoButton, self);
        plainTexts(box, detail);
        QPushButton* yes = box.addButton(qtext(ok), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(yes);
        PlatformAlert::dress(box);
        box.exec();
        return box.clickedButton() == yes;
    };
    store.hooks.prompt = [self](const std::string& title, const std::string& value,
                                const std::string& ok) -> std::optional<std::string> {
        const std::optional<PromptSheet::Result> answer =
            PromptSheet::ask(self ? self->window() : nullptr, qtext(title), QString(),
                             {{QString(), qtext(value)}}, {qtext(ok)});
        if (!answer || answer->values.empty()) {
            return std::nullopt;
        }
        return answer->values.front().toStdString();
    };
    store.hooks.chooseFolders = [self]() -> std::vector<std::string> {
        QFileDialog dialog(self, QStringLiteral("Choose folders with design files to show in Pelto."),
                           DialogFolders::start(DialogFolders::Kind::documents));
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        dialog.setLabelText(QFileDialog::Accept, QStringLiteral("Add Folder"));
        if (dialog.exec() != QDialog::Accepted) {
            return {};
        }
        std::vector<std::string> folders;
        for (const QString& folder : dialog.selectedFiles()) {
            folders.push_back(folder.toStdString());
        }
        return folders;
    };
    store.hooks.showInFileManager = [](const std::vector<std::string>& paths) { showInFileManager(paths); };

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new HomeSidebar(store, inbox, this);
    row->addWidget(sidebar_);
    row->addWidget(new Line(this));
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    topBar_ = new HomeTopBar(store, this);
    header_ = new HomeHeader(store, this);
    column->addWidget(topBar_);
    column->addWidget(header_);
    // The banner's margins belong to it: nothing of them shows while no notice is set.
    noticeBox_ = new QWidget(this);
    auto* noticeRow = new QHBoxLayout(noticeBox_);
    noticeRow->setContentsMargins(24, 0, 24, 16);
    noticeBox_->hide();
    column->addWidget(noticeBox_);
    grid_ = new HomeGrid(store, thumbnails, cache, this);
    list_ = new HomeList(store, thumbnails, cache, this);
    column->addWidget(grid_, 1);
    column->addWidget(list_, 1);
    row->addLayout(column, 1);
    sidebar_->menus().use(menus_.get());
    header_->menus().use(menus_.get());
    grid_->menus().use(menus_.get());
    list_->menus().use(menus_.get());
    sidebar_->setMotionClock(clock_);
    grid_->setMotionClock(clock_);
    list_->setMotionClock(clock_);
    connect(&store, &HomeStore::changed, this, &HomeView::follow);
    follow();
}

HomeView::~HomeView() {
    // The children's menus go before the session they open in.
    menus_->closeAll();
    delete sidebar_;
    delete header_;
    delete grid_;
    delete list_;
}

void HomeView::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), DS::Color::panel.resolve(appearanceOf(palette())));
}

void HomeView::follow() {
    const bool list = store_.viewMode() == HomeViewMode::list;
    grid_->setVisible(!list);
    list_->setVisible(list);
    (list ? static_cast<HomeItemsView*>(list_) : static_cast<HomeItemsView*>(grid_))->refresh();
    const HomeNotice* notice = store_.notice();
    // Every notice the store is given gets a card of its own (its buttons run its own actions).
    if (notice != shownNotice_) {
        delete notice_;
        notice_ = nullptr;
        if (notice) {
            notice_ = new NoticeCard(*notice, noticeBox_);
            noticeBox_->layout()->addWidget(notice_);
        }
        shownNotice_ = notice;
    }
    noticeBox_->setVisible(notice != nullptr);
    sidebar_->refresh();
    topBar_->update();
    header_->update();
    header_->setFixedHeight(header_->wantedHeight());
}

} // namespace pelto
