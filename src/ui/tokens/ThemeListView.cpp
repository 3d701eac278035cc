#include "commands/ThemeCommands.h"
#include "commands/VariableCommands.h"
#include "core/document/styles/Variables.h"
#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/DarkMenu.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InlineTextFields.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/DisplayName.h"
#include "ui/tokens/ThemePanel.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

namespace pelto {

using Line = ThemeList::Line;

// ---- List

ThemeListView::ThemeListView(ThemePanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    setMouseTracking(true);
    setObjectName(QStringLiteral("ThemeList"));
    bar_ = new QScrollBar(Qt::Vertical, this);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
}

void ThemeListView::setLines(std::vector<Line> lines) {
    if (lines == lines_)
        return;
    lines_ = std::move(lines);
    updateBar();
    update();
}

void ThemeListView::updateBar() {
    const int total = int(lines_.size()) * lineHeight + 16;
    bar_->setGeometry(width() - 10, 0, 10, height());
    bar_->setRange(0, std::max(0, total - height()));
    bar_->setPageStep(height());
    bar_->setVisible(total > height());
}

void ThemeListView::resizeEvent(QResizeEvent*) {
    updateBar();
}

QRect ThemeListView::lineRect(std::size_t index) const {
    return {0, 8 + int(index) * lineHeight - bar_->value(), width(), lineHeight};
}

std::optional<std::size_t> ThemeListView::find(const std::string& idOrKey) const {
    for (std::size_t i = 0; i < lines_.size(); ++i)
        if ((lines_[i].kind == Line::Kind::token && lines_[i].token.id == idOrKey) ||
            (lines_[i].kind != Line::Kind::token && lines_[i].key == idOrKey))
            return i;
    return std::nullopt;
}

QRect ThemeListView::addButtonRect(std::size_t index) const {
    const QRect r = lineRect(index);
    return {r.right() - 8 - 24 + 1, r.top() + 4, 24, 24};
}

void ThemeListView::scrollToCentre(std::size_t index) {
    const int centre = 8 + int(index) * lineHeight + lineHeight / 2;
    bar_->setValue(std::clamp(centre - height() / 2, 0, bar_->maximum()));
}

std::optional<std::size_t> ThemeListView::lineAt(QPoint point) const {
    const int y = point.y() + bar_->value() - 8;
    if (y < 0)
        return std::nullopt;
    const std::size_t index = std::size_t(y / lineHeight);
    return index < lines_.size() ? std::optional<std::size_t>(index) : std::nullopt;
}

bool ThemeListView::addVisible(std::size_t index) const {
    const Line& line = lines_[index];
    if (line.kind == Line::Kind::token || !line.category)
        return false;
    return panel_.hoveredHeader == line.key && panel_.query.empty();
}

void ThemeListView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor secondary = tokenColor(DS::Color::textSecondary, *this);
    const QColor text = tokenColor(DS::Color::text, *this);
    const int first = std::max(0, (bar_->value() - 8) / lineHeight);
    const int last = std::min(int(lines_.size()), first + height() / lineHeight + 2);
    for (int i = first; i < last; ++i) {
        const Line& line = lines_[std::size_t(i)];
        const QRect r = lineRect(std::size_t(i));
        const double mid = r.center().y() + 0.5;
        switch (line.kind) {
        case Line::Kind::section: {
            const bool closed = panel_.collapsed.count(line.key) > 0;
            paintIconAt(p, closed ? "chevron-right" : "chevron-bottom", DS::Icon::xs().size(),
                        QPointF(8 + 8, mid), secondary);
            p.setFont(DS::Font::bodyMedium().font());
            p.setPen(text);
            p.drawText(r.adjusted(8 + 16 + 4, 0, -40, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       QString::fromStdString(line.title));
            break;
        }
        case Line::Kind::group: {
            const int x = 16 + 16 * line.depth;
            const bool closed = panel_.collapsed.count(line.key) > 0 && panel_.query.empty();
            paintIconAt(p, closed ? "chevron-right" : "chevron-bottom", DS::Icon::xs().size(),
                        QPointF(x + 8, mid), secondary);
            paintIconAt(p, "folder-1", DS::Icon::md().size(), QPointF(x + 16 + 4 + 8, mid), secondary);
            p.setFont(DS::Font::body().font());
            p.setPen(secondary);
            const QRect t = r.adjusted(x + 16 + 4 + 16 + 4, 0, -40, 0);
            p.drawText(t, Qt::AlignVCenter | Qt::AlignLeft,
                       DisplayName::elided(QString::fromStdString(line.title.substr(0, 512)), p.fontMetrics(),
                                           Qt::ElideRight, t.width()));
            break;
        }
        case Line::Kind::token: {
            const ThemeSnapshot::Token& token = line.token;
            const QRectF back = QRectF(r).adjusted(8, 0, -8, 0);
            if (panel_.editing == token.id)
                fillRounded(p, back, 8, tokenColor(DS::Color::field, *this));
            else if (panel_.hovered == token.id)
                fillRounded(p, back, 8, tokenColor(DS::Color::fieldHover, *this));
            const int x = 24 + 16 * line.depth;
            if (token.color) {
                const QRectF chip(x, mid - 8, 16, 16);
                const RGBA& c = *token.color;
                fillRounded(p, chip, 4,
                            QColor::fromRgbF(float(std::clamp(c.r, 0.0, 1.0)),
                                             float(std::clamp(c.g, 0.0, 1.0)),
                                             float(std::clamp(c.b, 0.0, 1.0)), 1));
                strokeRoundedInside(p, chip, 4, 1, tokenColor(DS::Color::border, *this));
            } else {
                paintIconAt(p, ThemeSym::symbol(token.category), DS::Icon::md().size(), QPointF(x + 8, mid),
                            secondary);
            }
            p.setFont(DS::Font::body().font());
            QString value;
            int valueWidth = 0;
            if (!token.color) {
                value =
                    DisplayName::elided(QString::fromStdString(token.value.substr(0, 256)), p.fontMetrics(),
                                        Qt::ElideRight, std::max(0, (r.width() - x) / 2));
                valueWidth = p.fontMetrics().horizontalAdvance(value);
                p.setPen(secondary);
                p.drawText(r.adjusted(0, 0, -16, 0), Qt::AlignVCenter | Qt::AlignRight, value);
            }
            p.setPen(text);
            const QRect t(x + 16 + 8, r.top(), std::max(0, r.right() - 16 - valueWidth - 8 - (x + 24)),
                          r.height());
            const QString title =
                QString::fromStdString((line.title.empty() ? token.name : line.title).substr(0, 512));
            p.drawText(t, Qt::AlignVCenter | Qt::AlignLeft,
                       DisplayName::elided(title, p.fontMetrics(), Qt::ElideMiddle, t.width()));
            break;
        }
        }
        if (addVisible(std::size_t(i)))
            paintIconAt(p, "plus-large", DS::Icon::sm().size(), addButtonRect(std::size_t(i)).center(),
                        secondary);
    }
}

void ThemeListView::mouseMoveEvent(QMouseEvent* event) {
    const auto at = lineAt(event->position().toPoint());
    std::optional<std::string> row, header;
    if (at) {
        const Line& line = lines_[*at];
        (line.kind == Line::Kind::token ? row : header) =
            line.kind == Line::Kind::token ? line.token.id : line.key;
    }
    if (row != panel_.hovered || header != panel_.hoveredHeader) {
        panel_.hovered = row;
        panel_.hoveredHeader = header;
        update();
    }
}

void ThemeListView::leaveEvent(QEvent*) {
    panel_.hovered.reset();
    panel_.hoveredHeader.reset();
    update();
}

void ThemeListView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const auto at = lineAt(event->position().toPoint());
    if (!at)
        return;
    const Line line = lines_[*at];
    if (addVisible(*at) && addButtonRect(*at).contains(event->position().toPoint())) {
        if (line.kind == Line::Kind::section)
            panel_.create(*line.category);
        else
            panel_.createInFolder(*line.category, line.key);
        return;
    }
    if (line.kind == Line::Kind::token)
        panel_.setEditing(panel_.editing == line.token.id ? std::nullopt
                                                          : std::optional<std::string>(line.token.id));
    else
        panel_.toggleCollapsed(line.key);
}

void ThemeListView::wheelEvent(QWheelEvent* event) {
    bar_->setValue(bar_->value() - event->angleDelta().y() / 120 * lineHeight * 3);
    event->accept();
}

void ThemeListView::contextMenuEvent(QContextMenuEvent* event) {
    const auto at = lineAt(event->pos());
    if (!at || lines_[*at].kind != Line::Kind::token)
        return;
    ThemePanel& panel = panel_;
    const std::string id = lines_[*at].token.id;
    // The menu hangs from the row clicked, not from the whole list.
    if (!rowAnchor_) {
        rowAnchor_ = new QWidget(this);
        rowAnchor_->setObjectName(QStringLiteral("RowMenuAnchor"));
        rowAnchor_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    rowAnchor_->setGeometry(lineRect(*at));
    rowAnchor_->show();
    panel_.popUpMenu(
        {DarkMenu::Item{.title = "Edit", .action = [&panel, id] { panel.setEditing(id); }},
         DarkMenu::Item{.title = "Duplicate",
                        .symbol = "square-behind-square-2",
                        .action = [&panel, id] { (void)commands::duplicateToken(panel.editor(), id); }},
         std::nullopt,
         DarkMenu::Item{.title = "Delete",
                        .symbol = "trash-can",
                        .action = [&panel, id] { commands::deleteTokens(panel.editor(), {id}); }}},
        rowAnchor_, false);
}

bool ThemeListView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const auto at = lineAt(help->pos());
        QString tip;
        if (at) {
            const Line& line = lines_[*at];
            const QString catTitle =
                line.category ? QString::fromUtf8(title(*line.category).data()).toLower() : QString();
            const std::string path = line.key.substr(line.key.find('|') + 1);
            if (addVisible(*at) && addButtonRect(*at).contains(help->pos()))
                tip = line.kind == Line::Kind::section
                          ? "Add " + catTitle + " token"
                          : "Add " + catTitle + " token to " + QString::fromStdString(path);
            else if (line.kind == Line::Kind::group)
                tip = path.find('/') != std::string::npos ? QString::fromStdString(path)
                                                          : QString::fromStdString(line.title);
        }
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), plainToolTip(tip), this);
        return true;
    }
    return QWidget::event(event);
}

// ---- Modes bar

namespace {

class ModeChip final : public QWidget {
public:
    ModeChip(ThemePanel& panel, ThemeSnapshot::Mode mode, bool current, bool isDefault, QWidget* parent)
        : QWidget(parent), panel_(panel), mode_(std::move(mode)), current_(current), default_(isDefault) {
        setFixedHeight(24);
        setMinimumWidth(24);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setObjectName(QString::fromStdString(mode_.id));
        setToolTip(plainToolTip(QString::fromStdString(mode_.name) + (default_ ? " (default)" : "")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (current_)
            fillRounded(p, rect(), 6, tokenColor(DS::Color::segment, *this));
        p.setFont((current_ ? DS::Font::bodyMedium() : DS::Font::body()).font());
        p.setPen(tokenColor(current_ ? DS::Color::text : DS::Color::textSecondary, *this));
        const QRect t = rect().adjusted(8, 0, -8, 0);
        p.drawText(t, Qt::AlignCenter,
                   DisplayName::elided(QString::fromStdString(mode_.name.substr(0, 256)), p.fontMetrics(),
                                       Qt::ElideRight, t.width()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            commands::setThemeMode(panel_.editor(), mode_.id);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton)
            return;
        ThemePanel& panel = panel_;
        commands::setThemeMode(panel.editor(), mode_.id);
        panel.renamingMode = true;
        QMetaObject::invokeMethod(
            &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
    }
    void contextMenuEvent(QContextMenuEvent*) override {
        ThemePanel& panel = panel_;
        const std::string id = mode_.id;
        panel_.popUpMenu(
            {DarkMenu::Item{.title = "Rename mode",
                            .action =
                                [&panel, id] {
                                    commands::setThemeMode(panel.editor(), id);
                                    panel.renamingMode = true;
                                    panel.refresh();
                                }},
             DarkMenu::Item{
                 .title = "Set as default",
                 .enabled = !default_,
                 .action =
                     [&panel, id] {
                         const auto theme = commands::themeCollection(panel.editor());
                         if (!theme)
                             return;
                         const std::string cid = theme->id;
                         commands::editVariables(panel.editor(), "Set default mode", [&](Document& d) {
                             updateCollection(d, cid, [&](VariableCollection& c) { c.defaultMode = id; });
                         });
                     }},
             std::nullopt,
             DarkMenu::Item{.title = "Delete mode",
                            .symbol = "trash-can",
                            .enabled = panel_.snapshot().modes.size() > 1,
                            .action = [&panel, id] { commands::deleteThemeMode(panel.editor(), id); }}},
            this, false);
    }

private:
    ThemePanel& panel_;
    ThemeSnapshot::Mode mode_;
    bool current_;
    bool default_;
};

/// The rounded field behind the chips.
class ModeTrack final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        fillRounded(p, rect(), 8, tokenColor(DS::Color::field, *this));
    }
};

} // namespace

ThemeModeBar::ThemeModeBar(ThemePanel& panel, QWidget* parent) : QWidget(parent), panel_(panel) {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(8, 0, 8, 8);
    auto* track = new ModeTrack(this);
    track->setObjectName(QStringLiteral("Track"));
    auto* row = new QHBoxLayout(track);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(2);
    outer->addWidget(track);
    // The chips scroll sideways when there are more than the bar holds; the add button stays.
    scroll_ = new QScrollArea(track);
    scroll_->setObjectName(QStringLiteral("ModeChips"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFixedHeight(24);
    scroll_->viewport()->setAutoFillBackground(false);
    chips_ = new QWidget;
    chips_->setAutoFillBackground(false);
    auto* chipRow = new QHBoxLayout(chips_);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(2);
    scroll_->setWidget(chips_);
    row->addWidget(scroll_, 1);
    auto* add = new IconButton(
        {.symbol = "plus-large", .help = "Add mode", .size = 24, .action = [&panel] { panel.addMode(); }},
        track);
    add->setObjectName(QStringLiteral("AddMode"));
    add_ = add;
    row->addWidget(add);
}

void ThemeModeBar::refresh() {
    const ThemeSnapshot& s = panel_.snapshot();
    // An open rename field stays as it is while what the bar shows has not changed.
    std::string signature = (s.current ? *s.current : "") + "|" + (s.defaultMode ? *s.defaultMode : "") +
                            "|" + (panel_.renamingMode ? "r" : "");
    for (const auto& m : s.modes)
        signature += "|" + m.id + "=" + m.name;
    if (signature == signature_ && track_)
        return;
    signature_ = signature;
    track_ = findChild<QWidget*>(QStringLiteral("Track"));
    auto* row = static_cast<QHBoxLayout*>(chips_->layout());
    // Made again each time: chips are cheap, and their state is the snapshot's.
    for (QWidget* w : chips_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        row->removeWidget(w);
        w->hide();
        w->setObjectName({});
        w->deleteLater();
    }
    rename_ = nullptr;
    QWidget* shown = nullptr;
    const QFontMetrics metrics(DS::Font::bodyMedium().font());
    for (const ThemeSnapshot::Mode& m : s.modes) {
        const bool current = s.current && *s.current == m.id;
        QWidget* chip;
        if (current && panel_.renamingMode) {
            auto* field = new InlineRenameField(QString::fromStdString(m.name), DS::Font::bodyMedium().font(),
                                                Qt::AlignCenter, chips_);
            field->setFixedHeight(24);
            field->setObjectName(QString::fromStdString(m.id));
            ThemePanel& panel = panel_;
            const std::string id = m.id;
            field->onEnd = [&panel, id](std::optional<QString> text) {
                if (text)
                    commands::renameThemeMode(panel.editor(), id, text->toStdString());
                panel.renamingMode = false;
                QMetaObject::invokeMethod(
                    &panel, [&panel] { panel.refresh(); }, Qt::QueuedConnection);
            };
            rename_ = field;
            chip = field;
        } else {
            chip = new ModeChip(panel_, m, current, s.defaultMode && *s.defaultMode == m.id, chips_);
        }
        // Each chip keeps room for a short name; past what the bar holds, the row scrolls.
        const int wanted = metrics.horizontalAdvance(QString::fromStdString(m.name.substr(0, 64))) + 16;
        chip->setMinimumWidth(std::clamp(wanted, 40, 96));
        row->addWidget(chip, 1);
        if (current)
            shown = chip;
    }
    if (shown) {
        QWidget* target = shown;
        QMetaObject::invokeMethod(
            scroll_,
            [area = QPointer<QScrollArea>(scroll_), target = QPointer<QWidget>(target)] {
                if (area && target) {
                    // The row takes its new width first, so the chip's place is known.
                    area->widget()->layout()->activate();
                    area->widget()->resize(area->widget()->sizeHint().expandedTo(area->viewport()->size()));
                    area->ensureWidgetVisible(target, 0, 0);
                }
            },
            Qt::QueuedConnection);
    }
}

QWidget* ThemeModeBar::chip(const std::string& modeID) const {
    return findChild<QWidget*>(QString::fromStdString(modeID));
}

} // namespace pelto
