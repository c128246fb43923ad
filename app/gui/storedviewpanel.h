#pragma once
#include <QObject>

namespace Ui {
class TMainF;
}  // namespace Ui

namespace tevrin {

class ChannelTable;
struct PackageFilter;

// The saved table of the chosen satellite, narrowed by «Применить фильтр» to
// the «НТВ» and «Триколор» packages.
class StoredViewPanel : public QObject {
  Q_OBJECT
 public:
  StoredViewPanel(Ui::TMainF& ui, ChannelTable& model);

  PackageFilter filter() const;
  void show();           // the chosen satellite's saved table, from its top
  void filterToggled();  // the package boxes follow the filter box

 private:
  Ui::TMainF& ui_;
  ChannelTable& model_;
};

}  // namespace tevrin
