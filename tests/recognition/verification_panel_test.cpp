/*
 * Drives the verification parameter panel through its widgets. Panel builds one VeriParams GUI
 * under a parent widget. The tests check the panel's defaults and its three tabs. They check that
 * typing in an edit sets the bound float at once, while Return rewrites the text to a fixed
 * precision and stores the rounded value. They check that a second createGUI is refused with an
 * error while copies share the first GUI, and that params() before any GUI dies on an assertion.
 */
#include "recognition/veriParams.h"

#include "ImageContent/report.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

struct Panel {
  Panel() { gui = params.createGUI(&parent, "veri"); }
  QLineEdit *edit(const char *name) { return gui->findChild<QLineEdit *>(name); }
  QWidget parent;
  VeriParams params;
  VeriGUI *gui;
};

TEST(VerificationPanel, StartsWithItsDefaults) {
  Panel p;
  ASSERT_NE(p.gui, nullptr);
  EXPECT_EQ(p.params.params(), p.gui);
  EXPECT_FALSE(p.gui->m_bDoVerif);
  EXPECT_EQ(p.gui->m_nVerifMethod, 0);
  EXPECT_FLOAT_EQ(p.gui->m_fVerMinPFig, 80.0f);
  EXPECT_FLOAT_EQ(p.gui->m_fVerWeightPFig, 1.0f);
  EXPECT_FLOAT_EQ(p.gui->m_fVerChAlpha, 0.45f);
  EXPECT_FLOAT_EQ(p.gui->m_fVerChThresh, 65.0f);
  EXPECT_FLOAT_EQ(p.gui->m_fTemplateScale, 0.5f);
  QTabWidget *tabs = p.gui->findChild<QTabWidget *>("veri");
  ASSERT_NE(tabs, nullptr);
  ASSERT_EQ(tabs->count(), 3);
  EXPECT_EQ(tabs->tabText(0), "Verif.");
  EXPECT_EQ(tabs->tabText(1), "Chamfer");
  EXPECT_EQ(tabs->tabText(2), "MDL");
  p.gui->findChild<QCheckBox *>("doverif")->setChecked(true);
  EXPECT_TRUE(p.gui->m_bDoVerif);
}

TEST(VerificationPanel, EditsSetOnTypingAndReformatOnReturn) {
  Panel p;
  struct Case {
    const char *edit;
    const char *typed;
    float valueWhileTyping;
    const char *shown;
    float VeriGUI::*member;
  };
  // Examples: "0.333" holds 0.333 while typed, but Return shows one decimal, "0.3", for the
  // Chamfer alpha. Unparsable or empty text reads as 0 and shows "0.00". "80.6" becomes "81" for
  // the minimum figure score.
  const Case cases[] = {
      {"edVCAl", "0.3", 0.3f, "0.3", &VeriGUI::m_fVerChAlpha},
      {"edVCAl", "0.333", 0.333f, "0.3", &VeriGUI::m_fVerChAlpha},
      {"edVCTh", "abc", 0.0f, "0.00", &VeriGUI::m_fVerChThresh},
      {"edVCTh", "", 0.0f, "0.00", &VeriGUI::m_fVerChThresh},
      {"edverpfig", "80.6", 80.6f, "81", &VeriGUI::m_fVerMinPFig},
      {"edverwpfig", "0.5", 0.5f, "0.50", &VeriGUI::m_fVerWeightPFig},
      {"edvcresc", "0.127", 0.127f, "0.13", &VeriGUI::m_fTemplateScale},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
    QLineEdit *e = p.edit(c.edit);
    ASSERT_NE(e, nullptr);
    e->clear();
    QTest::keyClicks(e, c.typed);
    EXPECT_FLOAT_EQ(p.gui->*c.member, c.valueWhileTyping);
    QTest::keyClick(e, Qt::Key_Return);
    EXPECT_EQ(e->text(), c.shown);
    // After Return the member equals the shown text, so the stored value is rounded too, not just
    // its display.
    EXPECT_FLOAT_EQ(p.gui->*c.member, std::stof(c.shown));
  }
}

TEST(VerificationPanel, SecondPanelIsRefused) {
  Panel p;
  ReportCapture capture(true);
  QWidget other;
  EXPECT_EQ(p.params.createGUI(&other, "again"), nullptr);
  EXPECT_EQ(capture.text(),
            "  Error in VeriParams::createGUI(): Tried to initialize the GUI twice!\n");
  EXPECT_EQ(p.params.params(), p.gui);
  // A copy of VeriParams returns the same GUI pointer as the original.
  VeriParams copy(p.params);
  EXPECT_EQ(copy.params(), p.gui);
}

TEST(VerificationPanelDeathTest, PanelBeforeCreationAsserts) {
  VeriParams none;
  EXPECT_DEATH(none.params(), "ASSERT: \"m_guiVeri != 0\"");
}

} // namespace
