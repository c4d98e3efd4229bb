#ifndef RECOGNITION_OUTSIDE_RECOPARAMS_H
#define RECOGNITION_OUTSIDE_RECOPARAMS_H

// A detector's recognition-parameter panel (RecoGUI) and the handle the
// program passes around for it (RecoParams). Each value is a plain member;
// its edit field sets it on every text change (a text that is not a number
// gives 0) and shows it again, formatted, on Return.

#include <QString>
#include <QWidget>

#include "recognition/outside/model/recoSettings.h"

class QLineEdit;
class QCheckBox;

class RecoGUI : public QWidget {
  Q_OBJECT
 public:
  explicit RecoGUI(QWidget *parent = nullptr, const char *name = nullptr);

  float m_fScaleStep;
  float m_fScaleMin;
  float m_fScaleMax;
  int m_nObjWidth;
  int m_nObjHeight;
  float m_fThreshold;      // "t_S"
  float m_fMinSavings;
  float m_fWeightPFig;     // K2/K0
  bool m_bNormScale;
  float m_fNormScaleMin;
  bool m_bResample;
  float m_fMaxVoteWeight;
  float m_fExpFactor;

  RecoValues values() const;
  // Takes every value and shows it.
  void setValues(const RecoValues &v);

 public slots:
  void slotSetScaleMin(const QString &text);
  void slotUpdateScaleMin();
  void slotSetScaleMax(const QString &text);
  void slotUpdateScaleMax();

 private:
  QLineEdit *m_edScaleMin;
  QLineEdit *m_edScaleMax;
  void showAll();
};

// A copyable handle to one RecoGUI panel.
class RecoParams {
 public:
  RecoParams() = default;
  explicit RecoParams(RecoGUI *gui) : m_gui(gui) {}
  RecoGUI *params() const { return m_gui; }
  void setParams(RecoGUI *gui) { m_gui = gui; }

 private:
  RecoGUI *m_gui = nullptr;
};

// A number from an edit field's text: 0 when it is not a finite number.
float panelNumber(const QString &text);

#endif
