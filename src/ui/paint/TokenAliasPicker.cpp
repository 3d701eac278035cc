#include "ui/paint/TokenAliasPicker.h"

#include "core/document/styles/Variables.h"
#include "core/document/tree/Document.h"
#include "editor/Editor.h"
#include "ui/controls/ClickArea.h"
#include "ui/controls/ClickOutside.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PaintSwatch.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/paint/PaintDrawing.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <set>

namespace pelto {
namespace TokenAlias {
namespace {

const Variable* find(const Document& doc, const std::string& id) {
    const auto it = doc.variables.get().find(id);
    return it == doc.variables.get().end() ? nullptr : &it->second;
}

std::vector<std::string> pieces(const std::string& name) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = std::min(name.find('/', start), name.size());
        if (end > start) {
            out.push_back(name.substr(start, end - start));
        }
        start = end + 1;
    }
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

/// Natural order: letters compared without case, runs of digits by their value (shorter runs of equal
/// value first), so "Color 2" sorts before "Color 10" on every platform's collation.
bool naturalLess(const std::string& a, const std::string& b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
        const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
        if (da && db) {
            std::size_t ei = i;
            std::size_t ej = j;
            while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) {
                ++ei;
            }
            while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) {
                ++ej;
            }
            std::string_view ra(a.data() + i, ei - i);
            std::string_view rb(b.data() + j, ej - j);
            const auto strip = [](std::string_view r) {
                while (r.size() > 1 && r.front() == '0') {
                    r.remove_prefix(1);
                }
                return r;
            };
            const std::string_view na = strip(ra);
            const std::string_view nb = strip(rb);
            if (na.size() != nb.size()) {
                return na.size() < nb.size();
            }
            if (na != nb) {
                return na < nb;
            }
            if (ra.size() != rb.size()) {
                return ra.size() < rb.size();
            }
            i = ei;
            j = ej;
            continue;
        }
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[j]));
        if (ca != cb) {
            return ca < cb;
        }
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

} // namespace

bool pointsBack(const std::string& start, const std::string& token, const std::string& mode,
                const Document& doc) {
    std::string current = start;
    for (int steps = 0;;) {
        const Variable* v = find(doc, current);
        if (!v) {
            return false;
        }
        const VariableCollection* c = collection(doc, v->collection);
        if (!c) {
            return false;
        }
        const VariableValue* value = nullptr;
        if (auto it = v->valuesByMode.find(mode); it != v->valuesByMode.end()) {
            value = &it->second;
        } else if (auto d = v->valuesByMode.find(c->defaultMode); d != v->valuesByMode.end()) {
            value = &d->second;
        } else if (!v->valuesByMode.empty()) {
            value = &v->valuesByMode.begin()->second;
        }
        if (!value || !value->aliasID()) {
            return false;
        }
        if (*value->aliasID() == token) {
            return true;
        }
        current = *value->aliasID();
        if (++steps >= chainLimit) {
            return true;
        }
    }
}

std::vector<Candidate> candidates(const Document& doc, const std::string& token, const std::string& mode) {
    const Variable* edited = find(doc, token);
    if (!edited) {
        return {};
    }
    const ModeChoice modes{{edited->collection, mode}};
    std::vector<std::string> order;
    std::set<std::string> seen;
    for (const VariableCollection& c : doc.collections.get()) {
        for (const std::string& id : c.variableIDs) {
            if (seen.insert(id).second) {
                order.push_back(id);
            }
        }
    }
    std::vector<const Variable*> outsiders;
    for (const auto& [id, v] : doc.variables.get()) {
        if (!seen.count(id)) {
            outsiders.push_back(&v);
        }
    }
    std::stable_sort(outsiders.begin(), outsiders.end(),
                     [](const Variable* a, const Variable* b) { return naturalLess(a->name, b->name); });
    for (const Variable* v : outsiders) {
        order.push_back(v->id);
    }
    std::vector<Candidate> out;
    for (const std::string& id : order) {
        const Variable* v = find(doc, id);
        if (!v || v->type != VariableType::color || id == token || pointsBack(id, token, mode, doc)) {
            continue;
        }
        Candidate c{id, v->name, {}, Variables::resolveColor(doc, id, modes)};
        const std::vector<std::string> parts = pieces(v->name);
        if (!parts.empty()) {
            c.name = parts.back();
            for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
                c.group += (i ? " / " : "") + parts[i];
            }
        }
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<Candidate> filter(const std::vector<Candidate>& all, const std::string& query) {
    const auto first = query.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return all;
    }
    const std::string q = lower(query.substr(first, query.find_last_not_of(" \t") - first + 1));
    std::vector<Candidate> out;
    for (const Candidate& c : all) {
        if (lower(c.group + " " + c.name).find(q) != std::string::npos) {
            out.push_back(c);
        }
    }
    return out;
}

std::optional<std::string> move(const std::vector<Candidate>& shown, const std::optional<std::string>& anchor,
                                int delta) {
    if (shown.empty()) {
        return anchor;
    }
    const int last = int(shown.size()) - 1;
    if (anchor) {
        for (int i = 0; i <= last; ++i) {
            if (shown[std::size_t(i)].id == *anchor) {
                return shown[std::size_t(std::clamp(i + delta, 0, last))].id;
            }
        }
    }
    return shown[delta >= 1 ? 0 : std::size_t(last)].id;
}

std::optional<VariableValue> detach(const Document& doc, const std::string& token, const std::string& mode,
                                    const std::optional<std::string>& current) {
    const Variable* edited = find(doc, token);
    if (!edited || !current) {
        return std::nullopt;
    }
    const ModeChoice modes{{edited->collection, mode}};
    if (const auto color = Variables::resolveColor(doc, *current, modes)) {
        return VariableValue::makeColor(*color);
    }
    return std::nullopt;
}

int listHeight(const std::vector<Candidate>& shown) {
    int rows = int(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const bool newSection = i == 0 || shown[i].group != shown[i - 1].group;
        if (newSection && (!shown[i].group.empty() || i > 0)) {
            ++rows; // a header, or a separator before an ungrouped run
        }
    }
    return std::min(rows * 32 + 16, 320);
}

} // namespace TokenAlias

namespace {

class CandidateRow final : public ClickArea {
public:
    CandidateRow(TokenAlias::Candidate candidate, bool current, std::function<void()> onPick,
                 std::function<void()> onHover, QWidget* parent)
        : ClickArea(parent), candidate_(std::move(candidate)), current_(current), onPick_(std::move(onPick)),
          onHover_(std::move(onHover)) {
        setFixedHeight(32);
        const QString help = QString::fromStdString(
            candidate_.group.empty() ? candidate_.name : candidate_.group + " / " + candidate_.name);
        setToolTip(help.toHtmlEscaped());
    }
    bool keyed = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance look = appearanceOf(palette());
        if (keyed) {
            p.setPen(Qt::NoPen);
            p.setBrush(DS::Color::fieldHover.resolve(look));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        ColorChip::paint(p, QRectF(8, 8, 16, 16), Paint::solid(candidate_.color.value_or(RGBA::clear()), 1),
                         nullptr, false, look);
        p.setFont(DS::Font::body().font());
        p.setPen(DS::Color::text.resolve(look));
        p.drawText(QRectF(32, 0, width() - 56, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QString::fromStdString(candidate_.name));
        if (current_) {
            PaintDrawing::icon(p, "checkmark-1", QRectF(width() - 22, 9, 14, 14),
                               DS::Color::text.resolve(look));
        }
    }
    void enterEvent(QEnterEvent* event) override {
        ClickArea::enterEvent(event);
        if (onHover_) {
            onHover_();
        }
    }
    void clicked() override {
        if (onPick_) {
            onPick_();
        }
    }

private:
    TokenAlias::Candidate candidate_;
    bool current_;
    std::function<void()> onPick_;
    std::function<void()> onHover_;
};

/// "Detach token": the whole row is the target; hover fill while enabled, dimmed when disabled.
class DetachRow final : public ClickArea {
public:
    DetachRow(std::function<void()> action, QWidget* parent) : ClickArea(parent), action_(std::move(action)) {
        setFixedHeight(40);
    }

protected:
    [[nodiscard]] bool takesClicks() const override { return isEnabled(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const Appearance look = appearanceOf(palette());
        p.fillRect(QRect(0, 0, width(), 1), DS::Color::border.resolve(look));
        if (isHovering() && isEnabled()) {
            p.fillRect(rect().adjusted(0, 1, 0, 0), DS::Color::fieldHover.resolve(look));
        }
        p.setOpacity(isEnabled() ? 1.0 : 0.45);
        PaintDrawing::icon(p, "broken-chain-link-1", QRectF(16, 13, 14, 14),
                           DS::Color::textSecondary.resolve(look));
        p.setFont(DS::Font::body().font());
        p.setPen(DS::Color::text.resolve(look));
        p.drawText(QRectF(38, 0, width() - 54, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("Detach token"));
    }
    void clicked() override {
        if (action_) {
            action_();
        }
    }

private:
    std::function<void()> action_;
};

/// The line between a run of tokens without folders and the run before it.
class SeparatorRow final : public QWidget {
public:
    explicit SeparatorRow(QWidget* parent) : QWidget(parent) { setFixedHeight(32); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(8, height() / 2, width() - 16, 1),
                   DS::Color::border.resolve(appearanceOf(palette())));
    }
};

/// The scrolled list: as tall as all its lines, holding only the row views built so far.
class LineList final : public QWidget {
public:
    using QWidget::QWidget;
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        if (onResize) {
            onResize();
        }
    }
};

QLabel* plainLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(DS::Font::body().font());
    followToken(*label, QPalette::WindowText, DS::Color::textSecondary);
    return label;
}

} // namespace

TokenAliasPicker::TokenAliasPicker(Editor& editor, Options options, QWidget* parent)
    : QWidget(parent), editor_(editor), options_(std::move(options)) {
    setFixedWidth(width);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new OverlayHeader(QStringLiteral("Color tokens")));
    search_ = new OverlaySearchRow(QStringLiteral("Search"), true, this);
    search_->onChange = [this](const QString& text) { setQuery(text); };
    search_->onSubmit = [this] { submit(); };
    search_->onMove = [this](int delta) { move(delta); };
    column->addWidget(search_);
    empty_ = plainLabel(QString(), this);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setContentsMargins(0, 24, 0, 24);
    column->addWidget(empty_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    PanelScroller::install(*scroll_);
    auto* list = new LineList;
    list->onResize = [this] { placeRows(); };
    list_ = list;
    scroll_->setWidget(list_);
    column->addWidget(scroll_);
    if (options_.current) {
        auto* detachRow = new DetachRow([this] { detach(); }, this);
        const bool exists = editor_.document().variables.get().contains(*options_.current);
        detachRow->setEnabled(exists);
        detachRow->setToolTip(exists ? QStringLiteral("Keep the color it shows now, without the token")
                                     : QStringLiteral("The token it pointed to is gone: pick another one"));
        column->addWidget(detachRow);
    }
    // A pick commits, and the commit publishes a revision while the clicked row is still handling
    // its release: the rows are rebuilt on the next turn, never under the row's own click.
    connect(&editor_, &Editor::revisionPublished, this, [this] {
        if (!rebuildPending_) {
            rebuildPending_ = true;
            QTimer::singleShot(0, this, [this] {
                rebuildPending_ = false;
                rebuild();
            });
        }
    });
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { centreCurrent(); });
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { buildSeen(); });
    rebuild();
}

std::vector<TokenAlias::Candidate> TokenAliasPicker::shown() const {
    return TokenAlias::filter(TokenAlias::candidates(editor_.document(), options_.token, options_.mode),
                              query_.toStdString());
}

void TokenAliasPicker::setQuery(const QString& query) {
    query_ = query;
    rebuild();
}

void TokenAliasPicker::move(int delta) {
    const auto rows = shown();
    if (rows.empty()) {
        return;
    }
    setKeyed(TokenAlias::move(rows, keyed_ ? keyed_ : options_.current, delta));
}

void TokenAliasPicker::pick(const std::string& id) {
    // A row clicked in the turn between a change and the rebuild may name a token no longer offered.
    const auto offered = shown();
    if (std::none_of(offered.begin(), offered.end(), [&id](const auto& c) { return c.id == id; })) {
        return;
    }
    if (options_.onPick) {
        options_.onPick(VariableValue::makeAlias(id));
    }
}

void TokenAliasPicker::submit() {
    const auto rows = shown();
    if (keyed_) {
        for (const auto& c : rows) {
            if (c.id == *keyed_) {
                pick(c.id);
                return;
            }
        }
    }
    if (!query_.isEmpty() && !rows.empty()) {
        pick(rows.front().id);
    }
}

void TokenAliasPicker::detach() {
    if (const auto value =
            TokenAlias::detach(editor_.document(), options_.token, options_.mode, options_.current)) {
        if (options_.onPick) {
            options_.onPick(*value);
        }
    }
}

void TokenAliasPicker::rebuild() {
    for (Line& line : lines_) {
        delete line.view;
    }
    lines_.clear();
    const auto all = TokenAlias::candidates(editor_.document(), options_.token, options_.mode);
    candidates_ = TokenAlias::filter(all, query_.toStdString());
    const auto& rows = candidates_;
    empty_->setVisible(rows.empty());
    scroll_->setVisible(!rows.empty());
    empty_->setText(all.empty() ? QStringLiteral("No other color tokens") : QStringLiteral("No results"));
    int top = 8;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = rows[i];
        if ((i == 0 || c.group != rows[i - 1].group) && (!c.group.empty() || i > 0)) {
            lines_.push_back({c.group.empty() ? Line::Kind::separator : Line::Kind::header, top, i, nullptr});
            top += 32;
        }
        lines_.push_back({Line::Kind::candidate, top, i, nullptr});
        top += 32;
    }
    list_->setMinimumHeight(top + 8);
    scroll_->setFixedHeight(TokenAlias::listHeight(rows));
    buildSeen();
    // Each time the list comes on screen (opening, or a query that had emptied it) it starts with the
    // current token in the middle.
    const bool shownNow = !rows.empty();
    if (shownNow && !listShown_) {
        centrePending_ = true;
        centreCurrent();
    }
    listShown_ = shownNow;
}

void TokenAliasPicker::buildSeen() {
    // Rows are made as they scroll into view (one row beyond each edge, so a wheel step never shows a
    // hole) and kept until the list is rebuilt.
    const int from = scroll_->verticalScrollBar()->value() - 32;
    const int to = scroll_->verticalScrollBar()->value() + scroll_->height() + 32;
    for (Line& line : lines_) {
        if (line.view || line.top + 32 <= from || line.top >= to) {
            continue;
        }
        const TokenAlias::Candidate& c = candidates_[line.candidate];
        switch (line.kind) {
        case Line::Kind::header: {
            auto* header = plainLabel(QString::fromStdString(c.group), list_);
            header->setFixedHeight(32);
            header->setContentsMargins(8, 0, 8, 0);
            line.view = header;
            break;
        }
        case Line::Kind::separator:
            line.view = new SeparatorRow(list_);
            break;
        case Line::Kind::candidate: {
            const std::string id = c.id;
            auto* row = new CandidateRow(
                c, options_.current == id, [this, id] { pick(id); }, [this, id] { setKeyed(id); }, list_);
            row->keyed = keyed_ == id;
            line.view = row;
            break;
        }
        }
        line.view->setGeometry(8, line.top, std::max(0, list_->width() - 16), 32);
        line.view->show();
    }
}

void TokenAliasPicker::placeRows() {
    for (Line& line : lines_) {
        if (line.view) {
            line.view->setGeometry(8, line.top, std::max(0, list_->width() - 16), 32);
        }
    }
    buildSeen();
}

std::optional<int> TokenAliasPicker::rowTop(const std::string& id) const {
    for (const Line& line : lines_) {
        if (line.kind == Line::Kind::candidate && candidates_[line.candidate].id == id) {
            return line.top;
        }
    }
    return std::nullopt;
}

void TokenAliasPicker::centreCurrent() {
    if (!centrePending_) {
        return;
    }
    const std::optional<int> top = options_.current ? rowTop(*options_.current) : std::nullopt;
    if (!top) {
        centrePending_ = false;
        return;
    }
    QScrollBar& bar = *scroll_->verticalScrollBar();
    const int target = *top + 16 - scroll_->height() / 2;
    bar.setValue(target);
    // Until the scroll area has laid the list out its range is short; the range change tries again.
    if (bar.maximum() >= target) {
        centrePending_ = false;
    }
}

void TokenAliasPicker::setKeyed(const std::optional<std::string>& id) {
    if (id == keyed_) {
        return;
    }
    keyed_ = id;
    centrePending_ = false;
    for (const Line& line : lines_) {
        if (line.kind != Line::Kind::candidate || !line.view) {
            continue;
        }
        auto* view = static_cast<CandidateRow*>(line.view);
        const bool keyed = candidates_[line.candidate].id == keyed_;
        if (view->keyed != keyed) {
            view->keyed = keyed;
            view->update();
        }
    }
    const std::optional<int> top = keyed_ ? rowTop(*keyed_) : std::nullopt;
    if (!top) {
        return;
    }
    QScrollBar& bar = *scroll_->verticalScrollBar();
    const int seen = scroll_->viewport()->height();
    if (*top < bar.value()) {
        bar.setValue(*top);
    } else if (*top + 32 > bar.value() + seen) {
        bar.setValue(*top + 32 - seen);
    }
}

} // namespace pelto
