#ifndef RECOGNITION_IDLSERIES_H
#define RECOGNITION_IDLSERIES_H

// IDL test series: every image of an annotation list runs through the
// recognition, its boxes go into a result list that is rewritten as the
// images run, and on request a text line per hypothesis, the annotated
// source view, per hypothesis a MAT-file of its masks and a scene
// segmentation image are written into a result directory.

#include "programFrame/outputFiles.h"
#include "recognition/outside/model/calibration.h"
#include "recognition/outside/model/featureVector.h"
#include "recognition/outside/io/imgDescrList.h"
#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <string>
#include <vector>

class QWidget;
class ImageDrawing;

// The file names of a series as the dialogs give them.
struct IDLSeriesFiles {
  QString qsExpFile, qsResultFile, qsSaveDir, qsTextResultFile;
};

// The series dialogs: experiment file, result file and, when bWriting, the
// result directory and the text result file. False when the series must not
// run (a cancelled experiment file is reported, the others end silently).
bool askIDLSeriesFiles(QWidget *parent, const QString &qsImagesDir, const QString &qsResultsDir,
                       bool bWriting, IDLSeriesFiles &files);

// How one image of a series went: done, its image could not be read (which
// was reported and leaves it out of the result list; the series goes on and
// fails at its end), or one of its result files could not be written (the
// series ends).
enum class SeriesImageOutcome { done, unreadable, writeFailed };

// One image of a series: path, 0-based number, result directory, the result
// hypotheses, the image's entries of the initial and the tight list, its
// lines of the text result file, and the set its result files are written
// into. The runner writes the image's own files into that set; the series
// gives them their names together with the result list and the lines that
// name the image.
typedef std::function<SeriesImageOutcome(const QString &qsPath, int nImgNumber,
                                         const QString &qsResultDir,
                                         std::vector<Hypothesis> &vResultHypos,
                                         ImgDescr &idInitial, ImgDescr &idTight,
                                         std::string &sTextLines, OutputSet &files)>
    IDLImageRunner;

// The part of one image's work that writes no file and prints only into its
// own recording, so that several images can run at once in other threads
// (path, 0-based number); the runner of the same image then takes its
// result.
typedef std::function<void(const QString &qsPath, int nImgNumber)> IDLImagePreparer;

// The pixels of the images a series prepares ahead may hold at once (a run
// holds about 130 bytes a pixel): 16 megapixels.
const double kSeriesPixelBudget = 16e6;

// The calibration file name of an image (defined with the image loading).
std::string calibrationFileName(const std::string &sImgName, int nGPFrame);

// The files beside an image that its run reads: the segmentation map, the
// calibration for the ground-plane frame setting and the default
// calibration, all in "maps/" next to the image.
std::vector<std::string> imageSideFiles(const std::string &sImgPath, int nGPFrame);

// The name under which a result list sListFile names the image sImgPath (as
// the working folder sees it): relative to the list's own folder, or the
// name itself when it is absolute.
std::string listEntryName(const std::string &sImgPath, const std::string &sListFile);

// The name a series image's result files start with: the file name without
// directory, cut before its last ".".
std::string resultStem(const std::string &sImgPath);

// Runs the series over the list (names relative to qsImgDir unless they
// start with "/"). The result list qsResultFile holds, at every moment, only
// the entries of the images that ran: after an image, at most once a second
// (kSeriesSaveInterval), the list's entries up to that image (an entry
// without a name, which is skipped, in its place; an image that could not
// be read left out), at the end the whole list; until the first image it stays as it was; an empty qsResultFile
// writes no list. With bWriting the text result file holds the lines of the
// same images (none before this series), and the images' result files
// (written by runImage into its set) get their names only with the list
// that names their image: text, list and result files are replaced
// together, each whole through a temporary file and renamed in that order,
// so that a signal, running out of memory or a failed write never leaves
// an image that did not run listed without boxes, nor one file naming an
// image the other does not, nor result files of an image the list does not
// name. A list or text file written in place (a FIFO, a device, one of the
// process's own streams: outputPlace) is written once, whole, when the
// series ends. Temporaries of these files
// left by a killed run are removed first.
// The list names the images relative to its own folder.
// Before the first image it refuses (and writes nothing) a result or text
// result file that cannot be written or is one of the inputs, an image name
// the list cannot hold, and with bWriting two images whose result files
// would have the same names; with bWriting the result directory is created
// when missing (a failure stops the series). False when the series failed:
// refused, a result file not written (which ends the series), or an image
// not read (after the others ran).
// With prepareImage (and more than one worker thread), every image is
// first prepared on the workers, up to two images a thread (and
// kSeriesPixelBudget pixels) ahead of the one taken, while this thread runs
// runImage on each prepared image in the list's order; messages, lists and
// files are then those of one image after another.
// When stopRequested says so after an image, the series stops there and
// says so: the result list then holds the images done.
// `inputs` are the files the series must not replace.
bool runIDLSeries(ImgDescrList &idlExperiment, const QString &qsImgDir,
                  const QString &qsResultFile, const QString &qsSaveDir,
                  const QString &qsTextResultFile, bool bWriting,
                  const FileSet &inputs, const IDLImageRunner &runImage,
                  const IDLImagePreparer &prepareImage = nullptr,
                  const std::function<bool()> &stopRequested = nullptr);

// The least time between two rewrites of a series' result list and text
// result file while it runs: with many quick images, rewriting both after
// every image would take time quadratic in the list's length.
const double kSeriesSaveInterval = 1.0;  // seconds

// The line that says a series stopped after image `done` of `n` because the
// window is closing.
std::string seriesStoppedLine(unsigned done, unsigned n);

// The result list entry of a hypothesis: its box (x2 = x1 + width, y2 = y1 +
// height), the score and the hypothesis' tag.
Rect rectFromHypothesis(const Hypothesis &h, double score);

// Refills the boxes of both entries from the result hypotheses and their
// tight companions (same index), scored by MDL or by votes.
void fillResultEntries(const std::vector<Hypothesis> &vResult,
                       const std::vector<Hypothesis> &vTight, bool bScoreMDL,
                       ImgDescr &idInitial, ImgDescr &idTight);

// Ground position G, head point H and facing direction D of a hypothesis
// on the calibrated ground plane, and the image points to draw.
struct GroundPlaneResult {
  FeatureVector G{3}, H{3}, D{3};
  FeatureVector ground{3}; // the ground point under the foot (G until the top point replaces it)
  bool bHead = false; // H was built: draw F-Hi
  bool bFacing = false; // D was built: draw Hi-Ti
  double Fx = 0, Fy = 0, Hix = 0, Hiy = 0, Tix = 0, Tiy = 0;
};

// The pose's azimuth as the facing angle in radians: the integer after
// "az" (up to three digits) a gives -a, mirrored to 180 - (-a) when flipped,
// plus 90 degrees. False without "az".
bool poseFacingAngle(const std::string &sPose, bool bFlipped, double &angle);

// The construction for one hypothesis, in this order: G where the viewing
// ray through the box's foot point meets the ground; N the ground's unit
// normal there; H = G + N * objHeight / worldScale (objHeight in world
// units); then G is replaced by the point where the ray through the box's
// top point meets the upright plane through G that faces the camera (the
// object's top as the box shows it); D the direction on the ground that
// points away from the camera, turned about N by the pose's facing angle.
// Steps that cannot be done (no ground hit, no positive world scale, no
// azimuth in the pose) leave the later vectors as constructed.
GroundPlaneResult groundPlaneConstruction(Calibration &cal, const Hypothesis &h,
                                          float fObjHeight, const std::string &sPose,
                                          float fWorldScale);

// Draws the construction into the view: F to Hi, cross at Hi, Hi to Ti,
// cross at Ti.
void drawGroundPlaneConstruction(ImageDrawing &view, const GroundPlaneResult &g);

// One line of the text result file: 23 values, each followed by two blanks.
std::string idlTextLine(int nImgNumber, int k, const Hypothesis &h, const FeatureVector &G,
                        const FeatureVector &H, const FeatureVector &D);

// Appends the text lines of one image's hypotheses (k from 0); ground, when
// given, builds each hypothesis' G, H and D, else they stay as constructed.
// The file is rewritten whole through a temporary file; false after a
// message when it cannot be, and the file stays as it was. (A series writes
// its lines itself, together with its result list.)
bool appendIDLTextLines(const std::string &sTextFile, int nImgNumber,
                        const std::vector<Hypothesis> &vHypos,
                        const std::function<GroundPlaneResult(const Hypothesis &)> &ground);
// The two halves of it: the lines of one image's hypotheses (ground, when
// given, builds and draws each G, H and D), and their appending to the file.
std::string idlTextLines(int nImgNumber, const std::vector<Hypothesis> &vHypos,
                         const std::function<GroundPlaneResult(const Hypothesis &)> &ground);
bool appendIDLText(const std::string &sTextFile, const std::string &sLines);

// The files of one series image: base = sResultDir/ + the image name without
// its last extension. With bWriteResults the source view as "-detect.png";
// with bWriteSegs "-obj<k>.mat" per figure/ground pair (k from 1) and
// "-scene-seg.png" (the maximum of the segmentations of the grey image's
// size, at least 0). Each is written through a temporary file; a file that
// cannot be written or would replace one of the inputs prints an error
// naming it, and the result is false. Given `into`, the files are written
// into that set and get their names when it is committed.
bool writeIDLImageFiles(const std::string &sResultDir, const std::string &sImgName,
                        bool bWriteResults, bool bWriteSegs, const QImage &sourceView,
                        const std::vector<OpGrayImage> &vImgSegment,
                        const std::vector<OpGrayImage> &vImgPFig,
                        const std::vector<OpGrayImage> &vImgPGnd, int nGrayWidth,
                        int nGrayHeight, const FileSet &inputs = FileSet(),
                        OutputSet *into = nullptr);

// The two PNG files of an image encoded ahead (encoding is most of their
// cost, and needs no order): "-detect.png" with bWriteResults, the scene
// segmentation with bWriteSegs (nLeftOut: segmentations not of the image's
// size, left out of it).
struct EncodedIDLImages {
  QByteArray detectPng, scenePng;
  int nLeftOut = 0;
};
EncodedIDLImages encodeIDLImages(bool bWriteResults, bool bWriteSegs, const QImage &sourceView,
                                 const std::vector<OpGrayImage> &vImgSegment, int nGrayWidth,
                                 int nGrayHeight);
// writeIDLImageFiles with the PNG files encoded ahead.
bool writeIDLImageFiles(const std::string &sResultDir, const std::string &sImgName,
                        bool bWriteResults, bool bWriteSegs, const EncodedIDLImages &encoded,
                        const std::vector<OpGrayImage> &vImgSegment,
                        const std::vector<OpGrayImage> &vImgPFig,
                        const std::vector<OpGrayImage> &vImgPGnd,
                        const FileSet &inputs = FileSet(), OutputSet *into = nullptr);

#endif
