/*
 * Builds a form of edit fields and check boxes, each bound by reference to one member of the
 * panel, so that typing changes the member at once. setValues and values copy all members to and
 * from a RecoValues. showAll writes the members into the fields it finds by object name, with
 * signals blocked so that the rounded display text does not flow back into the members. The
 * constructor fills the members before any field exists, because each field takes its starting
 * text from its member.
 */
#include "recognition/outside/recoParams.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>
#include <cmath>
#include <functional>

float panelNumber(const QString &text) {
  bool ok = false;
  const double v = text.trimmed().toDouble(&ok);
  return ok && std::isfinite(v) && std::fabs(v) < 3e38 ? (float)v : 0.0f;
}

namespace {

// One edit field bound to a float: every text change sets it, Return shows
// it with `decimals` decimals.
QLineEdit *floatField(QFormLayout *form, const QString &label, const char *name, float &value,
                      int decimals) {
  QLineEdit *ed = new QLineEdit(QString::number(value, 'f', decimals));
  ed->setObjectName(name);
  // The lambda holds a reference to the member, which must outlive the field; each keystroke
  // stores the parsed text.
  QObject::connect(ed, &QLineEdit::textChanged, [&value](const QString &t) { value = panelNumber(t); });
  // The setText here is not blocked, so textChanged then stores the formatted text: with two
  // decimals, a member of 1.2345 becomes 1.23.
  QObject::connect(ed, &QLineEdit::returnPressed,
                   [ed, &value, decimals]() { ed->setText(QString::number(value, 'f', decimals)); });
  form->addRow(label, ed);
  return ed;
}

QLineEdit *intField(QFormLayout *form, const QString &label, const char *name, int &value) {
  QLineEdit *ed = new QLineEdit(QString::number(value));
  ed->setObjectName(name);
  QObject::connect(ed, &QLineEdit::textChanged,
                   [&value](const QString &t) { value = (int)std::lround(panelNumber(t)); });
  form->addRow(label, ed);
  return ed;
}

QCheckBox *flagField(QFormLayout *form, const QString &label, const char *name, bool &value) {
  QCheckBox *box = new QCheckBox(label);
  box->setObjectName(name);
  box->setChecked(value);
  // Any nonzero state, including partially checked, counts as set.
  QObject::connect(box, &QCheckBox::stateChanged, [&value](int s) { value = s != 0; });
  form->addRow(box);
  return box;
}

}  // namespace

RecoGUI::RecoGUI(QWidget *parent, const char *name) : QWidget(parent) {
  if (name) setObjectName(name);
  // At this point showAll finds no fields, so this call only fills the members that the fields
  // below start from.
  setValues(RecoValues());
  QFormLayout *form = new QFormLayout(this);
  floatField(form, "Scale step:", "edScaleStep", m_fScaleStep, 2);
  // Only the scale-range fields are kept, so that the scale slots can reformat them.
  m_edScaleMin = floatField(form, "Min. scale:", "edScaleMin", m_fScaleMin, 2);
  m_edScaleMax = floatField(form, "Max. scale:", "edScaleMax", m_fScaleMax, 2);
  intField(form, "Object width:", "edObjWidth", m_nObjWidth);
  intField(form, "Object height:", "edObjHeight", m_nObjHeight);
  floatField(form, "t_S:", "edThreshold", m_fThreshold, 2);
  floatField(form, "Min. savings:", "edMinSavings", m_fMinSavings, 0);
  floatField(form, "K2/K0:", "edWeightPFig", m_fWeightPFig, 2);
  flagField(form, "Normalise MDL by scale", "chkNormScale", m_bNormScale);
  floatField(form, "Min. norm. scale:", "edNormScaleMin", m_fNormScaleMin, 2);
  flagField(form, "Resample hypotheses", "chkResample", m_bResample);
  floatField(form, "Max. vote weight:", "edMaxVoteWeight", m_fMaxVoteWeight, 2);
  floatField(form, "Exponent factor:", "edExpFactor", m_fExpFactor, 2);
}

RecoValues RecoGUI::values() const {
  RecoValues v;
  v.scaleStep = m_fScaleStep;
  v.scaleMin = m_fScaleMin;
  v.scaleMax = m_fScaleMax;
  v.objWidth = m_nObjWidth;
  v.objHeight = m_nObjHeight;
  v.threshold = m_fThreshold;
  v.minSavings = m_fMinSavings;
  v.weightPFig = m_fWeightPFig;
  v.normalizeScale = m_bNormScale;
  v.normScaleMin = m_fNormScaleMin;
  v.resample = m_bResample;
  v.maxVoteWeight = m_fMaxVoteWeight;
  v.exponentFactor = m_fExpFactor;
  return v;
}

void RecoGUI::setValues(const RecoValues &v) {
  m_fScaleStep = v.scaleStep;
  m_fScaleMin = v.scaleMin;
  m_fScaleMax = v.scaleMax;
  m_nObjWidth = v.objWidth;
  m_nObjHeight = v.objHeight;
  m_fThreshold = v.threshold;
  m_fMinSavings = v.minSavings;
  m_fWeightPFig = v.weightPFig;
  m_bNormScale = v.normalizeScale;
  m_fNormScaleMin = v.normScaleMin;
  m_bResample = v.resample;
  m_fMaxVoteWeight = v.maxVoteWeight;
  m_fExpFactor = v.exponentFactor;
  showAll();
}

// Shows the members in the fields (the fields then set them again from the
// formatted text, which is what the panel keeps).
void RecoGUI::showAll() {
  const std::pair<const char *, QString> texts[] = {
      {"edScaleStep", QString::number(m_fScaleStep, 'f', 2)},
      {"edScaleMin", QString::number(m_fScaleMin, 'f', 2)},
      {"edScaleMax", QString::number(m_fScaleMax, 'f', 2)},
      {"edObjWidth", QString::number(m_nObjWidth)},
      {"edObjHeight", QString::number(m_nObjHeight)},
      {"edThreshold", QString::number(m_fThreshold, 'f', 2)},
      {"edMinSavings", QString::number(m_fMinSavings, 'f', 0)},
      {"edWeightPFig", QString::number(m_fWeightPFig, 'f', 2)},
      {"edNormScaleMin", QString::number(m_fNormScaleMin, 'f', 2)},
      {"edMaxVoteWeight", QString::number(m_fMaxVoteWeight, 'f', 2)},
      {"edExpFactor", QString::number(m_fExpFactor, 'f', 2)},
  };
  // The members stay exact: the fields only display them.
  const RecoValues keep = values();
  // With signals blocked, a member of 1.2345 stays exact while its field shows 1.23; a field that
  // is not found is skipped.
  for (const auto &t : texts)
    if (QLineEdit *ed = findChild<QLineEdit *>(t.first)) {
      ed->blockSignals(true);
      ed->setText(t.second);
      ed->blockSignals(false);
    }
  if (QCheckBox *b = findChild<QCheckBox *>("chkNormScale")) {
    b->blockSignals(true);
    b->setChecked(keep.normalizeScale);
    b->blockSignals(false);
  }
  if (QCheckBox *b = findChild<QCheckBox *>("chkResample")) {
    b->blockSignals(true);
    b->setChecked(keep.resample);
    b->blockSignals(false);
  }
}

// These set the member the same way the bound fields' own handlers do, with a non-number giving 0.
void RecoGUI::slotSetScaleMin(const QString &text) { m_fScaleMin = panelNumber(text); }
void RecoGUI::slotSetScaleMax(const QString &text) { m_fScaleMax = panelNumber(text); }

// Unlike Return in the field, this keeps the member unrounded, because the setText emits no
// textChanged.
void RecoGUI::slotUpdateScaleMin() {
  m_edScaleMin->blockSignals(true);
  m_edScaleMin->setText(QString::number(m_fScaleMin, 'f', 2));
  m_edScaleMin->blockSignals(false);
}

void RecoGUI::slotUpdateScaleMax() {
  m_edScaleMax->blockSignals(true);
  m_edScaleMax->setText(QString::number(m_fScaleMax, 'f', 2));
  m_edScaleMax->blockSignals(false);
}
