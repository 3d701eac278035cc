#include "ui/moodboards/MoodboardSection.h"

#include "editor/Editor.h"
#include "editor/EditorClock.h"
#include "moodboards/MoodboardCommands.h"
#include "moodboards/MoodboardFolder.h"
#include "moodboards/MoodboardLocalAccess.h"
#include "moodboards/MoodboardPhotos.h"
#include "moodboards/MoodboardSyncer.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DialogFolders.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuPanel.h"
#include "ui/controls/SegmentedControl.h"
#include "ui/controls/TextInput.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/moodboards/MoodboardHueRow.h"
#include "ui/moodboards/MoodboardIcon.h"
#include "ui/moodboards/PhotosAlbumMenu.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace pelto {

namespace {

QString fromUtf8(const std::string& text) {
    return QString::fromStdString(text);
}

QLabel* plainLabel(QWidget* parent, const DSFont& font) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    return label;
}

QString statusText(const MoodboardRecord& r) {
    if (r.status)
        return fromUtf8(r.status->label());
    if (r.readingColors)
        return QStringLiteral("Reading colors\u2026");
    if (r.items == 0)
        return QStringLiteral("No images yet");
    const QString images =
        r.items == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(r.items);
    if (r.shown < r.items)
        return QStringLiteral("%1 of %2 shown").arg(r.shown).arg(images);
    return images;
}

std::optional<std::string> askForFolder(QWidget* parent) {
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("Choose a folder"), DialogFolders::start(DialogFolders::Kind::pictures));
    if (folder.isEmpty())
        return std::nullopt;
    DialogFolders::remember(DialogFolders::Kind::pictures, folder);
    return folder.toStdString();
}

} // namespace

MoodboardSection::MoodboardSection(Editor& editor, Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), options_(std::move(options)) {
    setObjectName(QStringLiteral("MoodboardSection"));
    if (!options_.chooseFolder)
        options_.chooseFolder = askForFolder;
    if (!options_.openURL)
        options_.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    // The section insets its content already.
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(int(DS::Layout::rowGap));

    auto* board = new QHBoxLayout;
    board->setSpacing(8);
    icon_ = new MoodboardIcon(content);
    icon_->setToolTip(QStringLiteral("Open the board"));
    icon_->onOpen = [this] { open(); };
    title_ = plainLabel(content, DS::Font::bodyMedium());
    board->addWidget(icon_);
    board->addWidget(title_, 1);
    rows->addLayout(board);

    status_ = plainLabel(content, DS::Font::small());
    status_->setObjectName(QStringLiteral("moodboardStatus"));
    rows->addWidget(status_);
    recovery_ = new SecondaryButton(
        QString(), [this] { recover(); }, content);
    rows->addWidget(recovery_);

    rows->addWidget(new Caption(QStringLiteral("Colors"), content));
    hues_ = new MoodboardHueRow(content);
    hues_->onToggle = [this](MoodboardHue hue) {
        setFilter([hue](MoodboardFilter& f) {
            const auto at = std::find(f.hues.begin(), f.hues.end(), hue);
            if (at == f.hues.end())
                f.hues.push_back(hue);
            else
                f.hues.erase(at);
        });
    };
    rows->addWidget(hues_);

    rows->addWidget(new Caption(QStringLiteral("Shape"), content));
    shape_ = new SegmentedText<std::optional<MoodboardShape>>(
        {{std::nullopt, QStringLiteral("Any")},
         {MoodboardShape::portrait, QStringLiteral("Tall")},
         {MoodboardShape::landscape, QStringLiteral("Wide")},
         {MoodboardShape::square, QStringLiteral("Square")}},
        std::optional<std::optional<MoodboardShape>>(std::optional<MoodboardShape>()),
        [this](std::optional<MoodboardShape> shape) {
            setFilter([shape](MoodboardFilter& f) { f.shape = shape; });
        },
        content);
    rows->addWidget(shape_);

    rows->addWidget(new Caption(QStringLiteral("Tone"), content));
    tone_ = new SegmentedText<std::optional<MoodboardTone>>(
        {{std::nullopt, QStringLiteral("Any")},
         {MoodboardTone::light, QStringLiteral("Light")},
         {MoodboardTone::dark, QStringLiteral("Dark")}},
        std::optional<std::optional<MoodboardTone>>(std::optional<MoodboardTone>()),
        [this](std::optional<MoodboardTone> tone) {
            setFilter([tone](MoodboardFilter& f) { f.tone = tone; });
        },
        content);
    rows->addWidget(tone_);

    search_ = new TextInput(true, content);
    search_->setPlaceholder(QStringLiteral("Search image names"));
    FieldTextField& field = search_->field();
    field.onChange = [this](const QString& text) {
        MoodboardSyncer* s = syncer();
        if (s != nullptr && record_.frame)
            MoodboardCommands::searchMoodboard(editor_, *s, *record_.frame, text.toStdString());
    };
    field.onEnd = [this] {
        if (MoodboardSyncer* s = syncer())
            MoodboardCommands::finishMoodboardSearch(editor_, *s);
    };
    field.onCancel = [this] {
        if (MoodboardSyncer* s = syncer())
            MoodboardCommands::cancelMoodboardSearch(editor_, *s);
        refresh();
        // The field puts its model text back after this: the text from before the search.
        search_->field().setModelText(fromUtf8(record_.filter.text));
    };
    search_->onClear = [this] {
        MoodboardSyncer* s = syncer();
        if (s == nullptr || !record_.frame)
            return;
        MoodboardCommands::searchMoodboard(editor_, *s, *record_.frame, {});
        MoodboardCommands::finishMoodboardSearch(editor_, *s);
    };
    rows->addWidget(search_);

    rows->addWidget(new Caption(QStringLiteral("Order"), content));
    order_ = new SegmentedText<MoodboardOrder>(
        {{MoodboardOrder::board, QStringLiteral("Like the board")},
         {MoodboardOrder::color, QStringLiteral("By color")}},
        MoodboardOrder::board,
        [this](MoodboardOrder order) {
            if (record_.frame)
                MoodboardCommands::setMoodboardOrder(editor_, *record_.frame, order);
        },
        content);
    rows->addWidget(order_);

    other_ = new SecondaryButton(
        QString(), [this] { chooseOtherSource(); }, content);
    rows->addWidget(other_);
    stop_ = new SecondaryButton(
        QStringLiteral("Stop syncing"),
        [this] {
            MoodboardSyncer* s = syncer();
            if (s != nullptr && record_.frame)
                MoodboardCommands::stopSyncing(editor_, *s, {*record_.frame});
        },
        content);
    rows->addWidget(stop_);

    sync_ = new IconButton({.symbol = QStringLiteral("arrow-rotate-clockwise"),
                            .help = QStringLiteral("Sync moodboard"),
                            .action =
                                [this] {
                                    MoodboardSyncer* s = syncer();
                                    if (s != nullptr && record_.frame)
                                        s->sync(*record_.frame);
                                }},
                           nullptr);

    section_ = new InspectorSection(
        {.title = QStringLiteral("Moodboard")}, [content] { return content; },
        [this] { return static_cast<QWidget*>(sync_); }, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section_);

    observed_ = std::make_unique<Derived<MoodboardRecord>>(
        editor_,
        DerivedTriggers{.on = {EditorTick::revision, EditorTick::page, EditorTick::selection,
                               EditorTick::overlay, EditorTick::canEdit}},
        [this](const Editor& e) { return MoodboardRecord::make(e, syncer()); });
    connect(observed_.get(), &DerivedBase::valueChanged, this, [this] { show(observed_->value()); });
    record_.frame = NodeID{}; // differs from any record, so the first one draws
    show(observed_->value());
}

MoodboardSection::~MoodboardSection() {
    if (watchedSyncer_)
        disconnect(watchedSyncer_, nullptr, this, nullptr);
}

MoodboardSyncer* MoodboardSection::syncer() const {
    return dynamic_cast<MoodboardSyncer*>(editor_.moodboards());
}

std::string MoodboardSection::picturesRoot() const {
    return options_.picturesRoot.empty() ? MoodboardPhotos::picturesFolder() : options_.picturesRoot;
}

SegmentStrip& MoodboardSection::shapeStrip() const {
    return *shape_;
}

SegmentStrip& MoodboardSection::toneStrip() const {
    return *tone_;
}

SegmentStrip& MoodboardSection::orderStrip() const {
    return *order_;
}

void MoodboardSection::refresh() {
    show(MoodboardRecord::make(editor_, syncer()));
}

void MoodboardSection::show(const MoodboardRecord& record) {
    // The syncer may be made after the section (it belongs to whoever opened the document): its own
    // signals (colours being read) reach the section from the first record that sees it.
    if (MoodboardSyncer* s = syncer(); s != watchedSyncer_.data()) {
        if (watchedSyncer_)
            disconnect(watchedSyncer_, nullptr, this, nullptr);
        watchedSyncer_ = s;
        if (s != nullptr) {
            connect(s, &MoodboardSyncer::readingColorsChanged, this, &MoodboardSection::refresh);
            connect(s, &MoodboardSyncer::statusesChanged, this, &MoodboardSection::refresh);
            connect(s, &MoodboardSyncer::idle, this, &MoodboardSection::refresh);
        }
    }
    if (record == record_)
        return;
    const bool newFrame = record.frame != record_.frame;
    record_ = record;
    ++redraws_;
    redraw();
    if (onRedraw)
        onRedraw();
    // Showing a moodboard reads the colours its pictures still lack (nothing while it syncs).
    if (newFrame && record_.frame && colorsAskedFor_ != record_.frame) {
        colorsAskedFor_ = record_.frame;
        if (MoodboardSyncer* s = syncer())
            s->readColors(*record_.frame);
    }
    if (!record_.frame)
        colorsAskedFor_.reset();
}

void MoodboardSection::redraw() {
    const MoodboardRecord& r = record_;
    setVisible(r.frame.has_value());
    if (!r.frame)
        return;
    icon_->setIcon(r.link.service, r.icon);
    title_->setText(fromUtf8(r.title));
    title_->setToolTip(fromUtf8(r.title).toHtmlEscaped());
    sync_->setOptions({.symbol = QStringLiteral("arrow-rotate-clockwise"),
                       .help = QStringLiteral("Sync moodboard"),
                       // A local board is not read in a view-only document; a web board is.
                       .isEnabled = !r.syncing && (r.canEdit || isWeb(r.link.service)),
                       .action = sync_->options().action});
    status_->setText(statusText(r));
    followToken(*status_, QPalette::WindowText,
                r.status && r.status->failure ? DS::Color::text : DS::Color::textSecondary);
    recovery_->setTitle(fromUtf8(recoveryTitle(r.recovery, r.link.service)));
    recovery_->setVisible(r.recovery != MoodboardRecovery::none);
    // The folder is named by the document, which may come from anyone: say which one would be read.
    recovery_->setToolTip(r.recovery == MoodboardRecovery::linkHere
                              ? QStringLiteral("Reads the pictures of \u201C%1\u201D on this computer")
                                    .arg(fromUtf8(r.link.board))
                                    .toHtmlEscaped()
                              : QString());
    hues_->setHues(r.palette, r.filter.hues);
    shape_->setSelection(std::optional<std::optional<MoodboardShape>>(r.filter.shape));
    tone_->setSelection(std::optional<std::optional<MoodboardTone>>(r.filter.tone));
    search_->setText(fromUtf8(r.filter.text));
    order_->setSelection(r.order);
    const bool local = isLocal(r.link.service);
    other_->setVisible(local);
    other_->setTitle(r.link.service == MoodboardService::photos
                         ? QStringLiteral("Choose another album\u2026")
                         : QStringLiteral("Choose another folder\u2026"));
}

void MoodboardSection::setFilter(const std::function<void(MoodboardFilter&)>& change) {
    MoodboardSyncer* s = syncer();
    if (s == nullptr || !record_.frame)
        return;
    // The filter as the document holds it now (a running search may have changed its text).
    MoodboardRecord now = MoodboardRecord::make(editor_, s);
    if (now.frame != record_.frame)
        return;
    MoodboardFilter filter = now.filter;
    change(filter);
    MoodboardCommands::setMoodboardFilter(editor_, *s, *record_.frame, filter);
}

void MoodboardSection::relink(const MoodboardLink& link) {
    MoodboardSyncer* s = syncer();
    if (s == nullptr || !record_.frame)
        return;
    // The person chose this folder or album here: it may be read on this computer.
    if (const std::shared_ptr<MoodboardLocalAccess>& access = s->localAccess())
        access->allow(link);
    MoodboardCommands::relinkMoodboard(editor_, *s, *record_.frame, link);
}

void MoodboardSection::chooseOtherSource() {
    if (!record_.frame)
        return;
    if (record_.link.service == MoodboardService::photos) {
        const auto choose = [self = QPointer<MoodboardSection>(this)](const MoodboardLink& link) {
            if (self)
                self->relink(link);
        };
        if (options_.chooseAlbum) {
            options_.chooseAlbum(*other_, choose);
            return;
        }
        if (!menus_) {
            // The editor's clock, not owned: the section goes with its editor's window.
            menus_ = std::make_unique<MenuPanel::Session>(
                std::shared_ptr<EditorClock>(std::shared_ptr<void>(), &editor_.clock()));
        }
        menus_->closeAll();
        albums_ = std::make_unique<PhotosAlbumMenu>(QStringLiteral("Albums"), nullptr, picturesRoot());
        albums_->onChoose = choose;
        menus_->popUp(*albums_, nullptr, QPoint(0, other_->QWidget::height()), other_, 0);
        return;
    }
    if (const std::optional<std::string> folder = options_.chooseFolder(window()))
        relink(MoodboardFolder::link(*folder));
}

void MoodboardSection::recover() {
    MoodboardSyncer* s = syncer();
    if (s == nullptr || !record_.frame)
        return;
    switch (record_.recovery) {
    case MoodboardRecovery::none:
        return;
    case MoodboardRecovery::retry:
        s->sync(*record_.frame);
        return;
    case MoodboardRecovery::chooseFolder:
    case MoodboardRecovery::chooseAlbum:
        chooseOtherSource();
        return;
    case MoodboardRecovery::linkHere:
        if (const std::shared_ptr<MoodboardLocalAccess>& access = s->localAccess())
            access->allow(record_.link);
        s->sync(*record_.frame);
        return;
    }
}

void MoodboardSection::open() {
    if (!record_.frame)
        return;
    if (const std::optional<QUrl> page = boardPage(editor_.document(), *record_.frame, picturesRoot()))
        options_.openURL(*page);
}

} // namespace pelto
