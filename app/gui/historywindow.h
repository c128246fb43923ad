#pragma once
#include <QDialog>
#include <QTimer>

#include <memory>

class QFileSystemWatcher;
namespace Ui {
class THistoryF;
}  // namespace Ui

namespace tevrin {

class HistoryFilter;
class HistoryModel;

// «История изменений»: the change history newest first, with a satellite
// filter, a kind filter and a text search. It reads the history as
// `tevrin-cli changes` does and follows it while it is open, whoever writes.
class THistoryF : public QDialog {
  Q_OBJECT
 public:
  explicit THistoryF(QWidget* parent = nullptr);
  ~THistoryF() override;

  // Shows the window with the satellite chosen (empty: all) and reads the
  // history anew.
  void showFor(const QString& satellite);
  void reload();
  int shownRows() const;

 private:
  void chooseSatellite(const QString& satellite);
  void watchTheFolder();
  void filtersChanged();

  std::unique_ptr<Ui::THistoryF> ui_;
  HistoryModel* model_;
  HistoryFilter* filter_;
  QFileSystemWatcher* watcher_;
  QTimer settle_;  // a burst of file events reads the history once
  QString damage_;
};

}  // namespace tevrin
