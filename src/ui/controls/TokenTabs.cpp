#include "ui/controls/TokenTabs.h"

#include "ui/controls/ClickArea.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/PickList.h"
#include "ui/controls/VariableBinding.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace pelto {

/// One tab of the header: its title in the strong body font, on the field fill while active.
class TokenTab final : public ClickArea {
public:
    TokenTab(QString title, std::function<void()> action, QWidget* parent)
        : ClickArea(parent), title_(std::move(title)), action_(std::move(action)) {
        setFixedHeight(24);
        setFixedWidth(QFontMetrics(DS::Font::bodyStrong().font()).horizontalAdvance(title_) + 16);
        setToolTip(plainToolTip(title_));
    }
    void setActive(bool active) {
        if (active != active_) {
            active_ = active;
            update();
        }
    }
    [[nodiscard]] bool isActive() const { return active_; }
    [[nodiscard]] const QString& title() const { return title_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (active_) {
            fillRounded(p, QRectF(rect()), 8, tokenColor(DS::Color::field, *this));
        }
        p.setFont(DS::Font::bodyStrong().font());
        p.setPen(tokenColor(active_ ? DS::Color::text : DS::Color::textSecondary, *this));
        p.drawText(rect(), Qt::AlignCenter, title_);
    }
    void clicked() override {
        if (action_) {
            const auto action = action_;
            action();
        }
    }

private:
    QString title_;
    std::function<void()> action_;
    bool active_ = false;
};

namespace {

class TokenTabsRule final : public QWidget {
public:
    explicit TokenTabsRule(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokenColor(DS::Color::border, *this));
    }
};

} // namespace

TokenTabs::TokenTabs(std::optional<QString> primaryTitle, FieldBinding binding,
                     std::function<std::unique_ptr<QWidget>()> primary, std::function<void()> onDone,
                     QWidget* parent)
    : QWidget(parent), primaryTitle_(std::move(primaryTitle)), binding_(std::move(binding)),
      primary_(std::move(primary)), onDone_(std::move(onDone)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 4, 0);
    row->setSpacing(2);
    if (primaryTitle_) {
        primaryTab_ = new TokenTab(*primaryTitle_, [this] { choose(false); }, header);
        row->addWidget(primaryTab_);
    }
    tokensTab_ = new TokenTab(QStringLiteral("Tokens"), [this] { choose(true); }, header);
    row->addWidget(tokensTab_);
    row->addStretch(1);
    close_ = new IconButton(
        {.symbol = QString::fromUtf8(Sym::close.data(), qsizetype(Sym::close.size())),
         .help = QStringLiteral("Close"),
         .size = 32,
         .action = [this] { OverlayChrome::closeOverlay(this); }},
        header);
    row->addWidget(close_);
    column->addWidget(header);
    column->addWidget(new TokenTabsRule(this));
    body_ = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    column->addWidget(body_);
    showContent();
}

TokenTabs::~TokenTabs() = default;

bool TokenTabs::tokensActive() const {
    if (!primaryTitle_) {
        return true;
    }
    return showTokens_.value_or(binding_.name.has_value());
}

void TokenTabs::choose(bool tokens) {
    if (!primaryTitle_) {
        return; // the Tokens tab is all there is
    }
    const bool was = tokensActive();
    showTokens_ = tokens;
    if (was != tokensActive()) {
        showContent();
    }
}

QWidget* TokenTabs::primaryTab() const {
    return primaryTab_;
}

QWidget& TokenTabs::tokensTab() const {
    return *tokensTab_;
}

void TokenTabs::setBinding(FieldBinding binding) {
    const bool was = tokensActive();
    const bool nameChanged = binding.name != binding_.name;
    binding_ = std::move(binding);
    // The list marks the bound token and shows the footer by the binding: rebuild it when that
    // changed; the primary editor keeps its own state.
    if (was != tokensActive() || (tokensActive() && nameChanged)) {
        showContent();
    }
}

void TokenTabs::pick(const QString& variableID) {
    FieldBinding acting = binding_;
    acting.ids.reset(); // the tabs act on the selection
    VariableBinding::apply(acting, variableID.toStdString());
    if (onDone_) {
        const auto done = onDone_;
        done();
    }
}

void TokenTabs::showContent() {
    const bool tokens = tokensActive();
    if (primaryTab_) {
        primaryTab_->setActive(!tokens);
    }
    tokensTab_->setActive(tokens);
    auto* column = static_cast<QVBoxLayout*>(body_->layout());
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    list_ = nullptr;
    primaryContent_ = nullptr;
    if (tokens) {
        PickList::Options options{
            .title = QStringLiteral("Search tokens"),
            .items = VariableBinding::items(binding_),
            .emptyText = QStringLiteral("No matching tokens in this file"),
            .onPick = [this](const QString& id) { pick(id); },
        };
        if (binding_.name) {
            options.footer = std::pair<QString, std::function<void()>>{
                QStringLiteral("Detach token"), [this] {
                    FieldBinding acting = binding_;
                    acting.ids.reset();
                    VariableBinding::apply(acting, std::nullopt);
                    if (onDone_) {
                        const auto done = onDone_;
                        done();
                    }
                }};
        }
        list_ = new PickList(std::move(options), body_);
        column->addWidget(list_);
    } else if (primary_) {
        std::unique_ptr<QWidget> content = primary_();
        if (content) {
            primaryContent_ = content.release();
            primaryContent_->setParent(body_);
            column->addWidget(primaryContent_);
        }
    }
    updateGeometry();
}

} // namespace pelto
