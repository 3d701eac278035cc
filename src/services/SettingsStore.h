#pragma once

// The user's settings: a typed key-value store on QSettings. Keys are spelled as the application
// names them ("PeltoStarredFiles", "Pelto.pref.nudgeSmall"). Each value keeps its type (see
// SettingValue.h) by being stored as a small tagged JSON text, so a number comes back a number and
// data comes back data. Every write and removal is announced on `changed`.
//
// A value set by hand or by another program in a plain form is read as text. Numbers read through
// `number` are finite: a stored infinity or NaN reads as no number, so a caller's default applies.
//
// One store per process, owned by the application; tests make their own on a file of their own.

#include "services/SettingValue.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QSettings;

namespace pelto {

class SettingsStore final : public QObject {
    Q_OBJECT
public:
    /// The store of the user's settings file (QSettings' native place for "Pelto").
    explicit SettingsStore(QObject* parent = nullptr);
    /// A store kept in the INI file `path` (tests, tools).
    explicit SettingsStore(const std::string& path, QObject* parent = nullptr);
    ~SettingsStore() override;

    /// The file the settings are kept in.
    [[nodiscard]] std::string fileName() const;

    [[nodiscard]] std::optional<SettingValue> value(const std::string& key) const;
    /// The text `key` is stored as, not decoded: a cheap way to see whether a value changed.
    [[nodiscard]] std::optional<std::string> storedText(const std::string& key) const;
    /// False only when the value of `key` certainly holds none of `texts` in a text, a dictionary key
    /// or JSON data inside it: a look at the stored text that spares decoding the value.
    [[nodiscard]] bool mayHold(const std::string& key, const std::vector<std::string>& texts) const;
    void set(const std::string& key, const SettingValue& value);
    void remove(const std::string& key);
    [[nodiscard]] bool contains(const std::string& key) const;
    [[nodiscard]] std::vector<std::string> keys() const;
    /// Writes pending changes to disk.
    void sync();

    // Typed reads: nothing when the key is missing or holds another type.
    [[nodiscard]] std::optional<bool> boolean(const std::string& key) const;
    /// An integer, or a real number that is a whole number in range.
    [[nodiscard]] std::optional<std::int64_t> integer(const std::string& key) const;
    /// A finite number (integer or real).
    [[nodiscard]] std::optional<double> number(const std::string& key) const;
    [[nodiscard]] std::optional<std::string> string(const std::string& key) const;
    [[nodiscard]] std::optional<SettingDate> date(const std::string& key) const;
    [[nodiscard]] std::optional<SettingData> data(const std::string& key) const;
    [[nodiscard]] std::optional<SettingArray> array(const std::string& key) const;
    [[nodiscard]] std::optional<SettingDictionary> dictionary(const std::string& key) const;

    /// The tagged text a value is stored as, and back (nothing for a text of no known form).
    [[nodiscard]] static std::string encode(const SettingValue& value);
    [[nodiscard]] static std::optional<SettingValue> decode(const std::string& text);

Q_SIGNALS:
    void changed(const QString& key);

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace pelto
