/*
 * Moves folders and options between the dialog's fields, the current settings and the settings
 * file. A picked or reset folder reaches settings and fields at once, while edited options reach
 * the settings only through a save, which writes the file and loads it back.
 */
#include "ui/option_model.h"

#include "text/tools.h"

namespace boxferry {

OptionFields OpenOptionFields(App& app) {
  OptionFields fields;
  fields.txtPath = app.settings.appPath;
  LoadSettings(app.settings, app.profile, LoadScope::kOptionsOnly);
  fields.checks = app.settings.options;
  return fields;
}

bool SaveOptionFields(App& app, const OptionFields& fields) {
  if (!WriteSettingsFile(app.profile, fields.txtPath[0], fields.txtPath[1], fields.checks)) {
    return false;
  }
  LoadSettings(app.settings, app.profile, LoadScope::kFoldersAndOptions);
  return true;
}

void ChooseFolder(App& app, OptionFields& fields, int index, std::u16string_view picked) {
  std::u16string path(picked);
  const std::u16string trimmed = Trim(path);
  if (trimmed.empty()) return;
  if (trimmed.back() != u'\\') path += u'\\';
  // Any index but 0, even a negative one, means the second folder, so the arrays are not overrun.
  const size_t i = index == 0 ? 0 : 1;
  app.settings.appPath[i] = Trim(path);
  fields.txtPath[i] = app.settings.appPath[i];
}

void ResetFolders(App& app, OptionFields& fields) {
  app.settings.appPath[0] = GetBeckyHomeDir(app.registry);
  fields.txtPath[0] = app.settings.appPath[0];
  app.settings.appPath[1] = GetInfoCarryHomePath(app.registry);
  fields.txtPath[1] = app.settings.appPath[1];
}

}  // namespace boxferry
