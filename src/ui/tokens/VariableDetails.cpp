#include "ui/tokens/VariableDetails.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Derived.h"
#include "ui/tokens/VariablesModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace pelto {
namespace {

QLabel* text(const QString& t, const DSFont& font, QWidget* parent) {
    auto* l = new QLabel(t, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(font.font());
    return l;
}

QWidget* hairline(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    followToken(*line, QPalette::Window, DS::Color::border);
    return line;
}

} // namespace

VariableDetails::VariableDetails(VariablesContent& content, std::string id, QWidget* parent)
    : QWidget(parent), content_(content), id_(std::move(id)) {
    setObjectName(QStringLiteral("VariableDetails"));
    setFixedWidth(width);
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    layout()->setSpacing(0);
    const std::string key = id_;
    model_ = std::make_unique<Derived<std::optional<Variable>>>(
        content_.editor(), DerivedTriggers{.on = {EditorTick::revision}},
        [key](const Editor& e) -> std::optional<Variable> {
            const auto it = e.document().variables.find(key);
            return it == e.document().variables.end() ? std::nullopt : std::optional<Variable>(it->second);
        });
    connect(model_.get(), &DerivedBase::valueChanged, this, [this] { show(model_->value()); });
    show(model_->value());
}

VariableDetails::~VariableDetails() = default;

SmallCheckbox* VariableDetails::scopeBox(const QString& title) const {
    for (const auto& [scope, box] : scopes_)
        if (box->title() == title)
            return box;
    return nullptr;
}

void VariableDetails::show(const std::optional<Variable>& variable) {
    const std::optional<VariableType> type = variable ? std::optional(variable->type) : std::nullopt;
    if (type != builtFor_ || (!variable && !deleted_))
        build(variable);
    if (!variable)
        return;
    const Variable& v = *variable;
    name_->setText(QString::fromStdString(v.name));
    description_->setText(QString::fromStdString(v.description));
    for (const auto& [scope, box] : scopes_)
        box->setOn(VariablesRules::scopeIsOn(v.scopes, scope));
    for (const auto& [key, input] : codeSyntax_) {
        const auto stored = v.codeSyntax.find(key);
        input->setText(stored == v.codeSyntax.end() ? QString() : QString::fromStdString(stored->second));
    }
    hidden_->setOn(v.hiddenFromPublishing);
}

void VariableDetails::build(const std::optional<Variable>& variable) {
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    deleted_ = nullptr;
    name_ = description_ = nullptr;
    scopes_.clear();
    codeSyntax_.clear();
    hidden_ = nullptr;
    builtFor_ = variable ? std::optional(variable->type) : std::nullopt;
    if (!variable) {
        auto* gone = text("This variable was deleted", DS::Font::body(), this);
        gone->setContentsMargins(16, 16, 16, 16);
        layout()->addWidget(gone);
        deleted_ = gone;
        adjustSize();
        return;
    }
    const VariableType type = variable->type;
    layout()->addWidget(new OverlayHeader(
        QString::fromUtf8(VariablesRules::typeTitle(type).data()) + " variable", nullptr, this));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    VariablesContent& content = content_;
    const std::string id = id_;
    const auto field = [&](const QString& title, const QString& placeholder,
                           std::function<void(const QString&)> commit) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* label = new FieldLabel(title, row);
        label->setFixedWidth(80);
        h->addWidget(label);
        auto* input = new TextInput(true, row);
        input->setPlaceholder(placeholder);
        input->field().onCommit = std::move(commit);
        h->addWidget(input, 1);
        column->addWidget(row);
        return input;
    };
    name_ = field("Name", {}, [&content, id](const QString& t) {
        const std::string name = VariablesRules::trimPath(t.toStdString());
        if (!name.empty())
            content.update(id, "Rename variable", [&](Variable& x) { x.name = name; });
    });
    description_ = field("Description", QStringLiteral("What is it for?"), [&content, id](const QString& t) {
        content.update(id, "Edit description", [&](Variable& x) { x.description = t.toStdString(); });
    });
    column->addWidget(hairline(body));
    column->addWidget(text("Scope", DS::Font::bodyStrong(), body));
    for (const VariablesRules::ScopeOption& option : VariablesRules::scopeOptions(type)) {
        const VariableScope scope = option.scope;
        auto* box = new SmallCheckbox(
            QString::fromUtf8(option.title.data(), qsizetype(option.title.size())), false,
            [&content, id, scope, type](bool on) {
                content.update(id, "Change scope", [&](Variable& x) {
                    x.scopes = VariablesRules::toggledScopes(type, x.scopes, scope, on);
                });
            },
            body);
        scopes_[scope] = box;
        column->addWidget(box);
    }
    column->addWidget(hairline(body));
    column->addWidget(text("Code syntax", DS::Font::bodyStrong(), body));
    for (const VariablesRules::CodePlatform& platform : VariablesRules::codePlatforms) {
        const std::string key(platform.key);
        codeSyntax_[key] =
            field(QString::fromUtf8(platform.label.data(), qsizetype(platform.label.size())),
                  QString::fromUtf8(platform.placeholder.data(), qsizetype(platform.placeholder.size())),
                  [&content, id, key](const QString& t) {
                      content.update(id, "Edit code syntax", [&](Variable& x) {
                          VariablesRules::setCodeSyntax(x.codeSyntax, key, t.toStdString());
                      });
                  });
    }
    hidden_ = new SmallCheckbox(
        "Hide from publishing", false,
        [&content, id](bool on) {
            content.update(id, "Hide from publishing", [&](Variable& x) { x.hiddenFromPublishing = on; });
        },
        body);
    column->addWidget(hidden_);
    layout()->addWidget(body);
    adjustSize();
}

} // namespace pelto
