#include "ui/tokens/VariableDetails.h"

#include "editor/Editor.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/FieldTextField.h"
#include "ui/controls/OverlayChrome.h"
#include "ui/controls/TextInput.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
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
    refresh();
}

void VariableDetails::refresh() {
    while (QLayoutItem* item = layout()->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const Document& doc = content_.editor().document();
    const auto it = doc.variables.find(id_);
    if (it == doc.variables.end()) {
        auto* gone = text("This variable was deleted", DS::Font::body(), this);
        gone->setContentsMargins(16, 16, 16, 16);
        layout()->addWidget(gone);
        return;
    }
    const Variable v = it->second;
    layout()->addWidget(new OverlayHeader(
        QString::fromUtf8(VariablesRules::typeTitle(v.type).data()) + " variable", nullptr, this));
    auto* body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    VariablesContent& content = content_;
    const std::string id = id_;
    const auto field = [&](const QString& title, const QString& value, const QString& placeholder,
                           std::function<void(const QString&)> commit) {
        auto* row = new QWidget(body);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(8);
        auto* label = new FieldLabel(title, row);
        label->setFixedWidth(80);
        h->addWidget(label);
        auto* input = new TextInput(true, row);
        input->setText(value);
        input->setPlaceholder(placeholder);
        input->field().onCommit = std::move(commit);
        h->addWidget(input, 1);
        column->addWidget(row);
        return input;
    };
    field("Name", QString::fromStdString(v.name), {}, [&content, id](const QString& t) {
        const std::string name = VariablesRules::trimPath(t.toStdString());
        if (!name.empty())
            content.update(id, "Rename variable", [&](Variable& x) { x.name = name; });
    });
    field("Description", QString::fromStdString(v.description), QStringLiteral("What is it for?"),
          [&content, id](const QString& t) {
              content.update(id, "Edit description", [&](Variable& x) { x.description = t.toStdString(); });
          });
    column->addWidget(hairline(body));
    column->addWidget(text("Scope", DS::Font::bodyStrong(), body));
    for (const VariablesRules::ScopeOption& option : VariablesRules::scopeOptions(v.type)) {
        const VariableScope scope = option.scope;
        const VariableType type = v.type;
        column->addWidget(new SmallCheckbox(
            QString::fromUtf8(option.title.data(), qsizetype(option.title.size())),
            VariablesRules::scopeIsOn(v.scopes, scope),
            [&content, id, scope, type](bool on) {
                content.update(id, "Change scope", [&](Variable& x) {
                    x.scopes = VariablesRules::toggledScopes(type, x.scopes, scope, on);
                });
            },
            body));
    }
    column->addWidget(hairline(body));
    column->addWidget(text("Code syntax", DS::Font::bodyStrong(), body));
    for (const VariablesRules::CodePlatform& platform : VariablesRules::codePlatforms) {
        const std::string key(platform.key);
        const auto stored = v.codeSyntax.find(key);
        field(QString::fromUtf8(platform.label.data(), qsizetype(platform.label.size())),
              stored == v.codeSyntax.end() ? QString() : QString::fromStdString(stored->second),
              QString::fromUtf8(platform.placeholder.data(), qsizetype(platform.placeholder.size())),
              [&content, id, key](const QString& t) {
                  content.update(id, "Edit code syntax", [&](Variable& x) {
                      VariablesRules::setCodeSyntax(x.codeSyntax, key, t.toStdString());
                  });
              });
    }
    column->addWidget(new SmallCheckbox(
        "Hide from publishing", v.hiddenFromPublishing,
        [&content, id](bool on) {
            content.update(id, "Hide from publishing", [&](Variable& x) { x.hiddenFromPublishing = on; });
        },
        body));
    layout()->addWidget(body);
}

} // namespace pelto
