/*
 * Each read or write builds its own QSettings object on the options file, and none is kept between
 * calls. Reads fall back to a default or an empty list; the writers set their values first and
 * then go through one sync, whose status becomes the result.
 */
#include "platform/forms/user_options.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "platform/forms/qt_support.h"

namespace forms {
namespace {

QSettings OptionsFile() { return {ToQt(UserOptionsPath()), QSettings::IniFormat}; }

// The sync writes now, while the status can still be asked for; left to the destructor, a failed
// write would go unnoticed.
bool Written(QSettings& file) {
  file.sync();
  return file.status() == QSettings::NoError;
}

}  // namespace

std::string UserOptionsPath() {
  return FromQt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) +
         "/vovaredu/options.conf";
}

bool ReadBoolOption(std::string_view key, bool fallback) {
  const QVariant value = OptionsFile().value(ToQt(key));
  if (!value.isValid() || !value.canConvert<bool>()) return fallback;
  return value.toBool();
}

std::vector<std::string> ReadListOption(std::string_view key) {
  std::vector<std::string> values;
  // Byte arrays keep every byte; the file writes them as @ByteArray(...).
  for (const QVariant& value : OptionsFile().value(ToQt(key)).toList()) {
    const QByteArray bytes = value.toByteArray();
    // The length is passed because a stored value may contain zero bytes, at which a plain C
    // string would end.
    values.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return values;
}

bool WriteBoolOption(std::string_view key, bool value) {
  QSettings file = OptionsFile();
  file.setValue(ToQt(key), value);
  return Written(file);
}

bool WriteListOption(std::string_view key, const std::vector<std::string>& values) {
  return WriteOptions({{}, {{std::string(key), values}}});
}

bool WriteOptions(const OptionValues& values) {
  QSettings file = OptionsFile();
  for (const auto& [key, value] : values.flags) file.setValue(ToQt(key), value);
  for (const auto& [key, list] : values.lists) {
    QVariantList bytes;
    for (const std::string& value : list) {
      bytes.append(QByteArray(value.data(), static_cast<qsizetype>(value.size())));
    }
    file.setValue(ToQt(key), bytes);
  }
  return Written(file);
}

}  // namespace forms
