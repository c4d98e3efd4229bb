#ifndef RECOGNITION_OUTSIDE_FEATURECUE_H
#define RECOGNITION_OUTSIDE_FEATURECUE_H

// One cue of a detector as the program sees it: its panel (FeatureGUI, in a
// CueWidget), its matching settings and FeatureCue, a value handle that
// extracts the cue's interest points and features from an image. Copies of
// a FeatureCue share the panel.

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "recognition/outside/model/cueExtraction.h"
#include "recognition/outside/model/featureVector.h"
#include "recognition/outside/model/opGrayImage.h"
#include "recognition/outside/model/recoSettings.h"
#include "recognition/outside/model/recoTypes.h"

class QLineEdit;
class QLabel;

class FeatureGUI : public QWidget {
  Q_OBJECT
 public:
  explicit FeatureGUI(QWidget *parent = nullptr, const char *name = nullptr);

  int m_nPatchExtType;   // index into the extractor names
  int m_nFeatureType;    // index into the feature names; 0 "Patch"
  float m_fMinScale;
  float m_fMaxScale;
  float m_fRegionFactor;

  // The cue values of the panel (types, scales, region factor).
  void setValues(const CueValues &v);
  void applyTo(CueValues &v) const;

 public slots:
  // New scale limits as text; the panel keeps the value of the text.
  void slotSetMinScale(const QString &text);
  void slotSetMaxScale(const QString &text);

 signals:
  void sigCueChanged();

 private:
  QLabel *m_lblTypes;
  QLineEdit *m_edMinScale;
  QLineEdit *m_edMaxScale;
  QLineEdit *m_edRegionFactor;
  void showAll();
};

// Similarity threshold R and the SSD normaliser q of one cue's matching.
struct MatchingSettings {
  float m_fSimThreshold = 0.7f;
  float m_fSSDNormalizer = 0.002f;
};

class MatchingParams {
 public:
  MatchingSettings *params() { return &m_settings; }
  const MatchingSettings *params() const { return &m_settings; }

 private:
  MatchingSettings m_settings;
};

// The window of one cue: its FeatureGUI panel.
class CueWidget : public QWidget {
  Q_OBJECT
 public:
  explicit CueWidget(QWidget *parent = nullptr, const char *name = nullptr);
  FeatureGUI *params() const { return m_gui; }

 private:
  FeatureGUI *m_gui;
};

class FeatureCue {
 public:
  FeatureCue() = default;
  explicit FeatureCue(FeatureGUI *gui) : m_gui(gui) {}
  FeatureGUI *params() const { return m_gui; }

  // Extracts the cue from the grey image: points and features (feature i
  // of point i), the normalised patches appended to `patches`. allPoints
  // receives the same points. A segmentation map of the image's size that
  // marks a foreground (pixels above 0) keeps only the points on it; an
  // all-zero map keeps all. A cue the stand-in cannot run prints
  // "... not available" and delivers nothing.
  void processImage(std::string sImgPath, const OpGrayImage &imgGray, const OpGrayImage &imgMap,
                    const QImage &qimg, int &nFeatureType, std::vector<InterestPoint> &vAllPoints,
                    std::vector<InterestPoint> &vPoints, std::vector<OpGrayImage> &vPatches,
                    std::vector<FeatureVector> &vFeatures, bool bVerbose, bool) const;
  // The cue on the mirror image: its points (x mapped back into the image)
  // and features, limited by the map like processImage's.
  void getMirroredFeatures(const OpGrayImage &imgGray, const OpGrayImage &imgMap,
                           const std::vector<InterestPoint> &vPoints,
                           const std::vector<FeatureVector> &vFeatures,
                           std::vector<InterestPoint> &vPointsMirrored,
                           std::vector<FeatureVector> &vFeaturesMirrored, bool) const;
  // processImage and getMirroredFeatures in two halves: the extraction,
  // which touches nothing but its own result (several may run at once, in
  // any thread), and the taking of its result (in the caller's thread).
  struct Extraction {
    bool ok = false;
    CueExtraction ex;
    std::string error;
  };
  // Without withPatches the normalised patches (only ever shown) are not
  // made. With records the region records are left there (extractCue).
  // With along the features are matched as they come too (extractCue).
  static Extraction extract(const FloatPlane &grey, const CueValues &cue, bool mirrored,
                            bool withPatches = true, std::shared_ptr<void> *records = nullptr,
                            MatchesAlong *along = nullptr);
  void takeExtraction(Extraction run, const OpGrayImage &imgGray, const OpGrayImage &imgMap,
                      std::vector<InterestPoint> &vAllPoints, std::vector<InterestPoint> &vPoints,
                      std::vector<OpGrayImage> &vPatches, std::vector<FeatureVector> &vFeatures,
                      bool bVerbose) const;
  void takeMirroredExtraction(Extraction run, const OpGrayImage &imgGray,
                              const OpGrayImage &imgMap,
                              std::vector<InterestPoint> &vPointsMirrored,
                              std::vector<FeatureVector> &vFeaturesMirrored) const;
  // Features at given regions: feature i describes vPointsIn[vKept[i]].
  void getDescriptors(const OpGrayImage &imgGray, const OpGrayImage &imgMap,
                      const std::vector<InterestPoint> &vPointsIn,
                      std::vector<InterestPoint> &vPointsOut, std::vector<int> &vKept,
                      std::vector<FeatureVector> &vFeatures, bool) const;

  CueValues values() const;

 private:
  FeatureGUI *m_gui = nullptr;
};

#endif
