#pragma once
#include "jobs/changelog.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QSortFilterProxyModel>
#include <QString>

#include <optional>
#include <vector>

namespace tevrin {

// The history as the window lists it: a row a change, newest first.
class HistoryModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  enum Column { kWhen, kSatellite, kKind, kChannel, kDetails, kSource, kColumnCount };
  static constexpr int kTypeRole = Qt::UserRole;  // the change's ChangeType as an int

  using QAbstractTableModel::QAbstractTableModel;

  // Replaces the rows by the changes of `entries`, taken newest first.
  void setEntries(const std::vector<ChangeEntry>& entries);
  QStringList satellites() const;  // those with a change, in catalogue-free alphabetical order

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  struct Row {
    QDateTime time;
    QString satellite, source;
    TypedChange change;
  };
  std::vector<Row> rows_;
};

// The window's filters: one satellite or all, one kind or all, and a text
// found in the satellite, the channel or the details, whatever its case.
class HistoryFilter : public QSortFilterProxyModel {
  Q_OBJECT
 public:
  using QSortFilterProxyModel::QSortFilterProxyModel;
  void setSatellite(const QString& satellite);  // empty: all
  void setKind(std::optional<ChangeType> kind);
  void setText(const QString& text);

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  QString satellite_, text_;
  std::optional<ChangeType> kind_;
};

}  // namespace tevrin
