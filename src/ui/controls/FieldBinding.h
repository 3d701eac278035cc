#pragma once

// What binding a design token to a field acts on, and how a bound token is named in the field.

#include <QString>

namespace pelto {

struct FieldBinding {
    /// The name a field shows for the token `name`: its leaf without the longest category prefix and
    /// its hyphen ("font-weight-bold" → "bold", "text-lg" → "lg"); a leaf that is only a prefix and a
    /// hyphen ("spacing-") stays whole.
    [[nodiscard]] static QString shortName(const QString& name);
};

} // namespace pelto
