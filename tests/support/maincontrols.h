/*
 * Gives tests typed pointers to the main window's controls, found by object name. Named searches
 * the window's descendants for one object of the given type and name and ends the whole run
 * through qFatal when none matches, so a renamed or retyped control stops the tests at lookup
 * instead of leaving a null pointer for later. MainControls resolves every pointer once, in its
 * constructor, and Controls returns a fresh set by value. The pointers are not owned; they stay
 * valid only while the window and those children live.
 */
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

namespace tevrin::test {

// A control of a window by its name in the layout, as a user or a screen
// reader finds it; a name the window lacks fails the test at once.
template <typename T>
T* Named(const QWidget& window, const char* name) {
  // findChild searches recursively, so the control may sit deep inside group boxes or panels; an
  // object with the right name but another type is not found either.
  T* control = window.findChild<T*>(QString::fromLatin1(name));
  // qFatal ends the process rather than failing one test slot, since a missing name means the
  // window's layout no longer matches any of the tests that use these controls.
  if (!control) qFatal("no control %s", name);
  return control;
}

// The main window's controls.
struct MainControls {
  // Each lookup runs here, in the order the members are declared; the first name the window lacks
  // ends the run before any test code touches a control.
  explicit MainControls(const QWidget& w)
      : GroupBox1(Named<QGroupBox>(w, "GroupBox1")),
        GroupBoxTabl(Named<QGroupBox>(w, "GroupBoxTabl")),
        Label1(Named<QLabel>(w, "Label1")),
        CmbBoxURL(Named<QComboBox>(w, "CmbBoxURL")),
        Label2(Named<QLabel>(w, "Label2")),
        sLabel1(Named<QLabel>(w, "sLabel1")),
        CheckBoxRus(Named<QCheckBox>(w, "CheckBoxRus")),
        CheckBoxUkr(Named<QCheckBox>(w, "CheckBoxUkr")),
        CheckBoxBel(Named<QCheckBox>(w, "CheckBoxBel")),
        CheckBoxOth(Named<QCheckBox>(w, "CheckBoxOth")),
        EditOther(Named<QLineEdit>(w, "EditOther")),
        sComboBoxColor(Named<QComboBox>(w, "sComboBoxColor")),
        Image1(Named<QLabel>(w, "Image1")),
        Image2(Named<QLabel>(w, "Image2")),
        Image3(Named<QLabel>(w, "Image3")),
        Image4(Named<QLabel>(w, "Image4")),
        CheckBoxFilterON(Named<QCheckBox>(w, "CheckBoxFilterON")),
        CheckBoxNTV(Named<QCheckBox>(w, "CheckBoxNTV")),
        CheckBoxTri(Named<QCheckBox>(w, "CheckBoxTri")),
        LabelURL(Named<QLabel>(w, "LabelURL")),
        Bevel4(Named<QFrame>(w, "Bevel4")),
        ProgressBarReadCash(Named<QProgressBar>(w, "ProgressBarReadCash")),
        BitBtnGo(Named<QPushButton>(w, "BitBtnGo")),
        ListViewOld(Named<QTableView>(w, "ListViewOld")),
        ListViewNew(Named<QTableView>(w, "ListViewNew")),
        Panel1(Named<QFrame>(w, "Panel1")),
        BitBtnExp(Named<QPushButton>(w, "BitBtnExp")),
        BitBtnHistory(Named<QPushButton>(w, "BitBtnHistory")),
        BitBtnSave(Named<QPushButton>(w, "BitBtnSave")),
        BitBtnOpen(Named<QPushButton>(w, "BitBtnOpen")),
        Bevel3(Named<QFrame>(w, "Bevel3")),
        Button1(Named<QPushButton>(w, "Button1")),
        sPanel1(Named<QFrame>(w, "sPanel1")),
        PopupMenuListNew(Named<QMenu>(w, "PopupMenuListNew")),
        N1(Named<QAction>(w, "N1")),
        N2(Named<QAction>(w, "N2")) {}

  QGroupBox* GroupBox1;
  QGroupBox* GroupBoxTabl;
  QLabel* Label1;
  QComboBox* CmbBoxURL;
  QLabel* Label2;
  QLabel* sLabel1;
  QCheckBox* CheckBoxRus;
  QCheckBox* CheckBoxUkr;
  QCheckBox* CheckBoxBel;
  QCheckBox* CheckBoxOth;
  QLineEdit* EditOther;
  QComboBox* sComboBoxColor;
  QLabel* Image1;
  QLabel* Image2;
  QLabel* Image3;
  QLabel* Image4;
  QCheckBox* CheckBoxFilterON;
  QCheckBox* CheckBoxNTV;
  QCheckBox* CheckBoxTri;
  QLabel* LabelURL;
  QFrame* Bevel4;
  QProgressBar* ProgressBarReadCash;
  QPushButton* BitBtnGo;
  QTableView* ListViewOld;
  QTableView* ListViewNew;
  QFrame* Panel1;
  QPushButton* BitBtnExp;
  QPushButton* BitBtnHistory;
  QPushButton* BitBtnSave;
  QPushButton* BitBtnOpen;
  QFrame* Bevel3;
  QPushButton* Button1;
  QFrame* sPanel1;
  // The menu and its actions are found like the widgets, so they must be QObject descendants of
  // the window with these object names.
  QMenu* PopupMenuListNew;
  QAction* N1;
  QAction* N2;
};

// Each call looks the controls up again; a test that replaces widgets should call it anew instead
// of keeping pointers from an earlier call.
inline MainControls Controls(const QWidget& window) { return MainControls(window); }

}  // namespace tevrin::test
