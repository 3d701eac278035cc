#pragma once

// The agents block of the Design tab with nothing selected: the MCP server's state and the address
// agents connect to (with a button that copies it), the clients that connected in this launch, and
// one row per known agent tool with its icon, its @mention name and an "Answer mentions" switch that
// lets the agent runner answer comments mentioning it. A switch is greyed, with the reason under it,
// while the agent's tool is not installed on this machine (one that is on can still be turned off); under
// an agent the runner's work for it shows (waiting, queued, answering).
//
// The block follows the host and the runner through their signals and never edits the document, so
// it stays usable in a view-only document. Which agents answer lasts for the runner's life (this
// launch): nothing stores it.

#include "editor/AgentSetup.h"

#include <QPointer>
#include <QWidget>

#include <map>

class QLabel;

namespace pelto {

class AgentRunner;
class IconButton;
class InspectorSection;
class MCPHost;
class MiniSwitch;

class MCPSection final : public QWidget {
public:
    explicit MCPSection(QWidget* parent = nullptr);
    ~MCPSection() override;

    /// The shared host and runner; none of either shows the server as not started and no agent
    /// rows' switches work. Looks up which agent tools are on this machine.
    void setServices(MCPHost* host, AgentRunner* runner);

    [[nodiscard]] QLabel& statusLabel() const { return *status_; }
    [[nodiscard]] QLabel& addressLabel() const { return *address_; }
    [[nodiscard]] IconButton& copyButton() const { return *copy_; }
    [[nodiscard]] QLabel& clientsLabel() const { return *clients_; }
    /// The agent's switch and the line under its row (reason or work); none for `other`.
    [[nodiscard]] MiniSwitch* answerSwitch(AgentSetup::Agent agent) const;
    [[nodiscard]] QLabel* detailLabel(AgentSetup::Agent agent) const;

protected:
    /// Agent tools may have been installed meanwhile: the rows look again when shown.
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        MiniSwitch* toggle = nullptr;
        QLabel* detail = nullptr;
    };
    QWidget* build();
    void refresh();
    void lookForTools();

    QPointer<MCPHost> host_;
    QPointer<AgentRunner> runner_;
    QMetaObject::Connection hostState_;
    QMetaObject::Connection hostClients_;
    QMetaObject::Connection runnerChanged_;
    InspectorSection* section_;
    QWidget* dot_ = nullptr;
    QLabel* status_ = nullptr;
    QWidget* addressRow_ = nullptr;
    QLabel* address_ = nullptr;
    IconButton* copy_ = nullptr;
    QLabel* clients_ = nullptr;
    std::map<AgentSetup::Agent, Row> rows_;
};

} // namespace pelto
