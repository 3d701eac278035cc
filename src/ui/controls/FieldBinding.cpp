#include "ui/controls/FieldBinding.h"

#include "core/model/TokenCategory.h"
#include "core/model/VariableValue.h"
#include "ui/controls/SlashName.h"

#include <algorithm>
#include <vector>

namespace pelto {

namespace {

/// The category prefixes, longest first (a stable sort keeps the declaration order among equals), so
/// "font-weight" is tried before "font".
const std::vector<QString>& prefixesLongestFirst() {
    static const std::vector<QString> prefixes = [] {
        std::vector<QString> out;
        for (const TokenCategory category : creatableTokenCategories()) {
            const std::string_view p = prefix(category);
            out.push_back(QString::fromUtf8(p.data(), static_cast<qsizetype>(p.size())));
        }
        std::stable_sort(out.begin(), out.end(),
                         [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return out;
    }();
    return prefixes;
}

} // namespace

FieldBinding::FieldBinding(Editor& editor, std::string key, const BoundNames& bound, VariableType type,
                           std::optional<std::vector<NodeID>> ids)
    : FieldBinding(editor, std::vector<std::string>{std::move(key)}, bound, type, std::move(ids)) {}

FieldBinding::FieldBinding(Editor& editor, std::vector<std::string> keys, const BoundNames& bound,
                           VariableType type, std::optional<std::vector<NodeID>> ids)
    : editor(&editor), key(keys.empty() ? std::string() : keys.front()), keys(std::move(keys)), type(type),
      ids(std::move(ids)) {
    const auto entry = [&](const std::string& k) {
        const auto it = bound.find(k);
        return it == bound.end() ? std::nullopt : std::optional(it->second);
    };
    if (this->keys.empty())
        return;
    name = entry(this->keys.front());
    for (const std::string& k : this->keys)
        if (entry(k) != name) {
            name.reset();
            break;
        }
}

QString FieldBinding::shortName(const QString& name) {
    const QString leaf = SlashName::leaf(name);
    for (const QString& p : prefixesLongestFirst()) {
        if (leaf.size() > p.size() + 1 && leaf.startsWith(p) && leaf.at(p.size()) == u'-') {
            return leaf.mid(p.size() + 1);
        }
    }
    return leaf;
}

} // namespace pelto
