#include "ui/inspector/GridTracks.h"

#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/MenuField.h"
#include "ui/controls/NumberField.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"

#include <QMenu>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace pelto {

void resizeTracks(std::vector<GridTrack>& tracks, double count, const GridTrack& fallback) {
    const std::size_t wanted = !(count >= 1) ? 1 : count > 100 ? 100 : static_cast<std::size_t>(count);
    if (tracks.size() > wanted) {
        tracks.resize(wanted);
    }
    while (tracks.size() < wanted) {
        tracks.push_back(tracks.empty() ? fallback : tracks.back());
    }
}

void setTrackSizing(GridTrack& track, GridTrackSizing sizing) {
    track.sizing = sizing;
    if (sizing == GridTrackSizing::flex) {
        track.value = 1;
    } else if (sizing == GridTrackSizing::fixed && track.value <= 1) {
        track.value = 100;
    }
}

/// One track: its label, its sizing menu and its size. Rebound to another track as the list scrolls.
class GridTracks::TrackRow final : public QWidget {
public:
    TrackRow(GridTracks& owner, QWidget* parent) : QWidget(parent), owner_(owner) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        label_ = new QLabel(this);
        label_->setTextFormat(Qt::PlainText);
        label_->setFont(DS::Font::small().font());
        label_->setFixedWidth(24);
        followToken(*label_, QPalette::WindowText, DS::Color::textSecondary);
        sizing_ = new MenuField<GridTrackSizing>(
            owner.menus_, {.options = {{GridTrackSizing::fixed, QStringLiteral("Fixed")},
                                       {GridTrackSizing::flex, QStringLiteral("Fill")},
                                       {GridTrackSizing::hug, QStringLiteral("Hug")}},
                           .onSelect = [this](GridTrackSizing k) {
                               owner_.editTrack(index_, [k](GridTrack& t) { setTrackSizing(t, k); },
                                                NumberEdit::Phase::commit);
                           }});
        sizing_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        value_ = new NumberField({.range = {0, 1e6},
                                  .step = 1,
                                  .precision = 2,
                                  .placeholder = QStringLiteral("Auto"),
                                  .onEdit = [this](const NumberEdit& e) {
                                      owner_.editTrack(index_, [e](GridTrack& t) { t.value = e(t.value); }, e.phase);
                                  }});
        value_->setFixedWidth(72);
        row->addWidget(label_);
        row->addWidget(sizing_, 1);
        row->addWidget(value_);
        setFixedHeight(trackRowHeight);
    }

    void bind(std::size_t index, const QString& label, const GridTrack& track) {
        index_ = index;
        label_->setText(label);
        auto so = sizing_->options();
        so.selection = track.sizing;
        so.title = track.sizing == GridTrackSizing::fixed  ? QStringLiteral("Fixed")
                   : track.sizing == GridTrackSizing::flex ? QStringLiteral("Fill")
                                                           : QStringLiteral("Hug");
        sizing_->setOptions(std::move(so));
        NumberField::Options vo = value_->options();
        const bool hug = track.sizing == GridTrackSizing::hug;
        vo.value = hug ? std::nullopt : std::optional(track.value);
        vo.unit = track.sizing == GridTrackSizing::flex ? QStringLiteral("fr") : QString();
        vo.isEnabled = !hug;
        value_->setOptions(std::move(vo));
    }

private:
    GridTracks& owner_;
    std::size_t index_ = 0;
    QLabel* label_;
    MenuField<GridTrackSizing>* sizing_;
    NumberField* value_;
};

namespace {
/// The list's window: forwards the wheel to the list's own bar.
class TrackWindow final : public QWidget {
public:
    TrackWindow(QScrollBar*& bar, QWidget* parent) : QWidget(parent), bar_(bar) {}
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent*) override {
        if (onResize) {
            onResize();
        }
    }
    void wheelEvent(QWheelEvent* event) override {
        if (bar_ && bar_->isVisible()) {
            const int steps = event->angleDelta().y() / 120;
            bar_->setValue(bar_->value() - (steps != 0 ? steps : (event->angleDelta().y() > 0 ? 1 : -1)));
            event->accept();
            return;
        }
        QWidget::wheelEvent(event);
    }

private:
    QScrollBar*& bar_;
};
} // namespace

GridTracks::GridTracks(MenuPanel::Session& menus, SetLayout setLayout, QWidget* parent)
    : QWidget(parent), menus_(menus), setLayout_(std::move(setLayout)) {
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const auto countField = [this](bool columns) {
        auto* f = new NumberField({.range = {1, 100},
                                   .step = 1,
                                   .precision = 0,
                                   .placeholder = QStringLiteral("Mixed"),
                                   .help = columns ? QStringLiteral("Number of columns") : QStringLiteral("Number of rows"),
                                   .onEdit = [this, columns](const NumberEdit& e) { editCount(e, columns); }});
        f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        return f;
    };
    columnCount_ = countField(true);
    rowCount_ = countField(false);
    listButton_ = new IconButton({.symbol = QStringLiteral("settings-slider-hor"),
                                  .help = QStringLiteral("Edit column and row sizes"),
                                  .size = 32,
                                  .action = [this] { setTracksOpen(!tracksOpen_); }});
    rows->addWidget(new Row2({QStringLiteral("Columns"), QStringLiteral("Rows")}, columnCount_, rowCount_, listButton_));

    bar_ = nullptr;
    auto* window = new TrackWindow(bar_, this);
    window->onResize = [this] { placeRows(); };
    list_ = window;
    bar_ = new QScrollBar(Qt::Vertical, list_);
    bar_->setSingleStep(1);
    connect(bar_, &QScrollBar::valueChanged, this, [this] { bindRows(); });
    rows->addWidget(list_);
    list_->hide();
}

void GridTracks::setTracksOpen(bool open) {
    tracksOpen_ = open;
    auto o = listButton_->options();
    o.highlight = open;
    listButton_->setOptions(std::move(o));
    relayoutList();
}

void GridTracks::setTracks(const std::vector<GridTrack>& columns, const std::vector<GridTrack>& rows) {
    columns_ = columns;
    rows_ = rows;
    NumberField::Options co = columnCount_->options();
    co.value = double(columns_.size());
    columnCount_->setOptions(std::move(co));
    NumberField::Options ro = rowCount_->options();
    ro.value = double(rows_.size());
    rowCount_->setOptions(std::move(ro));
    relayoutList();
}

QString GridTracks::trackLabel(std::size_t index) const {
    return index < columns_.size() ? QStringLiteral("C%1").arg(index + 1)
                                   : QStringLiteral("R%1").arg(index - columns_.size() + 1);
}

int GridTracks::builtRows() const {
    return int(pool_.size());
}

int GridTracks::firstShownTrack() const {
    return bar_->isVisibleTo(list_) ? bar_->value() : 0;
}

void GridTracks::relayoutList() {
    const std::size_t total = columns_.size() + rows_.size();
    if (!tracksOpen_ || total == 0) {
        list_->hide();
        updateGeometry();
        return;
    }
    const int shown = int(std::min<std::size_t>(total, shownRows));
    while (int(pool_.size()) < shown) {
        pool_.push_back(new TrackRow(*this, list_));
    }
    while (int(pool_.size()) > shown) {
        delete pool_.back();
        pool_.pop_back();
    }
    const bool scrolls = total > std::size_t(shownRows);
    const int height = shown * trackRowHeight + (shown - 1) * trackSpacing;
    list_->setFixedHeight(height);
    list_->show();
    // The bar counts in whole tracks; its range is capped so counts past an int stay usable.
    const std::size_t last = total - std::size_t(shown);
    bar_->setVisible(scrolls);
    bar_->setRange(0, int(std::min<std::size_t>(last, std::size_t(std::numeric_limits<int>::max()))));
    bar_->setPageStep(shown);
    placeRows();
    bindRows();
    updateGeometry();
}

void GridTracks::placeRows() {
    const bool scrolls = bar_->isVisibleTo(list_);
    const int barWidth = scrolls ? 8 : 0;
    bar_->setGeometry(list_->width() - barWidth, 0, barWidth, list_->height());
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        pool_[i]->setGeometry(0, int(i) * (trackRowHeight + trackSpacing),
                              std::max(0, list_->width() - barWidth - (scrolls ? 4 : 0)), trackRowHeight);
    }
}

void GridTracks::bindRows() {
    const std::size_t first = std::size_t(firstShownTrack());
    for (std::size_t i = 0; i < pool_.size(); ++i) {
        const std::size_t index = first + i;
        if (index >= columns_.size() + rows_.size()) {
            pool_[i]->hide();
            continue;
        }
        const GridTrack& track = index < columns_.size() ? columns_[index] : rows_[index - columns_.size()];
        pool_[i]->bind(index, trackLabel(index), track);
        pool_[i]->show();
    }
}

void GridTracks::editCount(const NumberEdit& edit, bool columns) {
    // Probe the transform once: a count that is not finite (from any starting count) is no count.
    if (!std::isfinite(edit(double(columns ? columns_.size() : rows_.size())))) {
        return;
    }
    const GridTrack fallback = columns ? GridTrack{GridTrackSizing::flex, 1} : GridTrack{GridTrackSizing::hug, 1};
    setLayout_(columns ? "Grid columns" : "Grid rows", edit.phase, [edit, columns, fallback](AutoLayout& l) {
        std::vector<GridTrack>& tracks = columns ? l.columns : l.rows;
        const double n = edit(double(tracks.size()));
        if (!std::isfinite(n)) {
            return;
        }
        resizeTracks(tracks, std::trunc(n), fallback);
    });
}

void GridTracks::editTrack(std::size_t index, const std::function<void(GridTrack&)>& change, NumberEdit::Phase phase) {
    const bool column = index < columns_.size();
    const std::size_t at = column ? index : index - columns_.size();
    setLayout_("Track size", phase, [column, at, change](AutoLayout& l) {
        std::vector<GridTrack>& tracks = column ? l.columns : l.rows;
        if (at < tracks.size()) {
            change(tracks[at]);
        }
    });
}

} // namespace pelto
