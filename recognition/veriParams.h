#ifndef RECOGNITION_VERIPARAMS_H
#define RECOGNITION_VERIPARAMS_H

// Settings of the hypothesis verification: the panel VeriGUI in the main
// window holds them, and the rest of the program reaches the panel through a
// VeriParams handle. Every edit sets its value on each text change (a text
// that is not a number gives 0); Return rewrites the edit in its format.

#include <QString>
#include <QWidget>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class VeriGUI : public QWidget {
  Q_OBJECT
public:
  VeriGUI(QWidget *parent, const char *name);

  QRadioButton *m_rbChamfer;
  bool m_bDoVerif;
  int m_nVerifMethod; // 0: chamfer matching
  float m_fVerMinPFig;
  float m_fVerWeightPFig;
  float m_fVerChAlpha;
  float m_fVerChThresh;
  float m_fTemplateScale;

public slots:
  void slotSetDoVerifOnOff(int state);
  void slotSelectVerifMethod(int state);
  void slotSetVerMinPFig(const QString &text);
  void slotSetVerWeightPFig(const QString &text);
  void slotSetVerChAlpha(const QString &text);
  void slotSetVerChThresh(const QString &text);
  void slotSetTemplateScale(const QString &text);
  void slotUpdateVerMinPFig();
  void slotUpdateVerWeightPFig();
  void slotUpdateVerChAlpha();
  void slotUpdateVerChThresh();
  void slotUpdateTemplateScale();

signals:
  void sigVerMinPFigChanged(const QString &text);
  void sigVerWeightPFigChanged(const QString &text);
  void sigVerChAlphaChanged(const QString &text);
  void sigVerChThreshChanged(const QString &text);
  void sigTemplateScaleChanged(const QString &text);

private:
  // Reads the edit's text into value and wires text changes, Return and the
  // rewrite signal.
  void wireEdit(QLineEdit *edit, float &value, void (VeriGUI::*setSlot)(const QString &),
                void (VeriGUI::*updateSlot)(), void (VeriGUI::*signal)(const QString &));
};

// A handle to the one verification panel; copies share the panel and do not
// own it (it is a child of the main window).
class VeriParams {
public:
  VeriParams() : m_guiVeri(nullptr) {}
  VeriParams(const VeriParams &other) : m_guiVeri(other.m_guiVeri) {}
  VeriParams &operator=(const VeriParams &other) {
    copyFrom(other);
    return *this;
  }
  void copyFrom(const VeriParams &other) { m_guiVeri = other.m_guiVeri; }

  // Creates the panel; a second call reports the error and returns null.
  VeriGUI *createGUI(QWidget *parent, const char *name);
  // The panel; it must have been created.
  VeriGUI *params() const;

private:
  VeriGUI *m_guiVeri;
};

#endif
