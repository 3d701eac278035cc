#include "ui/inspector/SwapInstancePanel.h"

#include "core/document/components/Components.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FormTextField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/foundation/AppIcons.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/PanelEditing.h"
#include "ui/thumbnails/ThumbnailStore.h"

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace pelto {
namespace {

std::string trimmedLower(const std::string& text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) {
        ++a;
    }
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) {
        --b;
    }
    return QString::fromStdString(text.substr(a, b - a)).toLower().toStdString();
}

std::string lowered(const std::string& text) {
    return QString::fromStdString(text).toLower().toStdString();
}

QString plain(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

SwapInstancePanel::Shown SwapInstancePanel::visible(const std::vector<SwapIndex::Entry>& entries,
                                                    const std::vector<std::string>& path, const std::string& query) {
    Shown out;
    const std::string q = trimmedLower(query);
    if (!q.empty()) {
        out.browsing = false;
        for (const SwapIndex::Entry& e : entries) {
            std::string joined;
            for (const std::string& f : e.folders) {
                joined += (joined.empty() ? "" : " ") + f;
            }
            if (lowered(e.name).find(q) != std::string::npos || lowered(joined).find(q) != std::string::npos) {
                out.items.push_back(e);
            }
        }
        return out;
    }
    for (const SwapIndex::Entry& e : entries) {
        if (e.folders.size() < path.size() || !std::equal(path.begin(), path.end(), e.folders.begin())) {
            continue;
        }
        if (e.folders.size() > path.size()) {
            const std::string& f = e.folders[path.size()];
            if (std::find(out.folders.begin(), out.folders.end(), f) == out.folders.end()) {
                out.folders.push_back(f);
            }
        } else {
            out.items.push_back(e);
        }
    }
    return out;
}

int SwapInstancePanel::listHeight(std::size_t folders, std::size_t items) {
    const double h = 32.0 * double(folders) + 56.0 * double(items) + 8;
    return int(std::min<double>(h, maxListHeight));
}

/// The back row: the folder being browsed; a click goes one folder up.
class SwapInstancePanel::BackRow final : public ClickArea {
public:
    explicit BackRow(SwapInstancePanel& panel) : ClickArea(&panel), panel_(panel) {
        setFixedHeight(32);
        setToolTip(QStringLiteral("Back"));
    }
    void setFolder(QString name) {
        name_ = std::move(name);
        update();
    }

protected:
    void clicked() override {
        std::vector<std::string> path = panel_.effectivePath();
        if (!path.empty()) {
            path.pop_back();
        }
        panel_.setPath(std::move(path));
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        const QRectF r = QRectF(rect()).adjusted(8, 0, -8, 0);
        if (isHovering()) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::fieldHover.resolve(look));
            p.drawRoundedRect(r, 8, 8);
        }
        const double icon = AppIcons::side(DS::Icon::sm().size());
        AppIcons::paint(p, "chevron-left", QRectF(r.x() + 8, (height() - icon) / 2, icon, icon),
                        DS::Color::textSecondary.resolve(look));
        p.setFont(DS::Font::body().font());
        p.setPen(DS::Color::text.resolve(look));
        const QRectF text(r.x() + 16 + icon, 0, r.width() - 24 - icon, height());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(p.font()).elidedText(name_, Qt::ElideRight, int(text.width())));
    }

private:
    SwapInstancePanel& panel_;
    QString name_;
};

/// The rows: folder rows, then item rows, painted only where they are in view.
class SwapInstancePanel::List final : public QWidget {
public:
    explicit List(SwapInstancePanel& panel) : QWidget(&panel), panel_(panel) {
        setMouseTracking(true);
        bar_ = new QScrollBar(Qt::Vertical, this);
        bar_->setSingleStep(16);
        connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
    }

    void setRows(Shown shown) {
        shown_ = std::move(shown);
        const int content = 32 * int(shown_.folders.size()) + 56 * int(shown_.items.size()) + 8;
        const int h = listHeight(shown_.folders.size(), shown_.items.size());
        setFixedHeight(h);
        bar_->setRange(0, std::max(0, content - h));
        bar_->setPageStep(h);
        bar_->setVisible(content > h);
        bar_->setGeometry(width() - 8, 0, 8, h);
        update();
    }

    [[nodiscard]] QRect rowRect(int row) const {
        const int folders = int(shown_.folders.size());
        const int top = row < folders ? 32 * row : 32 * folders + 56 * (row - folders);
        return {8, top - bar_->value(), width() - 16, row < folders ? 32 : 56};
    }

    void reveal(int row) {
        const QRect r = rowRect(row).translated(0, bar_->value());
        if (r.top() < bar_->value()) {
            bar_->setValue(r.top());
        } else if (r.bottom() + 1 > bar_->value() + height()) {
            bar_->setValue(r.bottom() + 1 - height());
        }
    }

    [[nodiscard]] std::optional<int> rowAt(QPoint point) const {
        const int y = point.y() + bar_->value();
        const int folders = int(shown_.folders.size());
        if (y < 0 || point.x() < 0 || point.x() >= width()) {
            return std::nullopt;
        }
        if (y < 32 * folders) {
            return y / 32;
        }
        const int item = (y - 32 * folders) / 56;
        return item < int(shown_.items.size()) ? std::optional(folders + item) : std::nullopt;
    }

    int painted = 0;
    QScrollBar* bar_;

protected:
    void resizeEvent(QResizeEvent*) override { bar_->setGeometry(width() - 8, 0, 8, height()); }

    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const Appearance look = appearanceOf(palette());
        const int folders = int(shown_.folders.size());
        const int total = folders + int(shown_.items.size());
        const std::optional<NodeID> currentKey = panel_.currentKey();
        // The first row in view, found by arithmetic rather than a walk over every row.
        const int y0 = bar_->value();
        int first = y0 < 32 * folders ? y0 / 32 : folders + (y0 - 32 * folders) / 56;
        painted = 0;
        for (int row = std::max(0, first); row < total; ++row) {
            const QRect r = rowRect(row);
            if (r.top() >= height()) {
                break;
            }
            ++painted;
            if (panel_.keyed_ == row) {
                p.setPen(Qt::NoPen);
                p.setBrush(DS::Color::fieldHover.resolve(look));
                p.drawRoundedRect(QRectF(r), 8, 8);
            }
            p.setFont(DS::Font::body().font());
            const QFontMetrics metrics(p.font());
            if (row < folders) {
                const double icon = AppIcons::side(DS::Icon::md().size());
                const double small = AppIcons::side(DS::Icon::sm().size());
                AppIcons::paint(p, "folder-1", QRectF(r.x() + 8, r.center().y() - icon / 2, icon, icon),
                                DS::Color::textSecondary.resolve(look));
                AppIcons::paint(p, "chevron-right", QRectF(r.right() - 8 - small, r.center().y() - small / 2, small, small),
                                DS::Color::textTertiary.resolve(look));
                p.setPen(DS::Color::text.resolve(look));
                const int left = r.x() + 16 + int(icon);
                const int w = r.right() - 16 - int(small) - left;
                p.drawText(QRect(left, r.y(), w, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                           metrics.elidedText(plain(shown_.folders[std::size_t(row)]), Qt::ElideRight, w));
                continue;
            }
            const SwapIndex::Entry& e = shown_.items[std::size_t(row - folders)];
            const QRectF tile(r.x() + 8, r.y() + 4, 48, 48);
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::previewPaper.resolve(look));
            p.drawRoundedRect(tile, 8, 8);
            if (const auto image = panel_.thumbs_->image(e.component, panel_.editor_)) {
                const QRectF box = tile.adjusted(8, 8, -8, -8);
                QSizeF size = image->size();
                size.scale(box.size(), Qt::KeepAspectRatio);
                p.drawImage(QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2,
                                   size.width(), size.height()),
                            *image);
            }
            const bool selected = currentKey && *currentKey == e.node;
            p.setBrush(Qt::NoBrush);
            const double border = selected ? 2 : 1;
            p.setPen(QPen((selected ? DS::Color::accent : DS::Color::border).resolve(look), border));
            p.drawRoundedRect(tile.adjusted(border / 2, border / 2, -border / 2, -border / 2), 8, 8);
            QString folder;
            if (!shown_.browsing && !e.folders.empty()) {
                folder = plain(e.folders.back());
            }
            const int folderWidth = folder.isEmpty() ? 0 : std::min(metrics.horizontalAdvance(folder), r.width() / 3);
            const int left = int(tile.right()) + 8;
            const int nameWidth = r.right() - 8 - left - (folderWidth ? folderWidth + 8 : 0);
            p.setPen(DS::Color::text.resolve(look));
            p.drawText(QRect(left, r.y(), std::max(0, nameWidth), r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       metrics.elidedText(plain(e.name), Qt::ElideRight, std::max(0, nameWidth)));
            if (folderWidth) {
                p.setPen(DS::Color::textSecondary.resolve(look));
                p.drawText(QRect(r.right() - 8 - folderWidth, r.y(), folderWidth, r.height()),
                           Qt::AlignVCenter | Qt::AlignRight, metrics.elidedText(folder, Qt::ElideRight, folderWidth));
            }
        }
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const auto row = rowAt(help->pos());
            const int folders = int(shown_.folders.size());
            if (row && *row >= folders) {
                const SwapIndex::Entry& e = shown_.items[std::size_t(*row - folders)];
                const QString text = QStringLiteral("Swap to ") + plain(e.name) +
                                     (e.isSet ? QStringLiteral(" (keeps the variant), or drag it onto the canvas")
                                              : QStringLiteral(", or drag it onto the canvas"));
                setToolTip(text.toHtmlEscaped());
            } else {
                setToolTip({});
            }
        }
        return QWidget::event(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        if (bar_->isVisible()) {
            bar_->setValue(bar_->value() - event->angleDelta().y() / 2);
            event->accept();
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->position().toPoint();
        if (pressed_ && (event->buttons() & Qt::LeftButton) &&
            (at - pressAt_).manhattanLength() >= QApplication::startDragDistance()) {
            const int folders = int(shown_.folders.size());
            const int row = *pressed_;
            pressed_.reset();
            if (row >= folders && row - folders < int(shown_.items.size())) {
                auto* data = new QMimeData;
                data->setText(QString::fromStdString(
                    PeltoDrag::componentText(shown_.items[std::size_t(row - folders)].component)));
                auto* drag = new QDrag(this);
                drag->setMimeData(data);
                drag->exec(Qt::CopyAction);
            }
            return;
        }
        if (const auto row = rowAt(at)) {
            panel_.setKeyed(*row);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        pressAt_ = event->position().toPoint();
        pressed_ = event->button() == Qt::LeftButton ? rowAt(pressAt_) : std::nullopt;
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        const auto row = rowAt(event->position().toPoint());
        const bool same = pressed_ && row == pressed_;
        pressed_.reset();
        if (!same) {
            return;
        }
        const int folders = int(shown_.folders.size());
        if (*row < folders) {
            std::vector<std::string> path = panel_.effectivePath();
            path.push_back(shown_.folders[std::size_t(*row)]);
            panel_.setPath(std::move(path));
        } else {
            panel_.pick(shown_.items[std::size_t(*row - folders)]);
        }
    }

private:
    SwapInstancePanel& panel_;
    Shown shown_;
    std::optional<int> pressed_;
    QPoint pressAt_;
};

SwapInstancePanel::SwapInstancePanel(Editor& editor, std::optional<NodeID> current, std::vector<NodeID> preferred,
                                     std::function<void(NodeID)> onPick, QWidget* parent)
    : QWidget(parent), editor_(editor), current_(current), preferred_(std::move(preferred)), onPick_(std::move(onPick)) {
    setObjectName(QStringLiteral("SwapInstancePanel"));
    setFixedWidth(width);
    thumbs_ = new ThumbnailStore(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new OverlayHeader(QStringLiteral("Swap instance")));
    search_ = new OverlaySearchRow(QStringLiteral("Search components"));
    search_->onChange = [this](const QString& text) { setQuery(text); };
    search_->onSubmit = [this] { activate(); };
    search_->onMove = [this](int step) { move(step); };
    column->addWidget(search_);
    auto* caption = new QLabel(QStringLiteral("Created in this file"));
    caption->setFont(DS::Font::body().font());
    caption->setContentsMargins(16, 8, 16, 0);
    caption->setMinimumHeight(32);
    followToken(*caption, QPalette::WindowText, DS::Color::textSecondary);
    column->addWidget(caption);
    back_ = new BackRow(*this);
    column->addWidget(back_);
    list_ = new List(*this);
    column->addWidget(list_);
    message_ = new QLabel;
    message_->setFont(DS::Font::body().font());
    message_->setAlignment(Qt::AlignCenter);
    message_->setContentsMargins(0, 24, 0, 24);
    followToken(*message_, QPalette::WindowText, DS::Color::textSecondary);
    column->addWidget(message_);
    connect(thumbs_, &ThumbnailStore::changed, list_, qOverload<>(&QWidget::update));
    connect(&editor_, &Editor::revisionPublished, this, [this] { refresh(); });
    refresh();
}

SwapInstancePanel::~SwapInstancePanel() = default;

std::optional<NodeID> SwapInstancePanel::currentKey() const {
    if (!current_) {
        return std::nullopt;
    }
    return Components::componentSet(editor_.document(), *current_).value_or(*current_);
}

std::vector<std::string> SwapInstancePanel::effectivePath() {
    if (path_) {
        return *path_;
    }
    const auto key = currentKey();
    for (const SwapIndex::Entry& e : index_.entries(editor_, preferred_)) {
        if (key && e.node == *key) {
            return e.folders;
        }
    }
    return {};
}

SwapInstancePanel::Shown SwapInstancePanel::shownRows() {
    return visible(index_.entries(editor_, preferred_), effectivePath(), query_);
}

void SwapInstancePanel::refresh() {
    const Shown shown = shownRows();
    const std::vector<std::string> path = effectivePath();
    const bool showsBack = shown.browsing && !path.empty();
    back_->setVisible(showsBack);
    if (showsBack) {
        back_->setFolder(plain(path.back()));
    }
    const bool any = !shown.folders.empty() || !shown.items.empty();
    list_->setVisible(any);
    message_->setVisible(!any);
    message_->setText(index_.entries(editor_, preferred_).empty() ? QStringLiteral("No components in this file")
                                                                  : QStringLiteral("No results"));
    list_->setRows(shown);
}

void SwapInstancePanel::setKeyed(std::optional<int> keyed) {
    if (keyed == keyed_) {
        return;
    }
    keyed_ = keyed;
    if (keyed_) {
        list_->reveal(*keyed_);
    }
    list_->update();
}

void SwapInstancePanel::setQuery(const QString& query) {
    query_ = query.toStdString();
    refresh();
    setKeyed(trimmedLower(query_).empty() ? std::nullopt : std::optional(0));
}

void SwapInstancePanel::setPath(std::vector<std::string> path) {
    path_ = std::move(path);
    refresh();
    setKeyed(std::nullopt);
}

void SwapInstancePanel::move(int step) {
    const Shown shown = shownRows();
    const int n = int(shown.folders.size() + shown.items.size());
    if (n < 1) {
        return;
    }
    setKeyed(std::clamp(keyed_.value_or(-1) + step, 0, n - 1));
}

void SwapInstancePanel::activate() {
    if (!keyed_) {
        return;
    }
    const Shown shown = shownRows();
    const int folders = int(shown.folders.size());
    const int k = *keyed_;
    if (k < folders) {
        std::vector<std::string> path = effectivePath();
        path.push_back(shown.folders[std::size_t(k)]);
        setPath(std::move(path));
    } else if (k < folders + int(shown.items.size())) {
        pick(shown.items[std::size_t(k - folders)]);
    }
}

NodeID SwapInstancePanel::target(const SwapIndex::Entry& entry) const {
    if (entry.isSet) {
        return ComponentNames::variant(entry.node, current_, editor_.document()).value_or(entry.component);
    }
    return entry.component;
}

void SwapInstancePanel::pick(const SwapIndex::Entry& entry) {
    if (onPick_) {
        const auto call = onPick_;
        call(target(entry));
    }
}

QWidget& SwapInstancePanel::list() const {
    return *list_;
}

QWidget& SwapInstancePanel::backRow() const {
    return *back_;
}

int SwapInstancePanel::paintedRows() const {
    return list_->painted;
}

QScrollBar& SwapInstancePanel::scrollBar() const {
    return *list_->bar_;
}

} // namespace pelto
