#!/usr/bin/env bash
# The floors of the tree: every file includes only from its own folder's floor
# or below, and no core file (outside app/, cli/ and the gui folders) shows
# anything: no widget header, no message service. Installs nothing.
#
#   floor 0  base/                      paths, files, profile, code pages, errors, signals
#   floor 1  table/  web/               channel rows and saved tables; the banner's rules
#   floor 2  scan/                      catalogue, download, page text, parser
#   floor 3  jobs/                      scan-compare-save, batch, watch, change log
#   floor 4  cli/  app/                 the command line; the window and its settings
#
# A gui folder (scan/gui, web/gui, web/engine) stands on its own folder and
# below, and may use the window's shared look in app/gui (fonts, pictures,
# skin, text fitting). cli/ uses app/settings.h and nothing else of app/.
# Tests, benchmarks, fuzz targets and tools/ stand on everything.
set -uo pipefail
cd "$(dirname "$0")/.."

floor_of() {
  case "$1" in
    base/*) echo 0 ;;
    table/*|web/*) echo 1 ;;
    scan/*) echo 2 ;;
    jobs/*) echo 3 ;;
    cli/*|app/*) echo 4 ;;
    *) echo "" ;;
  esac
}

folder_of() { # the top folder, or the gui folder a file is in
  case "$1" in
    web/engine/*) echo web/gui ;; # the web view module implements the pane's interface
    */gui/*) dirname "$1" ;;
    *) echo "${1%%/*}" ;;
  esac
}

shared_look='^app/gui/(fonts|pictures|skin|textfit)\.h$'
widget_headers='^<(QtWidgets/.*|QtWidgets|QWidget|QApplication|QMessageBox|QDialog|QMainWindow|QLabel|QPushButton|QAbstractButton|QStyle|QMenu|QAction|QFrame|QTableView|QTreeView|QListView|QComboBox|QCheckBox|QLineEdit|QProgressBar|QScrollBar|QHeaderView|QGroupBox)>$'

failures=0
fail() {
  echo "layers: $1" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  own=$(floor_of "$file")
  [ -n "$own" ] || continue
  folder=$(folder_of "$file")
  gui=0
  case "$file" in */gui/*|web/engine/*|app/*) gui=1 ;; esac
  core=1
  case "$file" in */gui/*|web/engine/*|app/*|cli/*) core=0 ;; esac
  while IFS= read -r line; do
    number=${line%%:*}
    header=$(sed -E 's/^[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*//' <<<"$line")
    where="$file:$number includes $header"
    if [ "${header:0:1}" = "<" ]; then
      if [ "$core" = 1 ] && grep -Eq "$widget_headers" <<<"$header"; then
        fail "$where: a core file shows nothing"
      fi
      continue
    fi
    target=${header//\"/}
    if [ "$core" = 1 ] && [ "$target" = "app/messages.h" ]; then
      fail "$where: a core file tells the user nothing itself"
      continue
    fi
    theirs=$(floor_of "$target")
    [ -n "$theirs" ] || continue # the build's own headers (ui_*.h, moc)
    if [ "$(folder_of "$target")" = "$folder" ]; then continue; fi
    case "$target" in */gui/*|web/engine/*)
      # Another folder's widgets: only the window (app/) puts them together,
      # and every gui folder may use the shared look.
      if [ "$gui" = 1 ] && { [[ "$file" == app/* ]] || [[ "$target" =~ $shared_look ]]; }; then continue; fi
      fail "$where: widgets of another folder"
      continue
      ;;
    esac
    if [[ "$file" == cli/* ]] && [[ "$target" == app/* ]]; then
      [ "$target" = "app/settings.h" ] || fail "$where: the command line uses only app/settings.h of app/"
      continue
    fi
    if [ "$theirs" -gt "$own" ]; then
      fail "$where: floor $theirs is above floor $own"
    elif [ "$theirs" -eq "$own" ] && [ "${target%%/*}" != "${file%%/*}" ]; then
      fail "$where: a sibling folder on the same floor"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file")
  if [ "$core" = 1 ] && grep -nE '\bMessages\(\)' "$file" >/dev/null; then
    fail "$file: a core file calls the message service"
  fi
done < <(git ls-files '*.cpp' '*.h')

if [ "$failures" -gt 0 ]; then
  echo "layers: $failures include(s) against the floors" >&2
  exit 1
fi
echo "layers: every include stands on its own floor or below"
