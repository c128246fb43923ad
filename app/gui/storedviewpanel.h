#pragma once
#include <QObject>

namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

class ChannelTableModel;
struct PackageFilter;

// The saved table of the chosen satellite, narrowed by «Применить фильтр» to
// the «НТВ» and «Триколор» packages.
class StoredViewPanel : public QObject {
  Q_OBJECT
 public:
  StoredViewPanel(Ui::TMainF& ui, ChannelTableModel& model);

  PackageFilter filter() const;
  void show();           // the chosen satellite's saved table, from its top
  void filterToggled();  // the package boxes follow the filter box, then show()

 private:
  Ui::TMainF& ui_;
  ChannelTableModel& model_;
};

}  // namespace tevrin
