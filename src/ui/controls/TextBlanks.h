#pragma once

// The blanks that the form controls trim from typed numbers and names: the Unicode space separators
// and the horizontal tab. Line breaks are not blanks here: a name that holds one keeps it.

#include <QChar>
#include <QString>

namespace pelto {

[[nodiscard]] inline bool isBlank(char32_t c) {
    return c == U'\t' || QChar::category(c) == QChar::Separator_Space;
}

/// `s` without blanks at either end.
[[nodiscard]] inline QString trimmedBlanks(const QString& s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && isBlank(s.at(begin).unicode())) {
        ++begin;
    }
    while (end > begin && isBlank(s.at(end - 1).unicode())) {
        --end;
    }
    return s.mid(begin, end - begin);
}

} // namespace pelto
