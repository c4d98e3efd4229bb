/*
 * Builds the main window and routes the state a recognition run works on. The constructor creates
 * the image frame and both control columns first, then wires the views to the coordinate label and
 * puts everything in a three-column grid with a status line below. addCheckBox and addEdit bind
 * each setting member to its control, reading the control's starting value before connecting, so
 * building calls no slot. run(), sourceView(), resultView() and runDetectors() return the run of
 * ImageRunScope::current() when there is one, else the window's own. While an action is set,
 * whileWindowPaints moves work onto a thread and keeps events flowing, and quit or close only
 * records the request.
 */
#include "redevad.h"

#include "recognition/constants.h"
#include "recognition/outside/widgets/qtClusterView.h"
#include "recognition/outside/widgets/qtCoordLabel.h"
#include "recognition/outside/widgets/qtImgBrowser.h"
#include "recognition/outside/widgets/qtResizeImg.h"
#include "recognition/outside/io/textNumbers.h"
#include "ImageContent/report.h"
#include "recognition/windowAction.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <future>
#include <system_error>
#include <thread>

namespace {

// The button is owned by parent and appended to layout; it is returned so the caller can connect
// its clicked signal.
QPushButton *addButton(QWidget *parent, QLayout *layout, const QString &text,
                       const char *objectName) {
  auto *b = new QPushButton(text, parent);
  b->setObjectName(objectName);
  layout->addWidget(b);
  return b;
}

// One row of sample texts sizes the first four columns; the table then
// starts empty and keeps those widths.
QTableWidget *makeTable(QWidget *parent, const char *objectName, const QStringList &headers,
                        const QStringList &sample) {
  // headers and sample are both indexed 0 to 4, so each needs at least five entries.
  auto *t = new QTableWidget(1, 5, parent);
  t->setObjectName(objectName);
  t->setHorizontalHeaderLabels(headers);
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::SingleSelection);
  // The same 270 pixels the fitting loop below tries to stay within.
  t->setMaximumWidth(270);
  // Row numbers would take the room the column headers need.
  t->verticalHeader()->hide();
  t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  for (int c = 0; c < 5; ++c)
    t->setItem(0, c, new QTableWidgetItem(sample[c]));
  // Each column as wide as its header or its sample text, whichever is
  // wider, so that all five headers can be read; a large font is made
  // smaller until they fit into 270 pixels.
  QHeaderView *header = t->horizontalHeader();
  // Per column: both header margins plus 6 pixels of slack, e.g. a margin of 4 gives a pad of 14.
  const int pad = 2 * t->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 6;
  int width = 0;
  // At most four measurements; after each one that is too wide, both fonts shrink to 0.92 of their
  // size, e.g. 10 pt, 9.2, 8.46, 7.79.
  for (int round = 0; round < 4; ++round) {
    const QFontMetrics headerFont(header->font()), cellFont(t->font());
    // The third header is "X" with an empty sample, so this minimum is exactly what that column
    // needs, and no section can be dragged narrower.
    header->setMinimumSectionSize(headerFont.horizontalAdvance("X") + pad);
    // The sum starts with the frame on both sides and then adds every column, to be compared with
    // 270.
    width = 2 * t->frameWidth();
    for (int c = 0; c < 5; ++c) {
      const int w = std::max(headerFont.horizontalAdvance(headers[c]),
                             cellFont.horizontalAdvance(sample[c])) + pad;
      t->setColumnWidth(c, w); // the last one stretches from here
      width += w;
    }
    if (width <= 270) break;
    QFont smaller = t->font();
    smaller.setPointSizeF(smaller.pointSizeF() * 0.92);
    t->setFont(smaller);
    header->setFont(smaller);
  }
  header->setStretchLastSection(true);
  // When even the last round was too wide, the minimum is capped at 270 so it does not exceed the
  // maximum width set above.
  t->setMinimumWidth(std::min(width, 270));
  // A few rows high; detectors and cues come in handfuls.
  const int rows = t->horizontalHeader()->sizeHint().height() + 5 * t->rowHeight(0) / 2 +
                   2 * t->frameWidth();
  // Header plus two and a half rows plus frames, in integer pixels: a header of 24, rows of 30 and
  // a frame of 1 give 24 + 75 + 2 = 101, and the maximum allows two more rows, 161.
  t->setMinimumHeight(rows);
  t->setMaximumHeight(rows + 2 * t->rowHeight(0));
  // Only the sample row goes; the column widths set above are kept by the header, not by the row.
  t->setRowCount(0);
  return t;
}

// A control column that scrolls when the screen is too low for it, and is
// always wide enough for its controls.
QScrollArea *scrolling(QWidget *parent, QWidget *column) {
  // The column is handed to the area with setWidget and resizes with it, since widgetResizable is
  // on.
  auto *area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setWidgetResizable(true);
  area->setWidget(column);
  // The scroll bar's width is added so that, when it appears, it does not cover the column's
  // controls.
  area->setMinimumWidth(column->minimumSizeHint().width() +
                        area->verticalScrollBar()->sizeHint().width());
  // Minimum horizontally: the area may grow but not shrink below its hint; Expanding vertically to
  // fill the grid row.
  area->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
  return area;
}

// A bold Times font at the given point size, used for the logo and "&Quit".
QFont boldTimes(int points) {
  QFont f("Times", points);
  f.setBold(true);
  return f;
}

} // namespace

// A non-null scope run takes precedence; without one, the steps work on m_ownRun, the run the
// window shows.
ImageRun &REDEvad::run() {
  ImageRun *scoped = ImageRunScope::current();
  return scoped ? *scoped : m_ownRun;
}

const ImageRun &REDEvad::run() const {
  const ImageRun *scoped = ImageRunScope::current();
  return scoped ? *scoped : m_ownRun;
}

// Inside a scope, the address of that run's own source drawing; otherwise the window's source
// widget, used as an ImageDrawing.
ImageDrawing *REDEvad::sourceView() {
  ImageRun *scoped = ImageRunScope::current();
  return scoped ? &scoped->m_source : static_cast<ImageDrawing *>(m_imgSource);
}

ImageDrawing *REDEvad::resultView() {
  ImageRun *scoped = ImageRunScope::current();
  return scoped ? &scoped->m_result : static_cast<ImageDrawing *>(m_imgResult);
}

// Returns a reference, so a step that changes the detectors changes only the vector chosen here.
std::vector<Detector> &REDEvad::runDetectors() {
  ImageRun *scoped = ImageRunScope::current();
  return scoped ? scoped->m_vDetectors : m_vDetectors;
}

namespace {
// Counts the event processing done during an action while it lasts.
struct Answering {
  // RAII counter: the depth drops again in the destructor even when event processing throws; the
  // referenced int has to outlive the object.
  explicit Answering(int &depth) : m_depth(depth) { ++m_depth; }
  ~Answering() { --m_depth; }
  int &m_depth;
};
}  // namespace

// A scope run has no event loop, so nothing happens there; otherwise m_nAnswering is one higher
// while events are processed, and it nests if an event calls back into here.
void REDEvad::letEventsRun() {
  if (inOwnRun()) return;
  Answering answering(m_nAnswering);
  QApplication::processEvents();
}

// Order matters: buildImageFrame must create m_imgSource and m_imgResult, and m_labelCoord must
// exist, before the mouse tracking and connections below use them.
REDEvad::REDEvad(QWidget *parent, const char *name)
    : QWidget(parent), m_bShowGUI(true), m_fMinPFigResampled(45000.0f), m_nGPFrame(0),
      m_qsImgFile(DIR_IMAGES), m_bSilhouettesLoaded(false), m_nNumDetectors(0), m_nNumCues(0),
      m_ownRun() {
  if (name)
    setObjectName(name);
  auto *grid = new QGridLayout(this);
  grid->setContentsMargins(10, 10, 10, 10);
  grid->setVerticalSpacing(4);

  QWidget *frame = buildImageFrame();

  auto *labelLogo = new QLabel(STR_NAME + " " + STR_VERSION, this);
  labelLogo->setObjectName("labelLogo");
  labelLogo->setAlignment(Qt::AlignCenter);
  labelLogo->setFont(boldTimes(14));

  QWidget *left = buildLeftColumn();
  QWidget *right = buildRightColumn();

  auto *boxCoord = new QWidget(this);
  boxCoord->setObjectName("boxCoord");
  auto *coordLayout = new QHBoxLayout(boxCoord);
  coordLayout->setContentsMargins(0, 0, 0, 0);
  m_labelCoord = new QtCoordLabel("Position:", boxCoord, "labelCoord");
  m_labelCoord->setAlignment(Qt::AlignCenter);
  coordLayout->addWidget(m_labelCoord);

  // Without mouse tracking, Qt delivers mouse moves only while a button is held, so the coordinate
  // label would not follow the pointer.
  m_imgSource->setMouseTracking(true);
  m_imgResult->setMouseTracking(true);
  // The source view sends the three-argument overload (position and colour) and the result view
  // the four-argument one with an extra float; QOverload picks the matching signal and slot of
  // each pair.
  connect(m_imgSource, QOverload<int, int, QRgb>::of(&QtResizeImg::mouseMovedOnPixel),
          m_labelCoord, QOverload<int, int, QRgb>::of(&QtCoordLabel::setCoordValue));
  connect(m_imgResult, QOverload<int, int, QRgb, float>::of(&QtResizeImg::mouseMovedOnPixel),
          m_labelCoord, QOverload<int, int, QRgb, float>::of(&QtCoordLabel::setCoordValue));
  // A left click on a source pixel calls the showResultImg(x, y) overload.
  connect(m_imgSource, &QtResizeImg::leftClickOnPixel, this,
          QOverload<int, int>::of(&REDEvad::showResultImg));

  m_labelStatus = new QLabel(this);
  m_labelStatus->setObjectName("status");
  m_labelStatus->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  // Ignored width, so a long message never widens the window; Fixed height keeps the status line
  // to one line.
  m_labelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  m_labelStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);

  m_frame = frame;
  // Both scroll areas are kept so that setRunControlsEnabled can disable a whole column at once.
  m_scrollLeft = scrolling(this, left);
  m_scrollRight = scrolling(this, right);
  // "&Quit" closes the right column below its scrolling part, so that it
  // is always in sight.
  auto *rightBox = new QWidget(this);
  auto *rightLayout = new QVBoxLayout(rightBox);
  rightLayout->setContentsMargins(0, 0, 0, 0);
  // The scroll area takes all spare height (stretch 1), so "&Quit" sits at the bottom outside it
  // and stays enabled when the columns are disabled.
  rightLayout->addWidget(m_scrollRight, 1);
  QPushButton *quit = addButton(rightBox, rightLayout, "&Quit", "quit");
  quit->setFont(boldTimes(11));
  connect(quit, &QPushButton::clicked, this, &REDEvad::quit);
  // Row 0 holds logo and coordinates, row 1 the columns and image frame, and row 2 the status line
  // across all three columns; column 1 and row 1 take all extra space, so only the image frame
  // grows with the window.
  grid->addWidget(labelLogo, 0, 0);
  grid->addWidget(boxCoord, 0, 1);
  grid->addWidget(m_scrollLeft, 1, 0);
  grid->addWidget(frame, 1, 1);
  grid->addWidget(rightBox, 1, 2);
  grid->addWidget(m_labelStatus, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(1, 1);
}

// The browsers are windows of their own, without a parent that would take
// them along: they go with the window that opened them.
REDEvad::~REDEvad() {
  // QPointer::data() is null once a browser has been destroyed, and deleting null does nothing, so
  // browsers already gone are skipped.
  for (auto &named : m_mBrowsers) delete named.second.data();
}

// parent must already have a layout, since parent->layout() is used without a check; each caller
// creates one first. The slot receives the int of stateChanged, 0 for unchecked.
QCheckBox *REDEvad::addCheckBox(QWidget *parent, const QString &text, const char *objectName,
                                bool on, bool &setting, void (REDEvad::*slot)(int)) {
  auto *box = new QCheckBox(text, parent);
  box->setObjectName(objectName);
  parent->layout()->addWidget(box);
  box->setChecked(on);
  // The member is read back from the box rather than taken from on, so both agree from the start.
  setting = box->isChecked();
  // Connected after the state is set, so building the window calls no slot.
  connect(box, &QCheckBox::stateChanged, this, slot);
  return box;
}

// The field is not put in a layout; the caller places it. The value is parsed from the starting
// text, e.g. "0.20" gives 0.2, before any connection exists.
QLineEdit *REDEvad::addEdit(QWidget *parent, const QString &text, const char *objectName,
                            float &setting, void (REDEvad::*setSlot)(const QString &),
                            void (REDEvad::*updateSlot)(), void (REDEvad::*signal)(const QString &)) {
  auto *edit = new QLineEdit(text, parent);
  edit->setObjectName(objectName);
  setting = textToFloat(edit->text());
  // Called on every keystroke, so the member follows partly typed text as it stands.
  connect(edit, &QLineEdit::textChanged, this, setSlot);
  // Enter makes updateSlot emit signal, which setText below writes back into the field; that text
  // change runs setSlot again, so Enter rounds the stored value to the field's precision, e.g.
  // "0.123" becomes "0.12" and 0.12.
  connect(edit, &QLineEdit::returnPressed, this, updateSlot);
  connect(this, signal, edit, &QLineEdit::setText);
  return edit;
}

// The source view gets twice the height of the row of result views; the cluster view below is
// capped at 200 pixels.
QWidget *REDEvad::buildImageFrame() {
  auto *framebox = new QFrame(this);
  framebox->setObjectName("framebox");
  framebox->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
  auto *frameLayout = new QVBoxLayout(framebox);
  auto *picBox = new QWidget(framebox);
  picBox->setObjectName("picBox");
  auto *picLayout = new QVBoxLayout(picBox);
  picLayout->setContentsMargins(0, 0, 0, 0);
  // Assigned here, not in the constructor, which reads it only after this call.
  m_imgSource = new QtResizeImg(picBox, "source image");
  picLayout->addWidget(m_imgSource, 2);
  auto *imageBox = new QWidget(picBox);
  imageBox->setObjectName("image box");
  auto *imageBoxLayout = new QHBoxLayout(imageBox);
  imageBoxLayout->setContentsMargins(0, 0, 0, 0);
  m_imgResult = new QtResizeImg(imageBox, "result image");
  m_imgResult2 = new QtResizeImg(imageBox, "result image2");
  // Equal halves whatever the two views show.
  imageBoxLayout->addWidget(m_imgResult, 1);
  imageBoxLayout->addWidget(m_imgResult2, 1);
  picLayout->addWidget(imageBox, 1);
  m_viewResults = new QtClusterView(picBox, "result view");
  m_viewResults->setMaximumHeight(200);
  m_viewResults->hide(); // shown while it holds results
  picLayout->addWidget(m_viewResults);
  frameLayout->addWidget(picBox);
  return framebox;
}

QWidget *REDEvad::buildLeftColumn() {
  auto *column = new QWidget(this);
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);

  QPushButton *load = addButton(column, layout, "&Load Test Image", "load");
  // QOverload<> selects the loadImage() overload without arguments; a QString overload exists too.
  connect(load, &QPushButton::clicked, this, QOverload<>::of(&REDEvad::loadImage));
  // The starting states are kGrayConvAtStart and kGammaNormAtStart, which m_bGrayConv and
  // m_bGammaNorm copy.
  m_chkGrayConv = addCheckBox(column, "Better RGB->Gray Conversion", "chkGrayConv", kGrayConvAtStart,
                              m_bGrayConv, &REDEvad::slotSetGrayConvOnOff);
  m_chkGammaNorm = addCheckBox(column, "Perform Gamma Normalization", "chkGamNorm", kGammaNormAtStart,
                               m_bGammaNorm, &REDEvad::slotSetGammaNormOnOff);

  auto *detectors = new QGroupBox("Detectors:", column);
  detectors->setObjectName("detectors");
  auto *detLayout = new QVBoxLayout(detectors);
  QPushButton *addDet = addButton(detectors, detLayout, "Add Detector", "addDet");
  connect(addDet, &QPushButton::clicked, this, QOverload<>::of(&REDEvad::addDetector));
  // The sample row sizes the columns to typical entries; the empty sample under "X" lets that
  // header set its width alone.
  m_tblDetectors = makeTable(detectors, "DetTable", {"Category", "Pose", "X", "t_S", "Color"},
                             {"people", "az000deg", "", "2.50", "yellow"});
  detLayout->addWidget(m_tblDetectors);
  layout->addWidget(detectors);
  // The four-argument click slots get the row, the column and the left button.
  connect(m_tblDetectors, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int col) { detectorTableClicked(row, col, Qt::LeftButton, QPoint()); });

  auto *cues = new QGroupBox("Cues:", column);
  cues->setObjectName("cues");
  auto *cueLayout = new QVBoxLayout(cues);
  m_tblCues = makeTable(cues, "CueTable", {"Det.", "Feat.", "X", "MinSc.", "MaxSc."},
                        {"Salient", "SURF128", "", "1.0", "64.0"});
  cueLayout->addWidget(m_tblCues);
  layout->addWidget(cues);
  connect(m_tblCues, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int col) { cueTableClicked(row, col, Qt::LeftButton, QPoint()); });

  auto *tabcomp = new QTabWidget(column);
  tabcomp->setObjectName("tabcomp");
  auto *drawingPage = new QWidget(tabcomp);
  auto *outputPage = new QWidget(tabcomp);
  auto *displayPage = new QWidget(tabcomp);
  // Each page gets a layout now, so that page->layout() below is not null; each group box gets one
  // for addCheckBox.
  for (QWidget *page : {drawingPage, outputPage, displayPage})
    new QVBoxLayout(page);

  auto *bgDrawing = new QGroupBox("Drawing Options:", drawingPage);
  bgDrawing->setObjectName("bgDrawing");
  new QVBoxLayout(bgDrawing);
  m_chkDrawConf = addCheckBox(bgDrawing, "Draw Confidence", "chkconf", true, m_bDrawConf,
                              &REDEvad::slotSetDrawConfOnOff);
  m_chkDrawTightBB = addCheckBox(bgDrawing, "Draw Tight BBoxes", "sTightBB", false,
                                 m_bDrawTightBB, &REDEvad::slotSetDrawTightBBOnOff);
  drawingPage->layout()->addWidget(bgDrawing);

  auto *bgOutput = new QGroupBox("Output:", outputPage);
  bgOutput->setObjectName("bgOutput");
  new QVBoxLayout(bgOutput);
  m_chkShowTxtSteps = addCheckBox(bgOutput, "Text Output: Main steps", "showtxts", true,
                                  m_bShowTxtSteps, &REDEvad::slotSetShowTxtStepsOnOff);
  m_chkShowTxtDetails = addCheckBox(bgOutput, "Text Output: Details", "showtxtd", true,
                                    m_bShowTxtDetails, &REDEvad::slotSetShowTxtDetailsOnOff);
  m_chkShowTxtVoting = addCheckBox(bgOutput, "Text Output: Voting Results", "showtxtd", true,
                                   m_bShowTxtVoting, &REDEvad::slotSetShowTxtVotingOnOff);
  m_chkShowTxtMDL = addCheckBox(bgOutput, "Text Output: MDL Results", "showtxtd", true,
                                m_bShowTxtMDL, &REDEvad::slotSetShowTxtMDLOnOff);
  m_chkShowTimings = addCheckBox(bgOutput, "Show Timings", "showtim", true, m_bShowTimings,
                                 &REDEvad::slotSetShowTimingsOnOff);
  outputPage->layout()->addWidget(bgOutput);

  auto *bgDisplay = new QGroupBox("Display:", displayPage);
  bgDisplay->setObjectName("bgDisplay");
  new QVBoxLayout(bgDisplay);
  m_chkShowIntPts = addCheckBox(bgDisplay, "Display Interest Points", "showip", true,
                                m_bShowIntPts, &REDEvad::slotSetShowIntPtsOnOff);
  m_chkDisplayVS = addCheckBox(bgDisplay, "Display Voting Space", "chdispvs", false,
                               m_bDisplayVS, &REDEvad::slotSetDisplayVSOnOff);
  m_chkDisplaySupport = addCheckBox(bgDisplay, "Display Support", "chdispsup", false,
                                    m_bDisplaySupport, &REDEvad::slotSetDisplaySupportOnOff);
  m_chkDisplaySegment = addCheckBox(bgDisplay, "Display Segmentations", "chdispseg", true,
                                    m_bDisplaySegment, &REDEvad::slotSetDisplaySegmentOnOff);
  m_chkDisplayMultiCue = addCheckBox(bgDisplay, "Display Result List", "chdispmc", false,
                                     m_bDisplayMultiCue, &REDEvad::slotSetDisplayMultiCueOnOff);
  displayPage->layout()->addWidget(bgDisplay);

  tabcomp->addTab(drawingPage, "Drawing");
  tabcomp->addTab(outputPage, "Output");
  tabcomp->addTab(displayPage, "Display");
  // The Output tab is the one shown first.
  tabcomp->setCurrentWidget(outputPage);
  layout->addWidget(tabcomp);

  QPushButton *saveImagesButton = addButton(column, layout, "Save Images", "saveImages");
  connect(saveImagesButton, &QPushButton::clicked, this, &REDEvad::saveImages);
  QPushButton *saveSegment = addButton(column, layout, "Save Segmentations", "saveSegment");
  connect(saveSegment, &QPushButton::clicked, this, &REDEvad::saveSegmentationsMatlab);
  // The stretch keeps the controls packed at the top when the column is taller than they are.
  layout->addStretch(1);
  return column;
}

QWidget *REDEvad::buildRightColumn() {
  auto *column = new QWidget(this);
  auto *layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);

  QPushButton *procTest = addButton(column, layout, "Process Test Image", "procTest");
  // processTestImgStd and performIDLTestSeries have several overloads; QOverload<> connects the
  // ones taking no arguments.
  connect(procTest, &QPushButton::clicked, this, QOverload<>::of(&REDEvad::processTestImgStd));
  QPushButton *testSeries = addButton(column, layout, "Perform IDL Test", "testSeries");
  connect(testSeries, &QPushButton::clicked, this,
          QOverload<>::of(&REDEvad::performIDLTestSeries));
  m_chkWriteResults = addCheckBox(column, "Write Result Images", "writeresult", false,
                                  m_bWriteResults, &REDEvad::slotSetWriteResultsOnOff);
  m_chkWriteSegs = addCheckBox(column, "Write Segmentations", "writeseg", false, m_bWriteSegs,
                               &REDEvad::slotSetWriteSegsOnOff);

  // "Hypothesis Selection": MDL switch, overlap and savings limits, K2/K0.
  auto *reco = new QTabWidget(column);
  reco->setObjectName("reco");
  auto *tabwMDL = new QWidget(reco);
  tabwMDL->setObjectName("tabwMDL");
  new QVBoxLayout(tabwMDL);
  m_chkDoMDL = addCheckBox(tabwMDL, "Do MDL Selection", "domdl", true, m_bDoMDL,
                           &REDEvad::slotSetDoMDLOnOff);
  auto *bgMDLParams = new QGroupBox("Hypothesis Selection:", tabwMDL);
  bgMDLParams->setObjectName("bgMDLParams");
  auto *mdlGrid = new QGridLayout(bgMDLParams);
  // These two boxes sit in the grid beside their fields, so they are made by hand instead of by
  // addCheckBox, and are checked and connected below in the same order: state first, then slot.
  m_chkRejectOverlap = new QCheckBox("Rej. Overl>", bgMDLParams);
  m_chkRejectOverlap->setObjectName("chkoverlp");
  // Binds m_fMaxOverlap to the field, with slotUpdateMaxOverlap writing "0.20"-style text back on
  // Enter.
  QLineEdit *edovlp = addEdit(bgMDLParams, "0.20", "edovlp", m_fMaxOverlap,
                              &REDEvad::slotSetMaxOverlap, &REDEvad::slotUpdateMaxOverlap,
                              &REDEvad::sigMaxOverlapChanged);
  edovlp->setMaximumWidth(50);
  m_chkRejectPFig = new QCheckBox("Rej. Savings<", bgMDLParams);
  m_chkRejectPFig->setObjectName("chkpfig");
  QLineEdit *edpfig = addEdit(bgMDLParams, "400", "edpfig", m_fMinPFig, &REDEvad::slotSetMinPFig,
                              &REDEvad::slotUpdateMinPFig, &REDEvad::sigMinPFigChanged);
  edpfig->setMinimumWidth(40);
  edpfig->setMaximumWidth(50);
  auto *labelWeight = new QLabel("    K2/K0", bgMDLParams);
  QLineEdit *edwpfig = addEdit(bgMDLParams, "0.95", "edwpfig", m_fWeightPFig,
                               &REDEvad::slotSetWeightPFig, &REDEvad::slotUpdateWeightPFig,
                               &REDEvad::sigWeightPFigChanged);
  edwpfig->setFixedWidth(50);
  mdlGrid->addWidget(m_chkRejectOverlap, 0, 0);
  mdlGrid->addWidget(edovlp, 0, 1);
  mdlGrid->addWidget(m_chkRejectPFig, 1, 0);
  mdlGrid->addWidget(edpfig, 1, 1);
  mdlGrid->addWidget(labelWeight, 2, 0);
  mdlGrid->addWidget(edwpfig, 2, 1);
  // Set before the connections, so no slot runs, and the members are read back from the boxes.
  m_chkRejectOverlap->setChecked(false);
  m_bRejectOverlap = m_chkRejectOverlap->isChecked();
  m_chkRejectPFig->setChecked(true);
  m_bRejectPFig = m_chkRejectPFig->isChecked();
  connect(m_chkRejectOverlap, &QCheckBox::stateChanged, this, &REDEvad::slotSetRejectOverlapOnOff);
  connect(m_chkRejectPFig, &QCheckBox::stateChanged, this, &REDEvad::slotSetRejectPFigOnOff);
  tabwMDL->layout()->addWidget(bgMDLParams);
  reco->addTab(tabwMDL, "Hypothesis Selection");
  layout->addWidget(reco);

  // "Ground Plane": frame choice and the two scales.
  auto *newstuff = new QTabWidget(column);
  newstuff->setObjectName("newstuff");
  auto *tabwGP = new QWidget(newstuff);
  tabwGP->setObjectName("tabwGP");
  new QVBoxLayout(tabwGP);
  auto *bgGP = new QGroupBox("Ground Plane:", tabwGP);
  bgGP->setObjectName("bgGP");
  auto *gpGrid = new QGridLayout(bgGP);
  auto *selGPCur = new QRadioButton("current", bgGP);
  selGPCur->setObjectName("selGPCur");
  auto *selGPPre = new QRadioButton("previous", bgGP);
  selGPPre->setObjectName("selGPPre");
  // The ids 0 and 1 are what idClicked passes to slotSelectGPFrame.
  auto *frames = new QButtonGroup(bgGP);
  frames->addButton(selGPCur, 0);
  frames->addButton(selGPPre, 1);
  // setChecked emits no click, so idClicked does not fire and m_nGPFrame is set by hand to match.
  selGPCur->setChecked(true);
  m_nGPFrame = 0;
  connect(frames, &QButtonGroup::idClicked, this, &REDEvad::slotSelectGPFrame);
  QLineEdit *edImgSc = addEdit(bgGP, "1.0", "edImgSc", m_fImgScale, &REDEvad::slotSetImgScale,
                               &REDEvad::slotUpdateImgScale, &REDEvad::sigImgScaleChanged);
  edImgSc->setFixedWidth(80);
  QLineEdit *edWorldSc = addEdit(bgGP, "1.0", "edWorldSc", m_fWorldScale,
                                 &REDEvad::slotSetWorldScale, &REDEvad::slotUpdateWorldScale,
                                 &REDEvad::sigWorldScaleChanged);
  edWorldSc->setFixedWidth(100);
  gpGrid->addWidget(selGPCur, 0, 0);
  gpGrid->addWidget(new QLabel("", bgGP), 0, 1);
  gpGrid->addWidget(selGPPre, 1, 0);
  gpGrid->addWidget(new QLabel("", bgGP), 1, 1);
  gpGrid->addWidget(new QLabel("Image scale:", bgGP), 2, 0);
  gpGrid->addWidget(edImgSc, 2, 1);
  gpGrid->addWidget(new QLabel("World scale:", bgGP), 3, 0);
  gpGrid->addWidget(edWorldSc, 3, 1);
  tabwGP->layout()->addWidget(bgGP);
  newstuff->addTab(tabwGP, "Ground Plane");
  layout->addWidget(newstuff);

  // The verification panel is a child of the window.
  layout->addWidget(m_veriParams.createGUI(this, "veri"));

  QPushButton *scfps = addButton(column, layout, "Display Scale Footprint", "scfps");
  connect(scfps, &QPushButton::clicked, this, &REDEvad::displayScaleFootprint);
  QPushButton *ldsilh = addButton(column, layout, "Load Silhouettes", "ldsilh");
  connect(ldsilh, &QPushButton::clicked, this, &REDEvad::loadSilhouettes);
  layout->addStretch(1);
  return column;
}

// busy() is true for any action; this only for one whose kind is Run.
bool REDEvad::running() const { return m_action && m_action->kind() == WindowAction::Run; }

// With an action in progress, this only records the request and reports it in the status line;
// nothing here ends the program then. Without one, the program ends at once.
void REDEvad::quit() {
  m_bQuitAsked = true;
  if (m_action)
    acknowledgeQuit("Quitting");
  else
    endProgram();
}

// The flag is set even when the close is refused, so the request is known to the running action.
void REDEvad::closeEvent(QCloseEvent *event) {
  m_bQuitAsked = true;
  if (m_action) {
    // The window stays until the action in progress is done, saying so.
    acknowledgeQuit("Closing");
    // ignore() keeps the window open; without an action, the base class accepts the event after
    // the other windows are closed and sigClosed is emitted.
    event->ignore();
    return;
  }
  closeOtherWindows();
  emit sigClosed();
  QWidget::closeEvent(event);
}

// m_action is dereferenced, so callers call this only while it is set; a run gives e.g. "Quitting
// after the current image ...".
void REDEvad::acknowledgeQuit(const QString &how) {
  showStatus(how + (m_action->kind() == WindowAction::Run ? " after the current image ..."
                                                          : " when what is in progress is done ..."));
}

// Detector windows first, then the cue windows of every detector with parameters (a null params()
// is skipped), then each browser still alive.
void REDEvad::closeOtherWindows() {
  for (DetectorWidget *w : m_vDetectorWidgets) w->close();
  for (const Detector &d : m_vDetectors)
    if (const DetectorGUI *g = d.params())
      for (CueWidget *c : g->m_vCueWidgets) c->close();
  for (auto &named : m_mBrowsers)
    if (named.second) named.second->close();
}

// sigClosed is emitted here too, so listeners hear it whether the program ends by "&Quit" or by
// closing; QApplication::quit then makes the event loop return.
void REDEvad::endProgram() {
  m_bQuitAsked = true;
  closeOtherWindows();
  hide();
  emit sigClosed();
  QApplication::quit();
}

// Does nothing when m_bShowGUI is false. "&Quit" is outside m_scrollRight, so it stays usable.
void REDEvad::setRunControlsEnabled(bool on) {
  if (!m_bShowGUI) return;
  m_scrollLeft->setEnabled(on);
  m_scrollRight->setEnabled(on);
  for (DetectorWidget *w : m_vDetectorWidgets) w->setEnabled(on);
  for (const Detector &d : m_vDetectors)
    if (const DetectorGUI *g = d.params())
      for (CueWidget *c : g->m_vCueWidgets) c->setEnabled(on);
}

// A detector counts as loaded only with at least one cue; an empty list gives false.
bool REDEvad::anyDetectorLoaded() const {
  for (const Detector &d : m_vDetectors)
    if (d->m_nNumCues > 0) return true;
  return false;
}

void REDEvad::whileWindowPaints(const std::function<void()> &work) {
  // Headless, with no action, or inside a scope run, the work runs here and no thread is started.
  if (!m_bShowGUI || !m_action || inOwnRun()) {
    work();
    return;
  }
  // The thread's lines are kept and printed here, where they belong.
  std::unique_ptr<ReportRecording> lines;
  // Captures by reference: lines, work and this frame stay valid because the thread is joined
  // below before the function returns.
  std::packaged_task<void()> task([&] {
    lines.reset(new ReportRecording);
    try {
      work();
    } catch (...) {
      lines->stop();
      throw;
    }
    lines->stop();
  });
  // std::packaged_task stores what the work throws in this future instead of letting it escape the
  // thread.
  std::future<void> done = task.get_future();
  std::thread worker;
  try {
    // The flag goes false again even when the work throws, since invoking a packaged_task never
    // rethrows.
    worker = std::thread([this, &task] {
      m_bWorkerRunning = true;
      task();
      m_bWorkerRunning = false;
    });
  } catch (const std::system_error &) {
    task();  // no thread to be had: the work is done here, the window waits
  }
  std::exception_ptr answering;  // what the event processing threw
  try {
    Answering depth(m_nAnswering);
    // Polls the future every 15 ms and processes events for up to 15 ms in between, with
    // m_nAnswering one higher meanwhile.
    while (done.wait_for(std::chrono::milliseconds(15)) != std::future_status::ready)
      QApplication::processEvents(QEventLoop::AllEvents, 15);
  } catch (...) {
    // Held rather than rethrown, since leaving with a joinable std::thread would call
    // std::terminate.
    answering = std::current_exception();
  }
  // The work cannot be stopped halfway: it ends, then the thread is joined.
  if (worker.joinable()) worker.join();
  // Replayed after the join, so the thread's lines appear on this thread after the work is done.
  if (lines) lines->replay();
  // An exception from event processing takes precedence; the work's own exception is then dropped.
  if (answering) std::rethrow_exception(answering);
  done.get();  // its exception, if any, goes on from here
}

// ---- Settings slots ----

void REDEvad::slotSetGrayConvOnOff(int state) { m_bGrayConv = state != 0; }
void REDEvad::slotSetGammaNormOnOff(int state) { m_bGammaNorm = state != 0; }
void REDEvad::slotSetDrawConfOnOff(int state) { m_bDrawConf = state != 0; }
// The only check box whose slot redraws at once, via redrawRunBoxes.
void REDEvad::slotSetDrawTightBBOnOff(int state) {
  m_bDrawTightBB = state != 0;
  redrawRunBoxes();
}
void REDEvad::slotSetShowTxtStepsOnOff(int state) { m_bShowTxtSteps = state != 0; }
void REDEvad::slotSetShowTxtDetailsOnOff(int state) { m_bShowTxtDetails = state != 0; }
void REDEvad::slotSetShowTxtVotingOnOff(int state) { m_bShowTxtVoting = state != 0; }
void REDEvad::slotSetShowTxtMDLOnOff(int state) { m_bShowTxtMDL = state != 0; }
void REDEvad::slotSetShowTimingsOnOff(int state) { m_bShowTimings = state != 0; }
void REDEvad::slotSetShowIntPtsOnOff(int state) { m_bShowIntPts = state != 0; }
void REDEvad::slotSetDisplayVSOnOff(int state) { m_bDisplayVS = state != 0; }
void REDEvad::slotSetDisplaySupportOnOff(int state) { m_bDisplaySupport = state != 0; }
void REDEvad::slotSetDisplaySegmentOnOff(int state) { m_bDisplaySegment = state != 0; }
void REDEvad::slotSetDisplayMultiCueOnOff(int state) { m_bDisplayMultiCue = state != 0; }
void REDEvad::slotSetWriteResultsOnOff(int state) { m_bWriteResults = state != 0; }
void REDEvad::slotSetWriteSegsOnOff(int state) { m_bWriteSegs = state != 0; }
void REDEvad::slotSetDoMDLOnOff(int state) { m_bDoMDL = state != 0; }
void REDEvad::slotSetRejectOverlapOnOff(int state) { m_bRejectOverlap = state != 0; }
void REDEvad::slotSetRejectPFigOnOff(int state) { m_bRejectPFig = state != 0; }

// textToFloat converts the text; these run on each keystroke and on the write-back from the update
// slots.
void REDEvad::slotSetMaxOverlap(const QString &text) { m_fMaxOverlap = textToFloat(text); }
void REDEvad::slotSetMinPFig(const QString &text) { m_fMinPFig = textToFloat(text); }
void REDEvad::slotSetWeightPFig(const QString &text) { m_fWeightPFig = textToFloat(text); }
void REDEvad::slotSetImgScale(const QString &text) { m_fImgScale = textToFloat(text); }
void REDEvad::slotSetWorldScale(const QString &text) { m_fWorldScale = textToFloat(text); }

// Formats: overlap, weight and image scale with two decimals, savings with none (400.4 becomes
// "400"), world scale with six (0.5 becomes "0.500000"); the signal reaches the field's setText.
void REDEvad::slotUpdateMaxOverlap() {
  emit sigMaxOverlapChanged(QString::number(m_fMaxOverlap, 'f', 2));
}
void REDEvad::slotUpdateMinPFig() { emit sigMinPFigChanged(QString::number(m_fMinPFig, 'f', 0)); }
void REDEvad::slotUpdateWeightPFig() {
  emit sigWeightPFigChanged(QString::number(m_fWeightPFig, 'f', 2));
}
void REDEvad::slotUpdateImgScale() {
  emit sigImgScaleChanged(QString::number(m_fImgScale, 'f', 2));
}
void REDEvad::slotUpdateWorldScale() {
  emit sigWorldScaleChanged(QString::number(m_fWorldScale, 'f', 6));
}

// The id of the clicked button in the group: 0 or 1.
void REDEvad::slotSelectGPFrame(int state) { m_nGPFrame = state; }
// Only stores the flag; setRunControlsEnabled and whileWindowPaints read it on each call.
void REDEvad::setShowGUI(bool bShowGUI) { m_bShowGUI = bShowGUI; }
