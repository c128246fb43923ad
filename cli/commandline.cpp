/*
 * Runs one command line: parses the options, handles help and the base folder, then hands off to
 * the command named in the options. Every failure, whether a CliFailure, a std::exception or
 * anything else thrown, becomes one stderr line and the exit status kExitError.
 */
#include "cli/commandline.h"

#include "base/errors.h"
#include "base/paths.h"
#include "cli/commands.h"
#include "cli/formatters.h"
#include "jobs/batchscan.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

namespace tevrin::cli {

int RunCommandLine(const QStringList& arguments) {
  try {
    const Options o = ParseOptions(arguments);
    if (o.help) {
      WriteOut(HelpText().toUtf8());
      return kExitSame;
    }
    // The folder is checked and set as the program's own folder before any command runs, so every
    // command's file paths resolve against it.
    if (!o.base.isEmpty()) {
      if (!QFileInfo(o.base).isDir())
        throw CliFailure{QStringLiteral("каталог не найден: ") + QDir::toNativeSeparators(o.base)};
      SetExeDirOverride(o.base);
    }
    // What a killed run left in the tool's folder goes before this run adds its own.
    if (o.command == u"scan" || o.command == u"watch") RemoveStaleLitter();
    if (o.command == u"list") return ListCommand(o);
    if (o.command == u"scan") return ScanCommand(o);
    if (o.command == u"show") return ShowCommand(o);
    if (o.command == u"watch") return WatchCommand(o);
    if (o.command == u"changes") return ChangesCommand(o);
    if (o.command.isEmpty()) throw CliFailure{QStringLiteral("не указана команда (tevrin-cli --help)")};
    throw CliFailure{QStringLiteral("неизвестная команда \"%1\" (tevrin-cli --help)").arg(o.command)};
  } catch (const CliFailure& failure) {
    PrintError(failure.text);
  } catch (const std::exception& e) {
    PrintError(ErrorDisplayText(e));
  } catch (...) {
    PrintError(QStringLiteral("неизвестная ошибка"));
  }
  return kExitError;
}

}  // namespace tevrin::cli
