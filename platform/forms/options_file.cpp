/*
 * Stores flags, texts and lists of byte strings in an INI file through QSettings. The object
 * itself holds only the folder and file name; each read or write opens its own QSettings on the
 * current path. Texts and list values travel as QByteArray, so bytes that are not valid UTF-8 come
 * back unchanged.
 */
#include "platform/forms/options_file.h"

#include <QByteArray>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

#include "platform/forms/qt_support.h"

namespace forms {
namespace {

// Without sync() the settings would be written later, at the latest by the destructor, where a
// failure could no longer be reported to the caller.
bool Written(QSettings& file) {
  file.sync();
  return file.status() == QSettings::NoError;
}

}  // namespace

TOptionsFile::TOptionsFile(std::string folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

std::string TOptionsFile::Path() const {
  return FromQt(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)) + "/" +
         folder_ + "/" + fileName_;
}

std::optional<bool> TOptionsFile::ReadFlag(std::string_view key) const {
  const QVariant value = QSettings(ToQt(Path()), QSettings::IniFormat).value(ToQt(key));
  // A missing key gives an invalid value, which becomes nullopt, so the caller can tell it from a
  // stored false.
  if (!value.isValid() || !value.canConvert<bool>()) return std::nullopt;
  return value.toBool();
}

std::optional<std::string> TOptionsFile::ReadText(std::string_view key) const {
  const QVariant value = QSettings(ToQt(Path()), QSettings::IniFormat).value(ToQt(key));
  if (!value.isValid() || !value.canConvert<QByteArray>()) return std::nullopt;
  const QByteArray bytes = value.toByteArray();
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::vector<std::string> TOptionsFile::ReadList(std::string_view key) const {
  std::vector<std::string> values;
  // Byte arrays keep every byte; the file writes them as @ByteArray(...).
  const QSettings file(ToQt(Path()), QSettings::IniFormat);
  // A missing key gives an invalid value, whose toList() is empty, so the loop does not run.
  for (const QVariant& value : file.value(ToQt(key)).toList()) {
    const QByteArray bytes = value.toByteArray();
    values.emplace_back(bytes.constData(), static_cast<std::size_t>(bytes.size()));
  }
  return values;
}

bool TOptionsFile::Write(const OptionValues& values) const {
  QSettings file(ToQt(Path()), QSettings::IniFormat);
  for (const auto& [key, value] : values.flags) file.setValue(ToQt(key), value);
  for (const auto& [key, text] : values.texts) {
    file.setValue(ToQt(key), QByteArray(text.data(), static_cast<qsizetype>(text.size())));
  }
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
