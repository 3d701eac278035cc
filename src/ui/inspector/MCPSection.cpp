#include "ui/inspector/MCPSection.h"

#include "mcp/AgentRunner.h"
#include "mcp/MCPHost.h"
#include "mcp/MCPToolbox.h"
#include "ui/controls/AgentAppIcon.h"
#include "ui/controls/ControlPaint.h"
#include "ui/controls/IconButton.h"
#include "ui/controls/InspectorSection.h"
#include "ui/controls/Toggles.h"
#include "ui/foundation/DSColor.h"
#include "ui/foundation/DSTokens.h"
#include "ui/foundation/Sym.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace pelto {

namespace {

/// The coloured dot in front of the server's state.
class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(8, 8); }
    void setColor(const DSColor& color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        fillRounded(painter, QRectF(rect()), 4, tokenColor(color_, *this));
    }

private:
    DSColor color_ = DS::Color::textTertiary;
};

QLabel* textLabel(const DSFont& font, const DSColor& colour) {
    auto* label = new QLabel;
    // Client names come from whoever connects: plain text only.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font.font());
    followToken(*label, QPalette::WindowText, colour);
    return label;
}

QString work(const std::vector<AgentRunner::Job>& jobs, AgentSetup::Agent agent) {
    int waiting = 0;
    int queued = 0;
    int running = 0;
    for (const AgentRunner::Job& job : jobs) {
        if (job.agent != agent) {
            continue;
        }
        switch (job.state) {
        case AgentRunner::State::waiting:
            ++waiting;
            break;
        case AgentRunner::State::queued:
            ++queued;
            break;
        case AgentRunner::State::running:
            ++running;
            break;
        }
    }
    QStringList parts;
    if (running > 0) {
        parts << QStringLiteral("Answering a comment");
    }
    if (queued > 0) {
        parts << QStringLiteral("%1 queued").arg(queued);
    }
    if (waiting > 0) {
        parts << QStringLiteral("%1 waiting").arg(waiting);
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

} // namespace

MCPSection::MCPSection(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MCPSection"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    section_ = new InspectorSection({.title = QStringLiteral("Agents")}, [this] { return build(); });
    column->addWidget(section_);
    refresh();
}

MCPSection::~MCPSection() {
    disconnect(hostState_);
    disconnect(hostClients_);
    disconnect(runnerChanged_);
}

QWidget* MCPSection::build() {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    auto* statusRow = new QWidget;
    auto* statusLine = new QHBoxLayout(statusRow);
    statusLine->setContentsMargins(0, 0, 0, 0);
    statusLine->setSpacing(8);
    dot_ = new StatusDot;
    status_ = textLabel(DS::Font::body(), DS::Color::text);
    status_->setWordWrap(true);
    statusLine->addWidget(dot_, 0, Qt::AlignVCenter);
    statusLine->addWidget(status_, 1);
    column->addWidget(statusRow);

    addressRow_ = new QWidget;
    auto* addressLine = new QHBoxLayout(addressRow_);
    addressLine->setContentsMargins(0, 0, 0, 0);
    addressLine->setSpacing(4);
    address_ = textLabel(DS::Font::code(), DS::Color::textSecondary);
    address_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    copy_ = new IconButton({.symbol = QString::fromUtf8(Sym::copy.data(), qsizetype(Sym::copy.size())),
                            .help = QStringLiteral("Copy the address agents connect to"),
                            .size = 28,
                            .action = [this] {
                                if (!address_->text().isEmpty()) {
                                    QGuiApplication::clipboard()->setText(address_->text());
                                }
                            }});
    addressLine->addWidget(address_, 1);
    addressLine->addWidget(copy_);
    column->addWidget(addressRow_);

    clients_ = textLabel(DS::Font::small(), DS::Color::textTertiary);
    clients_->setWordWrap(true);
    column->addWidget(clients_);
    column->addSpacing(8);

    for (AgentSetup::Agent agent : AgentSetup::allCases) {
        const std::optional<std::string_view> mention = AgentSetup::mentionName(agent);
        if (!mention) {
            continue;
        }
        auto* row = new QWidget;
        row->setObjectName(QString::fromUtf8(AgentSetup::toString(agent).data()));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(8);
        line->addWidget(new AgentAppIcon(agent, 20), 0, Qt::AlignVCenter);
        auto* text = new QWidget;
        auto* words = new QVBoxLayout(text);
        words->setContentsMargins(0, 0, 0, 0);
        words->setSpacing(0);
        auto* title = new QHBoxLayout;
        title->setSpacing(6);
        const QString at =
            QStringLiteral("@") + QString::fromUtf8(mention->data(), qsizetype(mention->size()));
        auto* name = textLabel(DS::Font::bodyMedium(), DS::Color::text);
        name->setText(QString::fromStdString(MCPToolbox::displayName(std::string(*mention))));
        auto* handle = textLabel(DS::Font::small(), DS::Color::textSecondary);
        handle->setText(at);
        title->addWidget(name);
        title->addWidget(handle, 1, Qt::AlignBaseline);
        Row& entry = rows_[agent];
        // One short line: a wrapped one would not get its height inside the section's content.
        entry.detail = textLabel(DS::Font::small(), DS::Color::textTertiary);
        words->addLayout(title);
        words->addWidget(entry.detail);
        line->addWidget(text, 1);
        entry.toggle = new MiniSwitch(false, [this, agent](bool on) {
            if (runner_) {
                runner_->setAnswering(agent, on);
                refresh(); // a runner that was already so sends nothing
            }
        });
        entry.toggle->setToolTip(plainToolTip(QStringLiteral("Answer comments that mention ") + at));
        line->addWidget(entry.toggle, 0, Qt::AlignVCenter);
        column->addWidget(row);
    }
    return content;
}

void MCPSection::setServices(MCPHost* host, AgentRunner* runner) {
    disconnect(hostState_);
    disconnect(hostClients_);
    disconnect(runnerChanged_);
    host_ = host;
    runner_ = runner;
    if (host) {
        hostState_ = connect(host, &MCPHost::stateChanged, this, [this] { refresh(); });
        hostClients_ = connect(host, &MCPHost::clientsChanged, this, [this] { refresh(); });
    }
    if (runner) {
        runnerChanged_ = connect(runner, &AgentRunner::changed, this, [this] { refresh(); });
    }
    lookForTools();
}

void MCPSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    lookForTools();
}

void MCPSection::lookForTools() {
    if (runner_) {
        runner_->refreshAvailable();
    }
    refresh();
}

void MCPSection::refresh() {
    if (!status_) {
        return;
    }
    auto* dot = static_cast<StatusDot*>(dot_);
    const MCPHost::State state = host_ ? host_->state() : MCPHost::State::stopped;
    switch (state) {
    case MCPHost::State::running:
        dot->setColor(DS::Color::success);
        status_->setText(QStringLiteral("MCP server running"));
        break;
    case MCPHost::State::starting:
        dot->setColor(DS::Color::warning);
        status_->setText(QStringLiteral("MCP server starting\u2026"));
        break;
    case MCPHost::State::failed:
        dot->setColor(DS::Color::guide);
        status_->setText(QStringLiteral("MCP server failed: ") + QString::fromStdString(host_->failure()));
        break;
    case MCPHost::State::stopped:
        dot->setColor(DS::Color::textTertiary);
        status_->setText(QStringLiteral("MCP server not running"));
        break;
    }
    const bool running = state == MCPHost::State::running;
    address_->setText(running ? QString::fromStdString(MCPHost::endpointURL(host_->listeningPort()))
                              : QString());
    addressRow_->setVisible(running);
    if (running) {
        std::vector<std::pair<double, std::string>> seen;
        for (const auto& [name, at] : host_->clients()) {
            seen.emplace_back(at, name);
        }
        // The latest first: the one a person just connected is the one they look for.
        std::sort(seen.begin(), seen.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QStringList names;
        for (const auto& [at, name] : seen) {
            names << QString::fromStdString(name);
        }
        clients_->setText(names.isEmpty() ? QStringLiteral("No agent has connected yet.")
                                          : QStringLiteral("Connected: ") + names.join(QStringLiteral(", ")));
    }
    clients_->setVisible(running);

    for (auto& [agent, row] : rows_) {
        const bool answering = runner_ && runner_->isAnswering(agent);
        const bool available = runner_ && runner_->available().contains(agent);
        row.toggle->setOn(answering);
        // An agent that answers can always be stopped, found or not.
        row.toggle->setEnabled(runner_ && (available || answering));
        // Without a runner the server's line says enough.
        QString detail;
        if (runner_ && !runner_->launcher && !answering) {
            // Nothing here knows how to start the agent's tool on its own: an agent connected to the
            // server still reads the mentions itself (its tools tell it of new ones).
            detail = QStringLiteral("Answers mentions while connected");
        } else if (runner_ && !available) {
            detail = QStringLiteral("Not installed");
        } else if (runner_) {
            detail = work(runner_->jobs(), agent);
        }
        row.detail->setText(detail);
        row.detail->setVisible(!detail.isEmpty());
    }
}

MiniSwitch* MCPSection::answerSwitch(AgentSetup::Agent agent) const {
    const auto it = rows_.find(agent);
    return it == rows_.end() ? nullptr : it->second.toggle;
}

QLabel* MCPSection::detailLabel(AgentSetup::Agent agent) const {
    const auto it = rows_.find(agent);
    return it == rows_.end() ? nullptr : it->second.detail;
}

} // namespace pelto
