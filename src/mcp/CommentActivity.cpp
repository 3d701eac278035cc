#include "mcp/CommentActivity.h"

#include <algorithm>
#include <utility>

namespace pelto {

std::optional<std::string> CommentActivity::Steps::step(const std::string& tool) {
    static const std::pair<const char*, const char*> table[] = {
        {"get_comments", reading},
        {"get_screenshot", looking},
        {"get_basic_info", "Reading the design"},
        {"get_selection", "Reading the design"},
        {"get_tree", "Reading the design"},
        {"get_node", "Reading the design"},
        {"find_nodes", "Reading the design"},
        {"get_pages", "Reading the design"},
        {"get_variables", "Reading the design"},
        {"get_briefing", "Reading the brief"},
        {"create_nodes", "Adding layers"},
        {"update_nodes", "Changing layers"},
        {"delete_nodes", "Removing layers"},
        {"move_nodes", "Arranging layers"},
        {"duplicate_nodes", "Duplicating layers"},
        {"set_variables", "Updating variables"},
        {"set_briefing", "Updating the brief"},
    };
    for (const auto& [name, text] : table)
        if (tool == name)
            return std::string(text);
    return std::nullopt;
}

CommentActivity& CommentActivity::shared() {
    static CommentActivity* instance = new CommentActivity;
    return *instance;
}

const CommentActivity::Work* CommentActivity::work(const std::string& thread,
                                                   const std::string& agent) const {
    auto t = working_.find(thread);
    if (t == working_.end())
        return nullptr;
    auto a = t->second.find(agent);
    return a == t->second.end() ? nullptr : &a->second;
}

void CommentActivity::prune(double now) {
    bool any = false;
    for (auto t = working_.begin(); t != working_.end();) {
        any |= std::erase_if(t->second,
                             [&](const auto& e) { return now - e.second.lastActive >= staleAfter; }) > 0;
        t = t->second.empty() ? working_.erase(t) : std::next(t);
    }
    if (any)
        Q_EMIT changed();
}

void CommentActivity::begin(const std::string& thread, const std::string& agent, bool focused,
                            const std::string& step, double now) {
    working_[thread][agent] = Work{now, now, step, focused};
    Q_EMIT changed();
}

void CommentActivity::touch(const std::string& agent, const std::vector<std::string>& threads,
                            const std::optional<std::string>& step, double now) {
    prune(now);
    std::vector<Work*> records;
    for (const std::string& thread : threads)
        if (auto t = working_.find(thread); t != working_.end())
            if (auto a = t->second.find(agent); a != t->second.end())
                records.push_back(&a->second);
    bool any = false;
    for (Work* w : records) {
        // An agent busy on several threads is only shown working on the one it was sent to.
        if (!w->focused && records.size() != 1)
            continue;
        w->lastActive = now;
        if (step)
            w->step = *step;
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

bool CommentActivity::refresh(const std::string& thread, const std::string& agent, double window,
                              double focusedWindow, double now) {
    auto t = working_.find(thread);
    if (t == working_.end())
        return false;
    auto a = t->second.find(agent);
    if (a == t->second.end() || now - a->second.lastActive >= (a->second.focused ? focusedWindow : window))
        return false;
    a->second.lastActive = now;
    a->second.focused = true;
    Q_EMIT changed();
    return true;
}

void CommentActivity::end(const std::string& thread, const std::string& agent) {
    auto t = working_.find(thread);
    if (t == working_.end() || t->second.erase(agent) == 0)
        return;
    if (t->second.empty())
        working_.erase(t);
    Q_EMIT changed();
}

void CommentActivity::clear() {
    if (working_.empty())
        return;
    working_.clear();
    Q_EMIT changed();
}

} // namespace pelto
