/*
 * Builds the verification panel as three tabs and keeps each setting in a public member that the
 * rest of the program reads directly, while VeriParams hands out the single panel. Each number
 * edit is tied to its member by wireEdit: typing updates the member, Return emits the member in a
 * fixed format, and that signal writes the text back into the edit. The check box and the strategy
 * button group feed their own slots. createGUI must run before params, which asserts that the
 * panel exists.
 */
#include "veriParams.h"

#include "ImageContent/report.h"
#include "recognition/outside/model/recoAssert.h"
#include "recognition/outside/io/textNumbers.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

VeriGUI::VeriGUI(QWidget *parent, const char *name) : QWidget(parent) {
  if (name)
    setObjectName(name);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addSpacing(5);
  auto *tabs = new QTabWidget(this);
  tabs->setObjectName("veri");

  auto *tabwVerif = new QWidget(tabs);
  tabwVerif->setObjectName("tabwVerif");
  auto *tabwHarris = new QWidget(tabs);
  tabwHarris->setObjectName("tabwHarris");
  auto *tabwChamfer = new QWidget(tabs);
  tabwChamfer->setObjectName("tabwChamfer");
  auto *verifLayout = new QVBoxLayout(tabwVerif);
  auto *harrisLayout = new QVBoxLayout(tabwHarris);
  auto *chamferLayout = new QVBoxLayout(tabwChamfer);

  // Page "Verif.": the switch and the strategy.
  verifLayout->addSpacing(5);
  auto *doVerif = new QCheckBox("Do Verification", tabwVerif);
  doVerif->setObjectName("doverif");
  // The member is read back from the box, so it starts false in step with the unchecked box; later
  // it changes only through stateChanged, which passes 0 for unchecked.
  doVerif->setChecked(false);
  m_bDoVerif = doVerif->isChecked();
  connect(doVerif, &QCheckBox::stateChanged, this, &VeriGUI::slotSetDoVerifOnOff);
  verifLayout->addWidget(doVerif);
  auto *bgVerif = new QGroupBox("Verification Strategy:", tabwVerif);
  bgVerif->setObjectName("bgVerif");
  auto *bgVerifLayout = new QVBoxLayout(bgVerif);
  m_rbChamfer = new QRadioButton("Chamfer", bgVerif);
  m_rbChamfer->setObjectName("selChamfer");
  m_rbChamfer->setChecked(true);
  bgVerifLayout->addWidget(m_rbChamfer);
  auto *strategies = new QButtonGroup(bgVerif);
  // Chamfer is button id 0 and idClicked passes that id to slotSelectVerifMethod, so the member
  // starts at 0 to agree with the checked button before any click.
  strategies->addButton(m_rbChamfer, 0);
  m_nVerifMethod = 0;
  connect(strategies, &QButtonGroup::idClicked, this, &VeriGUI::slotSelectVerifMethod);
  verifLayout->addWidget(bgVerif);

  // Page "MDL": minimum savings and K2/K0 of the verification.
  harrisLayout->addSpacing(5);
  auto *bgHarris = new QGroupBox("Verif. MDL:", tabwHarris);
  bgHarris->setObjectName("bgHarris");
  auto *harrisGrid = new QGridLayout(bgHarris);
  auto *edverpfig = new QLineEdit("80", bgHarris);
  edverpfig->setObjectName("edverpfig");
  auto *edverwpfig = new QLineEdit("1.0", bgHarris);
  edverwpfig->setObjectName("edverwpfig");
  harrisGrid->addWidget(new QLabel("Reject Savings<", bgHarris), 0, 0);
  harrisGrid->addWidget(edverpfig, 0, 1);
  harrisGrid->addWidget(new QLabel("    K2/K0", bgHarris), 1, 0);
  harrisGrid->addWidget(edverwpfig, 1, 1);
  edverpfig->setMinimumWidth(40);
  edverpfig->setMaximumWidth(50);
  edverwpfig->setFixedWidth(50);
  wireEdit(edverpfig, m_fVerMinPFig, &VeriGUI::slotSetVerMinPFig, &VeriGUI::slotUpdateVerMinPFig,
           &VeriGUI::sigVerMinPFigChanged);
  wireEdit(edverwpfig, m_fVerWeightPFig, &VeriGUI::slotSetVerWeightPFig,
           &VeriGUI::slotUpdateVerWeightPFig, &VeriGUI::sigVerWeightPFigChanged);
  harrisLayout->addWidget(bgHarris);

  // Page "Chamfer": combination weight, minimum score, silhouette scale.
  auto *bgChamfer = new QGroupBox("Chamfer Verif.:", tabwChamfer);
  bgChamfer->setObjectName("bgChamfer");
  auto *chamferGrid = new QGridLayout(bgChamfer);
  auto *edVCAl = new QLineEdit("0.45", bgChamfer);
  edVCAl->setObjectName("edVCAl");
  edVCAl->setMaximumWidth(50);
  auto *edVCTh = new QLineEdit("65.0", bgChamfer);
  edVCTh->setObjectName("edVCTh");
  edVCTh->setMinimumWidth(40);
  edVCTh->setMaximumWidth(50);
  chamferGrid->addWidget(new QLabel("Comb. Alpha:", bgChamfer), 0, 0);
  chamferGrid->addWidget(edVCAl, 0, 1);
  chamferGrid->addWidget(new QLabel("Min. Score", bgChamfer), 1, 0);
  chamferGrid->addWidget(edVCTh, 1, 1);
  wireEdit(edVCAl, m_fVerChAlpha, &VeriGUI::slotSetVerChAlpha, &VeriGUI::slotUpdateVerChAlpha,
           &VeriGUI::sigVerChAlphaChanged);
  wireEdit(edVCTh, m_fVerChThresh, &VeriGUI::slotSetVerChThresh,
           &VeriGUI::slotUpdateVerChThresh, &VeriGUI::sigVerChThreshChanged);
  auto *edvcresc = new QLineEdit("0.50", bgChamfer);
  edvcresc->setObjectName("edvcresc");
  edvcresc->setMaximumWidth(50);
  chamferGrid->addWidget(new QLabel("Rescale Silh.:", bgChamfer), 2, 0);
  chamferGrid->addWidget(edvcresc, 2, 1);
  wireEdit(edvcresc, m_fTemplateScale, &VeriGUI::slotSetTemplateScale,
           &VeriGUI::slotUpdateTemplateScale, &VeriGUI::sigTemplateScaleChanged);
  chamferLayout->addWidget(bgChamfer);

  verifLayout->addStretch(50);
  harrisLayout->addStretch(50);
  chamferLayout->addStretch(50);

  // Pages are added as Verif., Chamfer, MDL, not in the order they were built; index 0 shows
  // Verif. first.
  tabs->addTab(tabwVerif, "Verif.");
  tabs->addTab(tabwChamfer, "Chamfer");
  tabs->addTab(tabwHarris, "MDL");
  tabs->setCurrentIndex(0);
  layout->addWidget(tabs);
}

void VeriGUI::wireEdit(QLineEdit *edit, float &value,
                       void (VeriGUI::*setSlot)(const QString &), void (VeriGUI::*updateSlot)(),
                       void (VeriGUI::*signal)(const QString &)) {
  // Read before any connection exists, so the member takes the default text (80 for the reject
  // savings) without a slot running.
  value = textToFloat(edit->text());
  connect(edit, &QLineEdit::textChanged, this, setSlot);
  connect(edit, &QLineEdit::returnPressed, this, updateSlot);
  // This closes a loop: a rewritten text that differs from the old one emits textChanged, so the
  // set slot reads the formatted number back into the member.
  connect(this, signal, edit, &QLineEdit::setText);
}

// Any nonzero state counts as on.
void VeriGUI::slotSetDoVerifOnOff(int state) { m_bDoVerif = state != 0; }
void VeriGUI::slotSelectVerifMethod(int state) { m_nVerifMethod = state; }

// Each keystroke replaces the member, so a half-typed text such as "6" on the way to 65 is in
// force until the next change.
void VeriGUI::slotSetVerMinPFig(const QString &text) { m_fVerMinPFig = textToFloat(text); }
void VeriGUI::slotSetVerWeightPFig(const QString &text) { m_fVerWeightPFig = textToFloat(text); }
void VeriGUI::slotSetVerChAlpha(const QString &text) { m_fVerChAlpha = textToFloat(text); }
void VeriGUI::slotSetVerChThresh(const QString &text) { m_fVerChThresh = textToFloat(text); }
void VeriGUI::slotSetTemplateScale(const QString &text) { m_fTemplateScale = textToFloat(text); }

void VeriGUI::slotUpdateVerMinPFig() {
  // Zero decimals: Return on 80.6 shows 81, and through the rewrite loop the member becomes 81
  // too.
  emit sigVerMinPFigChanged(QString().setNum(m_fVerMinPFig, 'f', 0));
}
void VeriGUI::slotUpdateVerWeightPFig() {
  emit sigVerWeightPFigChanged(QString().setNum(m_fVerWeightPFig, 'f', 2));
}
void VeriGUI::slotUpdateVerChAlpha() {
  // The alpha keeps one decimal while the other rewrites keep two, so Return on a two-decimal
  // alpha drops its second decimal from both the text and the member.
  emit sigVerChAlphaChanged(QString().setNum(m_fVerChAlpha, 'f', 1));
}
void VeriGUI::slotUpdateVerChThresh() {
  emit sigVerChThreshChanged(QString().setNum(m_fVerChThresh, 'f', 2));
}
void VeriGUI::slotUpdateTemplateScale() {
  emit sigTemplateScaleChanged(QString().setNum(m_fTemplateScale, 'f', 2));
}

VeriGUI *VeriParams::createGUI(QWidget *parent, const char *name) {
  // A second call keeps the first panel and this handle's pointer to it; only the caller gets
  // null.
  if (m_guiVeri) {
    reportErr() << "  Error in VeriParams::createGUI(): "
                << "Tried to initialize the GUI twice!" << std::endl;
    return nullptr;
  }
  m_guiVeri = new VeriGUI(parent, name);
  return m_guiVeri;
}

VeriGUI *VeriParams::params() const {
  // Callers use the pointer at once, so params must follow createGUI on this handle or on a copy
  // made after it; a copy made earlier still holds null.
  RECO_ASSERT(m_guiVeri != 0);
  return m_guiVeri;
}
